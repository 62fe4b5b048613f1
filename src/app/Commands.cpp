/*
 * Builds the menu bar and keeps its titles and enabled states in step with the rest of the
 * application. The free functions work out what a selection or a focused widget allows, and
 * Commands applies their answers to its actions. State is read twice: refreshStates reads it to
 * show the items, and a triggered action reads it again before acting, so a menu that has gone
 * stale does not act on old values. An application-wide event filter leaves the Task menu's
 * shortcuts to text inputs while one of them has the key.
 */
#include "app/Commands.h"

#include "platform/UserDefaults.h"
#include "store/Store.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>

// Callers can't tell an unpublished selection from an empty one: both give an empty list.
QList<TaskItem> selectedTasks(const std::optional<SelectedTasks>& published)
{
    return published ? published->tasks : QList<TaskItem>();
}

TaskCommands taskCommands(const QList<TaskItem>& selection)
{
    TaskCommands commands;
    // An empty selection has no open tasks either, so the first test keeps the title at Done when
    // nothing is selected. One open task among three done ones also gives Done.
    const bool allDone = !selection.isEmpty() && openTasks(selection).isEmpty();
    // The translation context is that of Commands, as for the menu's own titles, since a free
    // function has no tr of its own.
    commands.doneTitle = allDone ? Commands::tr("Reopen") : Commands::tr("Done");
    commands.doneEnabled = !selection.isEmpty();
    commands.showDetailsEnabled = selection.size() == 1;
    commands.deleteEnabled = !selection.isEmpty();
    return commands;
}

void goTo(Nav& nav, const Nav::Place& place)
{
    nav.setQuery(QString());
    nav.setPlace(place);
}

namespace {

// Select All makes sense only where several rows can be selected at once and there is at least one
// row under the view's root. A view without a model counts as empty.
bool selectsSeveral(const QAbstractItemView& view)
{
    switch (view.selectionMode()) {
    case QAbstractItemView::MultiSelection:
    case QAbstractItemView::ExtendedSelection:
    case QAbstractItemView::ContiguousSelection:
        return view.model() && view.model()->rowCount(view.rootIndex()) > 0;
    case QAbstractItemView::SingleSelection:
    case QAbstractItemView::NoSelection:
        break;
    }
    return false;
}

// Only text counts: a clipboard that holds just an image gives an empty text and so leaves Paste
// disabled for a line edit.
bool clipboardHasText()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard && !clipboard->text().isEmpty();
}

// A text area's commands; QTextEdit and QPlainTextEdit have the same members but no common base.
template <class TextArea>
EditCommands textAreaCommands(const TextArea& area)
{
    const bool editable = !area.isReadOnly();
    const bool selection = area.textCursor().hasSelection();
    // Filled by position, in the field order undo, redo, cut, copy, paste, selectAll; all are
    // bools, so a swapped pair would still compile. A read-only area with a selection gets copy
    // but not cut.
    return EditCommands{
        editable && area.document()->isUndoAvailable(),
        editable && area.document()->isRedoAvailable(),
        editable && selection,
        selection,
        editable && area.canPaste(),
        !area.document()->isEmpty(),
    };
}

// Line edits and text areas name the six commands alike.
template <class Text>
void runOnText(Text& text, EditAction action)
{
    switch (action) {
    case EditAction::undo: text.undo(); break;
    case EditAction::redo: text.redo(); break;
    case EditAction::cut: text.cut(); break;
    case EditAction::copy: text.copy(); break;
    case EditAction::paste: text.paste(); break;
    case EditAction::selectAll: text.selectAll(); break;
    }
}

bool allows(const EditCommands& commands, EditAction action)
{
    switch (action) {
    case EditAction::undo: return commands.undo;
    case EditAction::redo: return commands.redo;
    case EditAction::cut: return commands.cut;
    case EditAction::copy: return commands.copy;
    case EditAction::paste: return commands.paste;
    case EditAction::selectAll: return commands.selectAll;
    }
    // Reached only by a value outside the enumerators; the switch has no default.
    return false;
}

}  // namespace

// Tries the widget kinds in turn. A null focus fails all the casts and ends with everything
// disabled, as does a widget of another kind, such as a button.
EditCommands editCommands(const QWidget* focus)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(focus)) {
        const bool editable = !line->isReadOnly();
        // A password field gives nothing away: its text is never cut or copied.
        const bool shows = line->echoMode() == QLineEdit::Normal;
        const bool selection = line->hasSelectedText();
        return EditCommands{
            editable && line->isUndoAvailable(),
            editable && line->isRedoAvailable(),
            editable && shows && selection,
            shows && selection,
            editable && clipboardHasText(),
            !line->text().isEmpty(),
        };
    }
    if (const auto* text = qobject_cast<const QTextEdit*>(focus))
        return textAreaCommands(*text);
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(focus))
        return textAreaCommands(*plain);
    if (const auto* view = qobject_cast<const QAbstractItemView*>(focus)) {
        EditCommands commands;
        commands.selectAll = selectsSeveral(*view);
        return commands;
    }
    return EditCommands{};
}

