#pragma once

#include "api/Records.h"
#include "screens/Rows.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class Store;
class QWidget;

// The view key of the done tasks of a list ("done:" and its id) or of the Inbox ("done:inbox").
QString doneSectionKey(std::optional<qint64> listId);
// The number a done section shows: the server's count for the list (Counts.inboxDone for the
// Inbox; 0 for a list the state does not hold), or, while the section is shown and every page of
// its view is in, the done tasks it holds.
qint64 doneSectionCount(const Store& store, std::optional<qint64> listId, bool shown);
// "Clear all <n> done tasks in this list?"
QString clearDoneTitle(qint64 count);

// The last section of the Inbox and of each list page: a header that tells how many tasks are
// done and shows or hides them, and while shown the done tasks, "Load More" while the server has
// further pages and "Clear Done". Its view key is entered exactly while it is shown: every
// expansion is followed by one leave, by the header, by the end of a clear, by the section going
// out of sight (its count fell to 0) or by the section going away, whichever comes first.
class DoneSection final : public QObject {
    Q_OBJECT

public:
    // The ids of its button rows, as the frame reports their clicks.
    static const QString headerId;
    static const QString clearId;

    DoneSection(Store& store, std::optional<qint64> listId, QObject* parent = nullptr);
    ~DoneSection() override;

    const QString& key() const { return m_key; }
    bool shown() const { return m_shown; }
    qint64 count() const { return doneSectionCount(m_store, m_listId, m_shown); }
    // The done tasks of the cached view, in its order; open tasks in it are left out.
    QList<TaskItem> tasks() const;

    // The section's rows: nothing while its count is below 1, else the header and, while shown,
    // the done tasks (made by makeRows), Load More and Clear Done.
    using MakeRows = std::function<QList<ListRow>(const QList<TaskItem>&, const QString&, TaskRowsOptions)>;
    QList<ListRow> rows(const MakeRows& makeRows) const;

    // The header: shows the done tasks (entering the key, which loads them) or hides them.
    void toggle();
    // Hides the tasks (leaving the key) while they are shown: the section goes out of sight.
    void collapse();
    // Hides the tasks when the section is shown but has nothing left to count; it tells nobody,
    // for it runs while the page builds its rows.
    void settle();
    // Asks before clearing, over parent.
    void askClear(QWidget* parent);
    // Clears the done tasks of the list on the server, then hides them whatever the outcome.
    void clear();

Q_SIGNALS:
    void changed();

private:
    // True when the tasks were shown.
    bool hide();

    Store& m_store;
    std::optional<qint64> m_listId;
    QString m_key;
    bool m_shown = false;
};
