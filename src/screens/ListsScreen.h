#pragma once

#include "screens/ListCommands.h"
#include "screens/TaskPage.h"

#include <QPointer>
#include <QSet>
#include <optional>

class QAction;
class QDialog;
class QMessageBox;

// The open tasks of a list: its cached view when loaded, else the server's count.
qsizetype listOpenCount(const Store& store, const TaskList& list);
// The open tasks of every list together (the Inbox's not counted); 0 without lists.
qsizetype listsTotalOpen(const Store& store);
// Every current list is collapsed; false without lists.
bool allListsCollapsed(const QList<TaskList>& lists, const QSet<qint64>& collapsed);

// The rows of the all-lists page: the heading, then per list of the state its header card and,
// while it is expanded, its add field (when adding is its id), its open tasks (reorderable within
// the list) and "No tasks" for a loaded empty list; the New List card last.
QList<ListRow> listsPageRows(const Store& store, const QSet<qint64>& collapsed, std::optional<qint64> adding,
                             const TaskRowMaker& makeRows = ::taskRows);

// The toolbar button's title, symbol and help: "Expand All" while every list is collapsed, else
// "Collapse All".
struct CollapseAllButton {
    QString title;
    QString symbol;
    QString help;

    bool operator==(const CollapseAllButton&) const = default;
};
CollapseAllButton collapseAllButton(bool allCollapsed);

// Where New Task puts the caret: the add field of the first expanded list, else of the first
// list (which expands); none when there is no list, for the New List field.
std::optional<qint64> newTaskList(const QList<TaskList>& lists, const QSet<qint64>& collapsed);

// The page of all lists: a card section per list of the state, collapsible to its header (the
// collapse state is the user default "collapsedLists", shared by every page and run), with an add
// field for one list at a time, the list commands in each header's menu, "Expand All" or
// "Collapse All" in the window's toolbar, and a card that makes a new list.
class ListsScreen final : public TaskPage {
    Q_OBJECT

public:
    explicit ListsScreen(Store& store, Nav& nav, QWidget* parent = nullptr);
    ~ListsScreen() override;

    std::optional<qint64> addingListID() const { return m_addingListID; }

    // Opens the add field of the list (expanding it first) and puts the caret there.
    void startAdding(qint64 id);
    // A click on a list's header: expands a collapsed list, collapses an expanded one (closing its
    // add field).
    void setExpanded(qint64 id, bool wasCollapsed);
    // The toolbar button: expands every list while all are collapsed, else collapses all of them;
    // an open add field stays open, hidden while its list is collapsed.
    void toggleAllLists();
    // The header's add button: closes the list's add field when it is open, else opens it.
    void toggleAdding(qint64 id);
    // The window's New Task.
    void newTask();
    // Return in the New List field.
    void addList(const QString& text);

    // A command of a header's menu for the list and the lists as they were when it was built.
    void runListCommand(const TaskList& list, ListMenuItem::Action action, const QList<TaskList>& lists);
    // What the open dialogs are about; none while closed.
    const std::optional<TaskList>& renaming() const { return m_renaming; }
    const std::optional<TaskList>& deleting() const { return m_deleting; }
    const std::optional<TaskList>& clearingDone() const { return m_clearingDone; }

    QAction* collapseAllAction() const { return m_collapseAll; }

protected:
    QList<ListRow> rows() const override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showCollapseAll();
    void focusAddField();
    // Writes the collapse state, or only rebuilds for none; when the add field had the caret and
    // goes, the caret goes back to the list.
    void apply(const std::optional<QSet<qint64>>& collapsed);
    void confirmDelete(qint64 id);

    QAction* m_collapseAll = nullptr;
    bool m_applying = false;  // the page writes the collapse state and rebuilds once itself
    std::optional<qint64> m_addingListID;
    std::optional<TaskList> m_renaming;
    std::optional<TaskList> m_deleting;
    std::optional<TaskList> m_clearingDone;
    QPointer<QDialog> m_renameDialog;
    QPointer<QMessageBox> m_deleteDialog;
    QPointer<QMessageBox> m_clearDoneDialog;
};
