#pragma once

#include "api/Records.h"
#include "ui/FocusedValues.h"
#include "ui/Nav.h"
#include "ui/TaskActions.h"
#include "ui/TextInput.h"

#include <QKeyCombination>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <functional>
#include <optional>

class QAction;
class QMainWindow;
class QMenu;
class QWidget;
class Nav;
class Store;

// The tasks the Task menu acts on: the published selection, or none.
QList<TaskItem> selectedTasks(const std::optional<SelectedTasks>& published);

// Titles and enabled states of the Task menu for a selection.
struct TaskCommands {
    QString doneTitle;  // "Done", or "Reopen" when every selected task is done
    bool doneEnabled = false;
    bool showDetailsEnabled = false;
    bool deleteEnabled = false;

    bool operator==(const TaskCommands&) const = default;
};
TaskCommands taskCommands(const QList<TaskItem>& selection);

// Leaves the search results, then goes to the place.
void goTo(Nav& nav, const Nav::Place& place);

// The shortcuts of the Task menu, which a text field keeps for itself (Ctrl+Backspace deletes a
// word there).
bool isTaskShortcut(QKeyCombination key);

// The Edit menu's text-editing group, which works on the widget with the keyboard focus: a text
// field or a text area, and for Select All also a list that selects several rows.
enum class EditAction { undo, redo, cut, copy, paste, selectAll };
struct EditCommands {
    bool undo = false;
    bool redo = false;
    bool cut = false;
    bool copy = false;
    bool paste = false;
    bool selectAll = false;

    bool operator==(const EditCommands&) const = default;
};
EditCommands editCommands(const QWidget* focus);
// Does the action on the widget when editCommands allows it; nothing otherwise.
void runEdit(QWidget* focus, EditAction action);

// What the commands need of the window beyond Store and Nav.
struct CommandHooks {
    std::function<void()> newList;  // the application's New List action
    std::function<void()> openSettings;
    std::function<void()> quit;
    // Show or hide the sidebar; none while the window shows no sidebar.
    std::function<std::optional<bool>()> sidebarShown;
    std::function<void(bool)> setSidebarShown;
};

// The menu bar of the main window and its shortcuts: File (New Task, New List, Settings, Quit),
// Edit (Undo, Redo, Cut, Copy, Paste, Select All, Search Tasks), View (Inbox, Lists, Done, sidebar, inspector) and Task (Done or Reopen,
// Show Details, Delete). Titles and enabled states follow the published values, the session and
// the inspector setting as they change.
class Commands final : public QObject {
    Q_OBJECT

public:
    Commands(QMainWindow& window, Store& store, Nav& nav, FocusedValues& values, CommandHooks hooks);

    QAction* newTask() const { return m_newTask; }
    QAction* newList() const { return m_newList; }
    QAction* edit(EditAction action) const { return m_edit[int(action)]; }
    QAction* searchTasks() const { return m_searchTasks; }
    QAction* inbox() const { return m_inbox; }
    QAction* lists() const { return m_lists; }
    QAction* done() const { return m_done; }
    QAction* toggleSidebar() const { return m_toggleSidebar; }
    QAction* toggleInspector() const { return m_toggleInspector; }
    QAction* completeOrReopen() const { return m_completeOrReopen; }
    QAction* showDetails() const { return m_showDetails; }
    QAction* deleteTasks() const { return m_deleteTasks; }
    QAction* settings() const { return m_settings; }

    // Brings titles and enabled states up to date; the menus also do it each time they open.
    void refreshStates();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* addAction(QMenu* menu, const QString& title, const QKeySequence& shortcut,
                       const std::function<void()>& action);

    Store& m_store;
    Nav& m_nav;
    FocusedValues& m_values;
    CommandHooks m_hooks;

    QAction* m_newTask = nullptr;
    QAction* m_newList = nullptr;
    QAction* m_settings = nullptr;
    QAction* m_quit = nullptr;
    std::array<QAction*, 6> m_edit{};
    QAction* m_searchTasks = nullptr;
    QAction* m_inbox = nullptr;
    QAction* m_lists = nullptr;
    QAction* m_done = nullptr;
    QAction* m_toggleSidebar = nullptr;
    QAction* m_toggleInspector = nullptr;
    QAction* m_completeOrReopen = nullptr;
    QAction* m_showDetails = nullptr;
    QAction* m_deleteTasks = nullptr;
};