// Asks editCommands again instead of relying on the menu item's state, which may date from an
// earlier focus or selection. This check also covers a null focus, and it lets the last branch
// call selectAll without looking at the action, because an item view allows nothing else.
void runEdit(QWidget* focus, EditAction action)
{
    if (!allows(editCommands(focus), action))
        return;
    if (auto* line = qobject_cast<QLineEdit*>(focus))
        runOnText(*line, action);
    else if (auto* text = qobject_cast<QTextEdit*>(focus))
        runOnText(*text, action);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(focus))
        runOnText(*plain, action);
    else if (auto* view = qobject_cast<QAbstractItemView*>(focus))
        view->selectAll();
}

// Compares the whole combination, so Ctrl+K matches but Ctrl+Shift+K does not. The list must stay
// in step with the shortcuts given to the Task menu in the constructor, or a text input would lose
// a key to the menu.
bool isTaskShortcut(QKeyCombination key)
{
    const QKeyCombination shortcuts[] = {
        QKeyCombination(Qt::ControlModifier, Qt::Key_K),
        QKeyCombination(Qt::ControlModifier, Qt::Key_I),
        QKeyCombination(Qt::ControlModifier, Qt::Key_Backspace),
    };
    for (const QKeyCombination& shortcut : shortcuts) {
        if (key == shortcut)
            return true;
    }
    return false;
}

// The window becomes the QObject parent and so owns this object. Store, Nav and FocusedValues are
// kept as references and must outlive it. The actions have to exist before the connections at the
// end are made, since refreshStates uses their pointers without a check.
Commands::Commands(QMainWindow& window, Store& store, Nav& nav, FocusedValues& values, CommandHooks hooks)
    : QObject(&window)
    , m_store(store)
    , m_nav(nav)
    , m_values(values)
    , m_hooks(std::move(hooks))
{
    QMenuBar* bar = window.menuBar();

    QMenu* file = bar->addMenu(tr("&File"));
    m_newTask = addAction(file, tr("New Task"), QKeySequence(Qt::CTRL | Qt::Key_N), [this] {
        // Read at the moment of the action: the page in front may have changed since the last update.
        if (const std::optional<AddTask>& add = m_values.addTask(); add && add->run)
            add->run();
    });
    m_newList = addAction(file, tr("New List"), QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_N), [this] {
        // Hooks are optional, and calling an empty std::function would throw.
        if (m_hooks.newList)
            m_hooks.newList();
    });
    file->addSeparator();
    m_settings = addAction(file, tr("Settings…"), QKeySequence(Qt::CTRL | Qt::Key_Comma), [this] {
        if (m_hooks.openSettings)
            m_hooks.openSettings();
    });
    file->addSeparator();
    m_quit = addAction(file, tr("Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), [this] {
        if (m_hooks.quit)
            m_hooks.quit();
    });

    QMenu* edit = bar->addMenu(tr("&Edit"));
    const struct {
        EditAction action;
        QString title;
        QKeySequence::StandardKey key;
    } editing[] = {
        {EditAction::undo, tr("Undo"), QKeySequence::Undo},
        {EditAction::redo, tr("Redo"), QKeySequence::Redo},
        {EditAction::cut, tr("Cut"), QKeySequence::Cut},
        {EditAction::copy, tr("Copy"), QKeySequence::Copy},
        {EditAction::paste, tr("Paste"), QKeySequence::Paste},
        {EditAction::selectAll, tr("Select All"), QKeySequence::SelectAll},
    };
    // The enumerator's number is the index into m_edit, so a new EditAction also needs a larger
    // array.
    for (const auto& item : editing) {
        // The focus widget of the moment: a menu opened with the mouse leaves it where it was.
        m_edit[int(item.action)] = addAction(edit, item.title, QKeySequence(item.key),
                                             [action = item.action] { runEdit(QApplication::focusWidget(), action); });
        if (item.action == EditAction::redo || item.action == EditAction::selectAll)
            edit->addSeparator();
    }
    // A counter rather than a flag: a second request while the search is already open still
    // changes the value, say from 3 to 4.
    m_searchTasks = addAction(edit, tr("Search Tasks"), QKeySequence(Qt::CTRL | Qt::Key_F),
                              [this] { m_nav.setFind(m_nav.find() + 1); });

    QMenu* view = bar->addMenu(tr("&View"));
    m_inbox = addAction(view, tr("Inbox"), QKeySequence(Qt::CTRL | Qt::Key_1), [this] { goTo(m_nav, Nav::Place::inbox()); });
    m_lists = addAction(view, tr("Lists"), QKeySequence(Qt::CTRL | Qt::Key_2), [this] { goTo(m_nav, Nav::Place::lists()); });
    m_done = addAction(view, tr("Done"), QKeySequence(Qt::CTRL | Qt::Key_3), [this] { goTo(m_nav, Nav::Place::done()); });
    view->addSeparator();
    m_toggleSidebar = addAction(view, tr("Hide Sidebar"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S), [this] {
        if (!m_hooks.sidebarShown || !m_hooks.setSidebarShown)
            return;
        // No value means there is no sidebar to toggle, so nothing is set.
        if (const std::optional<bool> shown = m_hooks.sidebarShown())
            m_hooks.setSidebarShown(!*shown);
        // None of the connections below reports a sidebar change, so the title is brought up to
        // date here.
        refreshStates();
    });
    m_toggleInspector = addAction(view, tr("Show Inspector"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I), [] {
        // The standard command sets the value directly; only the window's own controls widen first.
        UserDefaults& defaults = UserDefaults::standard();
        // The title is left to the valueChanged connection below, which also covers changes made
        // elsewhere.
        defaults.setValue(UserDefaults::inspector, !defaults.boolValue(UserDefaults::inspector, false));
    });

    QMenu* task = bar->addMenu(tr("&Task"));
    // The leading :: is needed here and for deleteTasks: Commands has accessors of the same names,
    // which would hide the free functions. The selection is looked up when the action runs, not
    // when the menu is built.
    m_completeOrReopen = addAction(task, tr("Done"), QKeySequence(Qt::CTRL | Qt::Key_K),
                                   [this] { ::completeOrReopen(m_store, selectedTasks(m_values.selectedTasks())); });
    m_showDetails = addAction(task, tr("Show Details"), QKeySequence(Qt::CTRL | Qt::Key_I), [this] {
        if (const std::optional<SelectedTasks>& selected = m_values.selectedTasks(); selected && selected->open)
            selected->open();
    });
    task->addSeparator();
    m_deleteTasks = addAction(task, tr("Delete"), QKeySequence(Qt::CTRL | Qt::Key_Backspace),
                              [this] { ::deleteTasks(m_store, selectedTasks(m_values.selectedTasks())); });

    // Refreshing on opening alone would not do, because a shortcut works with the menu closed and
    // a disabled action ignores its shortcut. The signals below cover that case.
    for (QMenu* menu : {file, edit, view, task})
        connect(menu, &QMenu::aboutToShow, this, &Commands::refreshStates);
    connect(&values, &FocusedValues::selectedTasksChanged, this, &Commands::refreshStates);
    connect(&values, &FocusedValues::addTaskChanged, this, &Commands::refreshStates);
    connect(&store, &Store::tokenChanged, this, &Commands::refreshStates);
    // The Edit items follow the widget that has the keyboard focus.
    connect(qApp, &QApplication::focusChanged, this, &Commands::refreshStates);
    connect(&UserDefaults::standard(), &UserDefaults::valueChanged, this, [this](const QString& key) {
        if (key == UserDefaults::inspector)
            refreshStates();
    });
    qApp->installEventFilter(this);
    refreshStates();
}

