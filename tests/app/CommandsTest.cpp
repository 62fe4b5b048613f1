/*
 * Checks the menu commands on three levels: functions that work out titles and enabled states from
 * a selection or a focus widget, functions that queue task changes in a Store, and a whole window
 * where key presses reach Commands. The window tests build a CommandWindow, which shows and
 * activates a real main window, and call select() to put tasks in the store and publish them as
 * the selection. A key sent to the list or the field then ends in a queued change, a move in Nav
 * or a counter raised by a hook. Queued changes are read from the store's pending list straight
 * after the command, before the test turns the event loop.
 */
#include "app/Commands.h"

#include "app/AppTestSupport.h"

#include "ui/FocusedValues.h"
#include "ui/Nav.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QTextEdit>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

TaskItem open(const QString& title)
{
    return makeTask(title);
}

// The list id has to be passed as none explicitly, because the done flag comes after it in
// makeTask.
TaskItem done(const QString& title)
{
    return makeTask(title, std::nullopt, true);
}

TEST(CommandsTest, TaskMenuTitlesAndEnabledStates)
{
    // The expected value is the title of the Done command followed by three flags. The middle flag
    // is the one that needs exactly one task: it is true for one open or one done task and false
    // for two or three.
    struct Case {
        const char* name;
        QList<TaskItem> selection;
        TaskCommands expected;
    };
    // One open task is enough for the title Done, so a, b and c with just b done still give Done.
    // Reopen needs a selection that is not empty and holds done tasks alone; an empty selection
    // falls back to Done with everything disabled.
    const Case cases[] = {
        {"nothing selected", {}, {QStringLiteral("Done"), false, false, false}},
        {"one open", {open("a")}, {QStringLiteral("Done"), true, true, true}},
        {"one done", {done("a")}, {QStringLiteral("Reopen"), true, true, true}},
        {"open and done", {open("a"), done("b"), open("c")}, {QStringLiteral("Done"), true, false, true}},
        {"all done", {done("a"), done("b")}, {QStringLiteral("Reopen"), true, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(taskCommands(c.selection), c.expected);
    }
    // A missing selection, which is what a window without a publishing page has, must turn into an
    // empty list and not into an error.
    EXPECT_TRUE(selectedTasks(std::nullopt).isEmpty());
}

// The bodies of the queued changes, as "METHOD title body".
QStringList queued(Store& store, const QList<TaskItem>& tasks)
{
    QStringList lines;
    for (const Store::Pending& change : store.pending()) {
        // The title stays empty when the change belongs to a task outside the given list, so an
        // unexpected change still produces a line and fails the comparison instead of being
        // dropped.
        QString title;
        for (const TaskItem& task : tasks) {
            if (task.id == change.task)
                title = task.title;
        }
        // A change without a body ends in the separating space, which is why a deletion reads
        // "DELETE a " with a trailing blank.
        lines.append(change.method + u' ' + title + u' ' + QString::fromUtf8(change.body.value_or(QByteArray())));
    }
    return lines;
}

// In a mixed selection the tasks already done are skipped: with a and c open and b done, two
// changes are queued, for a and c, and none for b. When the selection has no open task, each one
// is set back to done false.
TEST(CommandsTest, DoneChecksOffOnlyTheOpenTasksAndReopensWhenAllAreDone)
{
    AppStore app;
    const QList<TaskItem> tasks{open("a"), done("b"), open("c")};
    app.store().setViews({{QStringLiteral("inbox"), tasks}});
    // The answers are scripted before the command runs, so a change that the store sends has a
    // reply waiting.
    app.answerRoutineRequests();
    completeOrReopen(app.store(), tasks);
    EXPECT_EQ(queued(app.store(), tasks), (QStringList{R"(PATCH a {"done":true})", R"(PATCH c {"done":true})"}));

    // A second store starts with an empty queue. The first one still holds the changes for a and
    // c, which would mix into this comparison.
    AppStore other;
    const QList<TaskItem> finished{done("b"), done("d")};
    other.store().setViews({{QStringLiteral("done"), finished}});
    other.answerRoutineRequests();
    completeOrReopen(other.store(), finished);
    EXPECT_EQ(queued(other.store(), finished), (QStringList{R"(PATCH b {"done":false})", R"(PATCH d {"done":false})"}));
}

// Unlike Done, deletion makes no difference between open and done tasks.
TEST(CommandsTest, DeleteDeletesEverySelectedTask)
{
    AppStore app;
    const QList<TaskItem> tasks{open("a"), done("b")};
    app.store().setViews({{QStringLiteral("inbox"), tasks}});
    app.answerRoutineRequests();
    deleteTasks(app.store(), tasks);
    EXPECT_EQ(queued(app.store(), tasks), (QStringList{"DELETE a ", "DELETE b "}));
    // The tasks leave the cached view at once, without waiting for the server: no event loop has
    // run since the call.
    EXPECT_TRUE(app.store().views().value(QStringLiteral("inbox")).isEmpty());
}

// A field counts as a text input when the user can type in it, so a read-only line edit does not,
// and neither does a list or no focus at all. The second half fixes which key combinations give
// way to such a field.
TEST(CommandsTest, TextInputsKeepTheTaskShortcuts)
{
    QLineEdit line;
    QLineEdit readOnly;
    readOnly.setReadOnly(true);
    QListView list;
    EXPECT_TRUE(isTextInput(&line));
    EXPECT_FALSE(isTextInput(&readOnly));
    EXPECT_FALSE(isTextInput(&list));
    EXPECT_FALSE(isTextInput(nullptr));

    struct Case {
        QKeyCombination key;
        bool task;
    };
    // The match is on the exact combination. Ctrl+K is a task shortcut but Ctrl+Shift+K is not,
    // and plain Backspace belongs to ordinary typing. Ctrl+1 and Ctrl+F are left out because they
    // must keep working from a text field.
    const Case cases[] = {
        {Qt::CTRL | Qt::Key_K, true},
        {Qt::CTRL | Qt::Key_I, true},
        {Qt::CTRL | Qt::Key_Backspace, true},
        {QKeyCombination(Qt::Key_Backspace), false},
        {Qt::CTRL | Qt::Key_1, false},
        {Qt::CTRL | Qt::Key_F, false},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_K, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isTaskShortcut(c.key), c.task) << QKeySequence(c.key).toString().toStdString();
}

// A main window with the commands, a task list stand-in that publishes a selection, and a text field.
struct CommandWindow {
    // The order of the members matters: they are destroyed in reverse, so the window and its
    // children go while the store and Nav that the commands were given still exist.
    AppStore app;
    Nav nav;
    QMainWindow window;
    FocusedValues* values = new FocusedValues(&window);
    QListView* list = nullptr;
    QLineEdit* field = nullptr;
    Commands* commands = nullptr;
    int opened = 0;
    int newLists = 0;

    explicit CommandWindow(bool signedIn = true)
        : app(signedIn)
    {
        auto* central = new QWidget;
        auto* layout = new QVBoxLayout(central);
        list = new QListView(central);
        field = new QLineEdit(central);
        layout->addWidget(list);
        layout->addWidget(field);
        window.setCentralWidget(central);
        CommandHooks hooks;
        // The hook stands in for the dialog that would ask for a new list; the tests just count
        // how often it is called.
        hooks.newList = [this] { ++newLists; };
        commands = new Commands(window, app.store(), nav, *values, hooks);
        window.show();
        window.activateWindow();
        // Shortcuts are matched against the active window, so the keys in the tests would do
        // nothing before this wait succeeds. EXPECT is used because the fatal ASSERT macros cannot
        // be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Replaces the store's cached views and the published selection together, so both speak of the
    // same tasks. The list is named as the publisher, which ties the selection to that widget: it
    // counts while the list is shown. The attached function takes the place of opening the
    // details.
    void select(const QList<TaskItem>& tasks)
    {
        app.store().setViews({{QStringLiteral("inbox"), tasks}});
        app.answerRoutineRequests();
        values->publishSelectedTasks(list, {tasks, [this] { ++opened; }});
    }
};

// Which text-editing commands each kind of focus widget allows.
TEST(CommandsTest, EditCommandsFollowTheFocusWidget)
{
    // With text on the clipboard, differences in Paste between the rows below come from the
    // widgets alone. The end of the test clears it to check the other side.
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));

    QLineEdit empty;
    QLineEdit typed;
    typed.setText(QStringLiteral("milk"));
    QLineEdit selected;
    selected.setText(QStringLiteral("milk"));
    selected.selectAll();
    QLineEdit edited;
    // insert() leaves a step that can be undone, while setText() clears the undo history. That is
    // why this field offers Undo and the ones filled with setText() do not.
    edited.insert(QStringLiteral("x"));
    QLineEdit readOnly;
    readOnly.setText(QStringLiteral("milk"));
    readOnly.selectAll();
    readOnly.setReadOnly(true);
    QLineEdit password;
    password.setEchoMode(QLineEdit::Password);
    password.setText(QStringLiteral("secret"));
    password.selectAll();
    QPlainTextEdit area;
    area.setPlainText(QStringLiteral("a note"));
    area.selectAll();
    QTextEdit browser;
    browser.setPlainText(QStringLiteral("a note"));
    browser.setReadOnly(true);
    // Both lists share three rows, so they differ in their selection mode alone: Select All makes
    // sense where several rows can be selected.
    QStandardItemModel rows(3, 1);
    QListView several;
    several.setModel(&rows);
    several.setSelectionMode(QAbstractItemView::ExtendedSelection);
    QListView single;
    single.setModel(&rows);
    single.setSelectionMode(QAbstractItemView::SingleSelection);
    QWidget plain;

    struct Case {
        const char* name;
        const QWidget* focus;
        EditCommands expected;  // undo, redo, cut, copy, paste, select all
    };
    // The flags depend on what the widget holds as well as on its kind. An empty field has nothing
    // to select, a read-only field with a selection offers Copy but neither Cut nor Paste, and a
    // password field with a selection offers neither Cut nor Copy. The read-only text area has no
    // selection, so Copy is off there too.
    const Case cases[] = {
        {"NoFocus", nullptr, {}},
        {"PlainWidget", &plain, {}},
        {"EmptyField", &empty, {false, false, false, false, true, false}},
        {"FieldWithText", &typed, {false, false, false, false, true, true}},
        {"FieldWithSelection", &selected, {false, false, true, true, true, true}},
        {"FieldAfterTyping", &edited, {true, false, false, false, true, true}},
        {"ReadOnlyField", &readOnly, {false, false, false, true, false, true}},
        {"PasswordField", &password, {false, false, false, false, true, true}},
        {"TextAreaWithSelection", &area, {false, false, true, true, true, true}},
        {"ReadOnlyTextArea", &browser, {false, false, false, false, false, true}},
        {"ListOfSeveral", &several, {false, false, false, false, false, true}},
        {"ListOfOne", &single, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(editCommands(c.focus), c.expected) << c.name;

    QGuiApplication::clipboard()->clear();
    // The same field offered Paste a moment ago; with an empty clipboard it must not.
    EXPECT_FALSE(editCommands(&typed).paste);
}

TEST(CommandsTest, EditCommandsActOnTheFocusWidget)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("oat "));
    QLineEdit field;
    field.setText(QStringLiteral("milk"));
    // setText() leaves the cursor at the end. Without this move the paste would give "milkoat "
    // instead of "oat milk".
    field.setCursorPosition(0);
    runEdit(&field, EditAction::paste);
    EXPECT_EQ(field.text(), QStringLiteral("oat milk"));
    runEdit(&field, EditAction::selectAll);
    // Cutting the whole text also puts "oat milk" on the clipboard, and the password check below
    // relies on finding it there unchanged.
    runEdit(&field, EditAction::cut);
    EXPECT_EQ(field.text(), QString());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("oat milk"));
    runEdit(&field, EditAction::undo);
    EXPECT_EQ(field.text(), QStringLiteral("oat milk"));
    runEdit(&field, EditAction::redo);
    EXPECT_EQ(field.text(), QString());

    // A password is never copied, even when asked directly.
    QLineEdit password;
    password.setEchoMode(QLineEdit::Password);
    password.setText(QStringLiteral("secret"));
    password.selectAll();
    runEdit(&password, EditAction::copy);
    runEdit(&password, EditAction::cut);
    // The clipboard still holds the text cut from the first field, so neither Copy nor Cut wrote
    // the password to it, and the next line shows that Cut removed nothing either.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("oat milk"));
    EXPECT_EQ(password.text(), QStringLiteral("secret"));

    QStandardItemModel rows(3, 1);
    QListView list;
    list.setModel(&rows);
    list.setSelectionMode(QAbstractItemView::ExtendedSelection);
    runEdit(&list, EditAction::selectAll);
    EXPECT_EQ(list.selectionModel()->selectedRows().size(), 3);
    // No focus widget is a valid call that does nothing; the test passes here by getting through
    // it.
    runEdit(nullptr, EditAction::paste);
}

