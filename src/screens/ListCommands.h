#pragma once

#include "api/Records.h"

#include <QString>
#include <functional>
#include <optional>

class QDialog;
class QMessageBox;
class QWidget;
class Store;

// What the pages and the sidebar share of the list commands: the texts of their confirmations,
// the rename alert, the confirmation dialog, and the commands themselves as tasks nobody awaits.

// The title of every confirmation that deletes a list: "Delete this list?" without a list, else
// "Delete <name>?", "Delete <name> and its task?" or "Delete <name> and its <n> tasks?" with n its
// open and done tasks together. The name stands as stored, without quotes.
QString deleteListTitle(const std::optional<TaskList>& list);

// The "Rename List" alert over parent, window-modal: a field titled "Name" holding name, "Cancel"
// and "Rename", which is never disabled. Rename hands renamed the field's text as it stands at the
// press, untrimmed (an empty or unchanged name is sent all the same). The dialog deletes itself
// when closed. Object names: "renameListDialog", its field "renameListName".
QDialog* openRenameListDialog(QWidget* parent, const QString& name, std::function<void(const QString&)> renamed);

// A confirmation over parent, window-modal: the title always shown, an optional message, one
// destructive button labelled action, and "Cancel", which only closes it. confirmed runs when the
// destructive button is pressed. The box deletes itself when closed.
QMessageBox* openConfirmation(QWidget* parent, const QString& title, const std::optional<QString>& message,
                              const QString& action, std::function<void()> confirmed);

// Each starts one list command through Store::run and drops the text it answers: a failure has
// been shown as a toast already. The id and name are the ones given now, whatever a dialog shows
// by the time the queue has been sent.
void renameList(Store& store, qint64 id, QString name);
void moveListToInbox(Store& store, qint64 id);
// key: "inbox" or a decimal list id. done runs after the command has ended, whatever its outcome.
void clearDone(Store& store, QString key, std::function<void()> done = {});
// deleted runs only when the list was deleted.
void deleteList(Store& store, qint64 id, std::function<void()> deleted = {});
