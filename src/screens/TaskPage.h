#pragma once

#include "api/Records.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

class Cancellation;
class ContinuousTimer;
class Nav;
class Store;
class TaskListView;
struct ListRow;

// The title of every confirmation that deletes a list: "Delete this list?" without a list, else
// "Delete <name>?", "Delete <name> and its task?" or "Delete <name> and its <n> tasks?" with n its
// open and done tasks together. The name stands as stored, without quotes.
QString deleteListTitle(const std::optional<TaskList>& list);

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

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    Store& m_store;
    Nav& m_nav;

private:
    void enterKeys();
    void leaveKeys();

    QStringList m_keys;
    bool m_entered = false;
    TaskListView* m_list = nullptr;
};

// The page of the Inbox (key "inbox") or of one list ("list:" followed by its id): the heading,
// the add field and the page's tasks, which can be dragged into a new order. It publishes the
// window's New Task action, which puts the caret into its add field.
class TaskScreen final : public TaskPage {
    Q_OBJECT

public:
    TaskScreen(Store& store, Nav& nav, QString key, QWidget* parent = nullptr);
    ~TaskScreen() override;

    const QString& key() const { return m_key; }
    void focusAddField();

protected:
    QList<ListRow> rows() const override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The account looks new: nothing but an empty Inbox.
    bool isFreshInbox() const;
    // The done section: its view key, its count, and showing or hiding its tasks.
    QString doneKey() const;
    qint64 doneCount() const;
    void toggleDone();

    QString m_key;
    bool m_doneShown = false;  // the done section is expanded and its key entered
};

// The page of all lists: the open tasks of every list under the list's name.
class ListsScreen final : public TaskPage {
    Q_OBJECT

public:
    explicit ListsScreen(Store& store, Nav& nav, QWidget* parent = nullptr);

protected:
    QList<ListRow> rows() const override;
};

// The search results for the search text as typed. The window keeps one page while the text is
// being typed and hands it every new text; the Store is asked once the text has rested 0.25 s.
class SearchResults final : public TaskPage {
    Q_OBJECT

public:
    SearchResults(Store& store, Nav& nav, QString query, QWidget* parent = nullptr);

    const QString& query() const { return m_query; }
    void setQuery(QString query);

protected:
    QList<ListRow> rows() const override;
    std::optional<QString> message() const override;

private:
    void search();
    void cancelSearch();

    QString m_query;
    ContinuousTimer* m_rest = nullptr;
    Cancellation* m_searching = nullptr;  // of the search last started
};

// The done tasks, grouped by the day they were done in the account's time zone.
class DoneScreen final : public TaskPage {
    Q_OBJECT

public:
    explicit DoneScreen(Store& store, Nav& nav, QWidget* parent = nullptr);

protected:
    QList<ListRow> rows() const override;
    std::optional<QString> message() const override;
};