TEST(CommandsTest, TheEditMenuHasTheTextEditingGroupBeforeSearchTasks)
{
    CommandWindow w;
    QMenu* edit = nullptr;
    // The menu is found by its text, and the ampersand that marks its mnemonic is part of that
    // text.
    for (QAction* menu : w.window.menuBar()->actions()) {
        if (menu->menu() && menu->text() == QStringLiteral("&Edit"))
            edit = menu->menu();
    }
    ASSERT_NE(edit, nullptr);
    QStringList titles;
    // Separators have no useful text, so they are written as a dash to make the grouping part of
    // the comparison.
    for (const QAction* item : edit->actions())
        titles.append(item->isSeparator() ? QStringLiteral("-") : item->text());
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Undo"), QStringLiteral("Redo"), QStringLiteral("-"), QStringLiteral("Cut"),
                                   QStringLiteral("Copy"), QStringLiteral("Paste"), QStringLiteral("Select All"),
                                   QStringLiteral("-"), QStringLiteral("Search Tasks")}));

    // The items follow the focus; chosen from the menu they act on the field that has it.
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    w.field->setFocus();
    w.field->setText(QStringLiteral("milk"));
    w.field->selectAll();
    QApplication::processEvents();
    // No menu is opened here, so the states are brought up to date by an explicit call after the
    // focus has moved.
    w.commands->refreshStates();
    EXPECT_TRUE(w.commands->edit(EditAction::copy)->isEnabled());
    // The whole field is selected, so the paste replaces "milk" instead of adding to it.
    w.commands->edit(EditAction::paste)->trigger();
    EXPECT_EQ(w.field->text(), QStringLiteral("pasted"));

    w.list->setFocus();
    QApplication::processEvents();
    w.commands->refreshStates();
    // The clipboard still has text, so Paste is off because of the list that now has the focus.
    EXPECT_FALSE(w.commands->edit(EditAction::paste)->isEnabled());
}

