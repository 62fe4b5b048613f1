#pragma once

#include "api/Records.h"
#include "ui/TaskRowModel.h"
#include "ui/TaskRowText.h"

#include <QHash>
#include <QList>
#include <QUuid>
#include <QString>
#include <functional>
#include <optional>

class QMenu;
class Store;

// The rows the task pages are made of, as ListRow values for the task-list frame.

// The page heading: the title and, when given (a single blank too), the subtitle line.
ListRow headingRow(const QString& title, const std::optional<QString>& subtitle);
// A card with a plus sign and a field whose typed tasks go to key.
ListRow addFieldRow(const QString& key, const QString& placeholder, bool first, bool last);
// A plain header above a group of cards; id keeps headers with the same text apart.
ListRow sectionHeaderRow(const QString& id, const QString& text);
// Secondary text under a section.
ListRow footerRow(const QString& id, const QString& text);
// The button that loads the next page of key.
ListRow loadMoreRow(const QString& key);

// How a group of task rows is shown.
struct TaskRowsOptions {
    bool showList = false;  // the subtitle begins with the task's list name
    bool afterHeader = false;  // the group follows a header card: no row opens a card
    bool reorderable = false;  // the rows may be dragged into a new order within viewKey

    bool operator==(const TaskRowsOptions&) const = default;
};
// One card row per task of group, in order: the first opens the card (unless afterHeader), the
// last closes it. viewKey names the view the group comes from; the row ids are unique per view.
QList<ListRow> taskRows(const QList<TaskItem>& group, const QString& viewKey, TaskRowsOptions options);
// What makes the rows of a group for a page's row builder: taskRows itself, or a page's
// TaskPage::taskRows, which keeps the rows of tasks that did not change.
using TaskRowMaker = std::function<QList<ListRow>(const QList<TaskItem>&, const QString&, TaskRowsOptions)>;
// taskRows for a page that rebuilds its rows often: a task whose copy in the Store has not changed
// keeps the row it has on screen, so a page of thousands of tasks
// makes again only the rows of the tasks that changed. A rebuild is framed by beginRebuild, given
// the rows on screen, and endRebuild, given the rows the page made.
class TaskRowCache {
public:
    // shown: the rows of the last endRebuild as the list holds them; it must outlive the rebuild.
    void beginRebuild(const QList<ListRow>& shown);
    QList<ListRow> rows(const QList<TaskItem>& group, const QString& viewKey, TaskRowsOptions options);
    // The same rows, appended to out, the page's own list: no list of their own is made.
    void append(QList<ListRow>& out, const QList<TaskItem>& group, const QString& viewKey, TaskRowsOptions options);
    void endRebuild(const QList<ListRow>& made);

private:
    // One call of rows() or append(): how many tasks it had, the first of them, and where its
    // rows begin among the rows made.
    struct Group {
        qsizetype size = 0;
        QUuid firstId;
        TaskRowsOptions options;
        qsizetype start = -1;
    };
    // The row on screen that can stand for task at position i of the group, or null.
    const ListRow* shownRow(const Group* previous, qsizetype i, const TaskItem& task, const QString& viewKey,
                            TaskRowsOptions options);

    const QList<ListRow>* m_shown = nullptr;
    // By view key, the groups in the order they were asked for.
    QHash<QString, QList<Group>> m_previous;
    QHash<QString, QList<Group>> m_current;
    // By view key, the positions in m_shown of its task rows, by task id; made only when a task is
    // not found where it stood before.
    QHash<QString, QHash<QUuid, qsizetype>> m_shownById;
};


// One entry of the menu of bulk actions on tasks.
struct TaskMenuItem {
    enum class Kind { action, submenu, separator };
    enum class Action { none, complete, reopen, moveToInbox, moveToList, remove };

    Kind kind = Kind::action;
    QString text;
    QString symbol;  // the name of the symbol beside the text; empty for none
    bool enabled = true;
    bool destructive = false;
    Action action = Action::none;
    qint64 listId = 0;  // moveToList
    QList<TaskMenuItem> items;  // submenu

    bool operator==(const TaskMenuItem&) const = default;
};

// The menu for tasks: "Done" and "Move to…" while one of them is open, else "Reopen"; then a
// divider and "Delete". Empty for no tasks. lists: the state's lists, in order.
QList<TaskMenuItem> taskMenuItems(const QList<TaskItem>& tasks, const QList<TaskList>& lists);
// Runs an item's action on the tasks: complete or move only the open ones, reopen or delete all.
void runTaskMenuItem(Store& store, const QList<TaskItem>& tasks, const TaskMenuItem& item);
// Adds the items for tasks to menu, each running on the tasks as they are now.
void addTaskMenu(QMenu& menu, Store& store, const QList<TaskItem>& tasks);
