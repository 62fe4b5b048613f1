#pragma once

#include "api/Records.h"
#include "screens/Rows.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

class Nav;
class Store;
class TaskListView;

// Runs a Store operation that nobody awaits; nothing it throws may reach the event loop.
QCoro::Task<> detach(QCoro::Task<> task);
// "1 task", " " for none (the subtitle line keeps its place), else "<n> tasks".
QString taskCount(qsizetype count);
qsizetype openCount(const QList<TaskItem>& tasks);
// The cached tasks of a view key; none while it is not cached.
QList<TaskItem> viewTasks(const Store& store, const QString& key);

// What every task page shares: one TaskListView filled with the page's rows, rebuilt from the
// Store whenever what the rows show changes (the frame diffs them, so editors, selection and
// scroll position stay), and the page's view keys entered while it is shown.
class TaskPage : public QWidget {
    Q_OBJECT

public:
    ~TaskPage() override;

    TaskListView* list() const { return m_list; }

protected:
    // keys: the view keys the page shows to the Store while it is on screen.
    TaskPage(Store& store, Nav& nav, QStringList keys, QWidget* parent);

    // The page's rows for the Store as it is now.
    virtual QList<ListRow> rows() const = 0;
    // The line shown centred over the page, if any.
    virtual std::optional<QString> message() const { return std::nullopt; }
    // Builds the rows again and hands them to the frame.
    void rebuild();
    // Runs at the start of every rebuild, before rows(): a page's own state may follow the Store.
    virtual void aboutToRebuild() {}
    // Rows' taskRows, remembering its rows from one rebuild to the next: the pages call this one.
    QList<ListRow> taskRows(const QList<TaskItem>& group, const QString& viewKey, TaskRowsOptions options) const;
    // The same rows appended to the page's list, for a page of thousands: no list of their own.
    void appendTaskRows(QList<ListRow>& rows, const QList<TaskItem>& group, const QString& viewKey,
                        TaskRowsOptions options) const;

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    Store& m_store;
    Nav& m_nav;

private:
    void enterKeys();
    void leaveKeys();

    QStringList m_keys;
    mutable TaskRowCache m_rowCache;
    bool m_entered = false;
    TaskListView* m_list = nullptr;
};