TEST(CommandsTest, TaskShortcutsActOnTheSelection)
{
    CommandWindow w;
    const QList<TaskItem> tasks{open("a"), done("b")};
    w.select(tasks);
    EXPECT_EQ(w.commands->completeOrReopen()->text(), QStringLiteral("Done"));
    EXPECT_FALSE(w.commands->showDetails()->isEnabled());
    // The focus must be outside the text field, or the task shortcuts would be left to the field.
    w.list->setFocus();

    QTest::keyClick(w.list, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(queued(w.app.store(), tasks), (QStringList{R"(PATCH a {"done":true})"}));

    // Details needs a selection of exactly one task, so the selection is narrowed before Ctrl+I.
    w.select({tasks[0]});
    QTest::keyClick(w.list, Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(w.opened, 1);

    QTest::keyClick(w.list, Qt::Key_Backspace, Qt::ControlModifier);
    // The change made by Ctrl+K is still pending, so the deletion is the second entry and stands
    // last.
    EXPECT_EQ(w.app.store().pending().size(), 2);
    EXPECT_EQ(w.app.store().pending().last().method, QStringLiteral("DELETE"));
}

TEST(CommandsTest, TaskShortcutsAreSilentWhileATextFieldHasFocus)
{
    CommandWindow w;
    const QList<TaskItem> tasks{open("a")};
    w.select(tasks);
    w.field->setFocus();
    w.field->setText(QStringLiteral("buy fresh milk"));
    // The cursor goes to the end without selecting, so that Ctrl+Backspace has the last word in
    // front of it: "buy fresh milk" becomes "buy fresh ". The same key would delete the selected
    // task if the list had the focus.
    w.field->end(false);

    QTest::keyClick(w.field, Qt::Key_Backspace, Qt::ControlModifier);
    QTest::keyClick(w.field, Qt::Key_K, Qt::ControlModifier);
    QTest::keyClick(w.field, Qt::Key_I, Qt::ControlModifier);
    EXPECT_TRUE(w.app.store().pending().isEmpty());
    EXPECT_EQ(w.opened, 0);
    EXPECT_EQ(w.field->text(), QStringLiteral("buy fresh "));

    // The other commands still act from the field.
    QTest::keyClick(w.field, Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(w.nav.place(), Nav::Place::lists());
}

TEST(CommandsTest, PlaceCommandsLeaveTheSearchFirstAndChangeNothingWhenThere)
{
    CommandWindow w;
    QSignalSpy place(&w.nav, &Nav::placeChanged);
    QSignalSpy query(&w.nav, &Nav::queryChanged);
    w.list->setFocus();
    // Ctrl+1 leads to the Inbox, where a new Nav already stands, so neither signal may be sent.
    QTest::keyClick(w.list, Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(place.count(), 0);
    EXPECT_EQ(query.count(), 0);

    w.nav.setQuery(QStringLiteral("milk"));
    QStringList order;
    // These recorders are connected after the query was set, so the list starts with what Ctrl+2
    // causes.
    QObject::connect(&w.nav, &Nav::queryChanged, [&] { order.append(QStringLiteral("query")); });
    QObject::connect(&w.nav, &Nav::placeChanged, [&] { order.append(QStringLiteral("place")); });
    QTest::keyClick(w.list, Qt::Key_2, Qt::ControlModifier);
    // The query has to be cleared before the place changes; the order of the two signals is the
    // point of this check.
    EXPECT_EQ(order, (QStringList{"query", "place"}));
    EXPECT_EQ(w.nav.place(), Nav::Place::lists());
    QTest::keyClick(w.list, Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(w.nav.place(), Nav::Place::done());
}

// A repeated press must still be noticed while the search is already in use, so the request is a
// counter that goes from 0 to 2 and not a flag that would stay set.
TEST(CommandsTest, SearchTasksRaisesTheCounterEveryTime)
{
    CommandWindow w;
    w.list->setFocus();
    QTest::keyClick(w.list, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClick(w.list, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(w.nav.find(), 2);
}

TEST(CommandsTest, NewTaskRunsThePublishedActionAndIsDisabledWithoutOne)
{
    CommandWindow w;
    EXPECT_FALSE(w.commands->newTask()->isEnabled());
    int added = 0;
    // Publishing enables the command at once, with no turn of the event loop in between.
    w.values->publishAddTask(w.list, {[&] { ++added; }});
    EXPECT_TRUE(w.commands->newTask()->isEnabled());
    w.list->setFocus();
    QTest::keyClick(w.list, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(added, 1);
    // With Shift added the key belongs to New List and reaches the window's hook instead of the
    // published action.
    QTest::keyClick(w.list, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(w.newLists, 1);
}

// The two commands differ when signed out: New List disappears, while Search Tasks stays visible
// but disabled. Moving between places still works, as Ctrl+3 shows.
TEST(CommandsTest, SignedOutThereIsNoNewListAndNoSearch)
{
    CommandWindow w(false);
    EXPECT_FALSE(w.commands->newList()->isVisible());
    EXPECT_FALSE(w.commands->searchTasks()->isEnabled());
    EXPECT_TRUE(w.commands->inbox()->isEnabled());
    w.list->setFocus();
    // Hiding the action also has to silence its shortcut.
    QTest::keyClick(w.list, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(w.newLists, 0);
    QTest::keyClick(w.list, Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(w.nav.place(), Nav::Place::done());

    // Setting a token is enough for the existing commands to change; the window is not rebuilt.
    w.app.store().setToken(QStringLiteral("tok"));
    EXPECT_TRUE(w.commands->newList()->isVisible());
    EXPECT_TRUE(w.commands->searchTasks()->isEnabled());
}

TEST(CommandsTest, NoPublishedSelectionActsAsAnEmptyOne)
{
    CommandWindow w;
    w.select({open("a")});
    EXPECT_TRUE(w.commands->deleteTasks()->isEnabled());
    w.list->hide();  // the page that published it is gone from the window
    // Hiding the list withdraws what it published straight away, and the commands return to the
    // state of an empty selection: Delete disabled and the title back to Done.
    EXPECT_FALSE(w.values->selectedTasks());
    EXPECT_FALSE(w.commands->deleteTasks()->isEnabled());
    EXPECT_EQ(w.commands->completeOrReopen()->text(), QStringLiteral("Done"));
}

} // namespace