// The menu owns the action, while this object is the connection's context, so the callback, which
// may capture this, is dropped once Commands is gone.
QAction* Commands::addAction(QMenu* menu, const QString& title, const QKeySequence& shortcut,
                             const std::function<void()>& action)
{
    QAction* item = menu->addAction(title);
    item->setShortcut(shortcut);
    connect(item, &QAction::triggered, this, action);
    return item;
}

void Commands::refreshStates()
{
    const bool signedIn = m_store.token().has_value();
    m_newTask->setEnabled(m_values.addTask().has_value());
    // Hidden rather than greyed out while signed out or without a hook.
    m_newList->setVisible(signedIn && static_cast<bool>(m_hooks.newList));
    m_searchTasks->setEnabled(signedIn);

    // Three cases: true offers Hide, false offers Show, and no value disables the item while its
    // title falls back to Hide Sidebar.
    const std::optional<bool> sidebar = m_hooks.sidebarShown ? m_hooks.sidebarShown() : std::nullopt;
    m_toggleSidebar->setEnabled(sidebar.has_value());
    m_toggleSidebar->setText(sidebar.value_or(true) ? tr("Hide Sidebar") : tr("Show Sidebar"));
    const bool inspector = UserDefaults::standard().boolValue(UserDefaults::inspector, false);
    m_toggleInspector->setText(inspector ? tr("Hide Inspector") : tr("Show Inspector"));
    m_toggleInspector->setEnabled(signedIn);

    const EditCommands editing = editCommands(QApplication::focusWidget());
    for (const EditAction action : {EditAction::undo, EditAction::redo, EditAction::cut, EditAction::copy,
                                    EditAction::paste, EditAction::selectAll})
        m_edit[int(action)]->setEnabled(allows(editing, action));

    const TaskCommands task = taskCommands(selectedTasks(m_values.selectedTasks()));
    m_completeOrReopen->setText(task.doneTitle);
    m_completeOrReopen->setEnabled(task.doneEnabled);
    m_showDetails->setEnabled(task.showDetailsEnabled);
    m_deleteTasks->setEnabled(task.deleteEnabled);
}

bool Commands::eventFilter(QObject* watched, QEvent* event)
{
    // Claiming the key in the shortcut round keeps the Task menu from taking it: the text field
    // then gets it as an ordinary key press.
    if (event->type() == QEvent::ShortcutOverride && isTextInput(watched)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (isTaskShortcut(key->keyCombination())) {
            // Accepting tells Qt that the key is claimed, and returning true ends the handling of
            // this event only. Combinations not in the list, such as Ctrl+N, go on to the menu
            // even from a text field.
            event->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
