#pragma once

#include "api/Records.h"

#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class QDialog;
class QMenu;
class QMessageBox;
class QWidget;
class Store;

// What the pages and the sidebar share of the list commands: the texts of their confirmations,
// the rename alert, the confirmation dialog, and the commands themselves as tasks nobody awaits.

// The title of every confirmation that deletes a list: "Delete this list?" without a list, else
// "Delete <name>?", "Delete <name> and its task?" or "Delete <name> and its <n> tasks?" with n its
// open and done tasks together. The name stands as stored, without quotes.
QString deleteListTitle(const std::optional<TaskList>& list);

// "Clear <n> done task in <name>?" for one done task, "Clear <n> done tasks in <name>?" otherwise,
// with the server's done count.
QString clearDoneTitle(const TaskList& list);

// One item of a list's context menu on the all-lists page.
struct ListMenuItem {
    enum class Action { rename, moveUp, moveDown, moveToInbox, clearDone, separator, remove };

    Action action = Action::rename;
    QString text;
    QString symbol;  // the name of the symbol beside the text; empty for none
    bool destructive = false;

    bool operator==(const ListMenuItem&) const = default;
};

// The menu of a list: Rename; Move Up unless it is first, Move Down unless it is last (neither
// when the list is not among lists); Move All to Inbox; Clear Done (<n>) while the server counts
// done tasks; a divider; Delete. lists: the state's lists, in order.
QList<ListMenuItem> listMenuItems(const TaskList& list, const QList<TaskList>& lists);

// A reorder of the lists as the Store takes it: the moved lists' offsets and the offset they go
// before, both counted before the move.
struct ListReorder {
    QSet<qsizetype> from;
    qsizetype to = 0;

    bool operator==(const ListReorder&) const = default;
};
// The list one place up (before the list above: i - 1) or down (before the list two below: i + 2).
// None for other actions and for a list not among lists.
std::optional<ListReorder> listMenuMove(const TaskList& list, const QList<TaskList>& lists, ListMenuItem::Action action);

// Adds the items to menu; each runs run with its action.
void addListMenu(QMenu& menu, const QList<ListMenuItem>& items, std::function<void(ListMenuItem::Action)> run);

// The "Rename List" alert over parent, window-modal: a field titled "Name" holding name, "Cancel"
// and "Rename", which is never disabled. Rename hands renamed the field's text as it stands at the
// press, untrimmed (an empty or unchanged name is sent all the same). The dialog deletes itself
// when closed. Object names: "renameListDialog", its field "renameListName".
QDialog* openRenameListDialog(QWidget* parent, const QString& name, std::function<void(const QString&)> renamed);

// Each starts one list command through Store::run and drops the text it answers: a failure has
// been shown as a toast already. The id and name are the ones given now, whatever a dialog shows
// by the time the queue has been sent.
void renameList(Store& store, qint64 id, QString name);
void moveListToInbox(Store& store, qint64 id);
// key: "inbox" or a decimal list id. done runs after the command has ended, whatever its outcome.
void clearDone(Store& store, QString key, std::function<void()> done = {});
// deleted runs only when the list was deleted.
void deleteList(Store& store, qint64 id, std::function<void()> deleted = {});
// Reorders the lists, one move request per moved list (Store::moveLists).
void moveLists(Store& store, ListReorder reorder);
