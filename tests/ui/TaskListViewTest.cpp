/*
 * Drives a task list with clicks, keys and calls, and checks what reaches the Store, the Nav and
 * the window. The first tests call the functions behind keys, drops and pruning with plain values.
 * The fixture tests show a TaskListView in a main window: the Store's viewsChanged rebuilds the
 * rows, Nav holds the selection and the task being renamed, and UserDefaults says whether the
 * inspector is open. The last tests lay out a list by itself and check where its rows lie and how
 * high they are.
 */
#include "ui/TaskListView.h"

#include "support/TaskTestSupport.h"

#include "platform/UrlOpener.h"
#include "platform/UserDefaults.h"
#include "screens/Rows.h"
#include "ui/FocusedValues.h"
#include "ui/Nav.h"
#include "ui/TaskCards.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QKeyEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// ---- Keys ----

struct KeyCase {
    const char* name;
    // The character the key produced, not its key code, so "X" and "x" differ.
    const char* text;
    int open;  // selected tasks not done
    int done;  // selected tasks done
    bool textFocus;
    TaskKey action;
};

class TaskKeys : public ::testing::TestWithParam<KeyCase> {};

// One open task is enough for x to mean complete: 2 open and 1 done are checked off, and only a
// selection with no open task, such as 0 and 3, is reopened. With text focus every key is left to
// the field, whatever is selected.
TEST_P(TaskKeys, ActOnTheSelectionOnlyWithoutTextFocus)
{
    const KeyCase c = GetParam();
    QList<TaskItem> selected;
    for (int i = 0; i < c.open; ++i)
        selected.append(task(QStringLiteral("open%1").arg(i)));
    for (int i = 0; i < c.done; ++i)
        selected.append(task(QStringLiteral("done%1").arg(i), true));
    EXPECT_EQ(taskKeyAction(QString::fromUtf8(c.text), selected, c.textFocus), c.action);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TaskKeys,
    ::testing::Values(KeyCase{"XChecksOffTheOpenOnes", "x", 2, 1, false, TaskKey::complete},
                      KeyCase{"SpaceIsX", " ", 2, 1, false, TaskKey::complete},
                      KeyCase{"XReopensWhenAllDone", "x", 0, 3, false, TaskKey::reopen},
                      KeyCase{"SpaceReopensWhenAllDone", " ", 0, 1, false, TaskKey::reopen},
                      KeyCase{"EShowsTheInspector", "e", 1, 1, false, TaskKey::showInspector},
                      KeyCase{"EShowsTheInspectorForDoneTasks", "e", 0, 1, false, TaskKey::showInspector},
                      KeyCase{"XWithNothingSelected", "x", 0, 0, false, TaskKey::ignored},
                      KeyCase{"EWithNothingSelected", "e", 0, 0, false, TaskKey::ignored},
                      KeyCase{"XInATextField", "x", 2, 0, true, TaskKey::ignored},
                      KeyCase{"SpaceInATextField", " ", 2, 0, true, TaskKey::ignored},
                      KeyCase{"EInATextField", "e", 2, 0, true, TaskKey::ignored},
                      KeyCase{"CapitalX", "X", 2, 0, false, TaskKey::ignored},
                      KeyCase{"OtherLetter", "a", 2, 0, false, TaskKey::ignored},
                      KeyCase{"NoText", "", 2, 0, false, TaskKey::ignored}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

// ---- Drop mapping ----

// 0 heading, 1 add field, 2..5 the Inbox's tasks t0..t3 (offsets 0..3), 6 done header, 7 a done task.
QList<ListRow> pageRows()
{
    QList<ListRow> rows{headingRow(QStringLiteral("Inbox"), QStringLiteral("4 tasks")),
                        addFieldRow(QStringLiteral("inbox"), QStringLiteral("Add a task"), true, true)};
    // These are the rows marked as reorderable; the done task below is not, so it cannot be
    // dragged.
    rows.append(taskRows({task("t0"), task("t1"), task("t2"), task("t3")}, QStringLiteral("inbox"), {.reorderable = true}));
    ListRow header;
    header.kind = ListRow::Kind::doneHeader;
    header.id = QStringLiteral("done-header");
    rows.append(header);
    rows.append(taskRows({task("d0", true)}, QStringLiteral("done:inbox"), {}));
    return rows;
}

// dragged and before are row numbers of the whole page, while the drop that comes out counts
// offsets within one view. Here the two differ by 2, for the heading and the add field.
struct DropCase {
    const char* name;
    QList<int> dragged;
    // The row above which the dragged ones are let go.
    int before;
    // Nothing when the drop is not allowed or would leave the order as it is.
    std::optional<TaskDrop> drop;
};

class DropMapping : public ::testing::TestWithParam<DropCase> {};

// The destination is counted before the dragged rows are taken out. Moving t1 down one place drops
// it above row 5, so offset 1 goes to 5 - 2 = 3, not 2.
TEST_P(DropMapping, GivesTheViewOffsetsAndDestination)
{
    const DropCase c = GetParam();
    EXPECT_EQ(mapDrop(pageRows(), c.dragged, c.before), c.drop);
}

const QString inbox = QStringLiteral("inbox");

// Row 6, just after the last task, is still a valid target and means the end of the view; row 1
// above the tasks and row 7 beyond the done header are not. Rows 2 and 4 dropped above row 3 are
// gathered there, which gives t0, t2, t1, t3. One row that cannot move is enough to refuse the
// whole drag, as with 2 and 7.
INSTANTIATE_TEST_SUITE_P(
    Cases, DropMapping,
    ::testing::Values(DropCase{"FirstToTheEnd", {2}, 6, TaskDrop{inbox, {0}, 4}},
                      DropCase{"LastToTheTop", {5}, 2, TaskDrop{inbox, {3}, 0}},
                      DropCase{"DownOnePlace", {3}, 5, TaskDrop{inbox, {1}, 3}},
                      DropCase{"TwoApartAreGathered", {2, 4}, 3, TaskDrop{inbox, {0, 2}, 1}},
                      DropCase{"OntoItself", {2}, 2, std::nullopt},
                      DropCase{"JustAfterItself", {2}, 3, std::nullopt},
                      DropCase{"ABlockIntoItself", {3, 4}, 4, std::nullopt},
                      DropCase{"AboveTheTasks", {2}, 1, std::nullopt},
                      DropCase{"IntoTheDoneSection", {2}, 7, std::nullopt},
                      DropCase{"ARowThatCannotMove", {7}, 7, std::nullopt},
                      DropCase{"RowsOfTwoViews", {2, 7}, 5, std::nullopt},
                      DropCase{"NothingDragged", {}, 3, std::nullopt},
                      DropCase{"PastTheRows", {2}, 99, std::nullopt}),
    [](const ::testing::TestParamInfo<DropCase>& info) { return info.param.name; });

// ---- Pruning ----

TEST(PruneSelection, DropsIdsThatLeftEveryViewOnce)
{
    QuietStore quiet;
    Store& store = *quiet.store;
    // c is in the done view only: a task stays selected as long as some view holds it.
    store.setViews({{QStringLiteral("inbox"), {task("a"), task("b")}}, {QStringLiteral("done"), {task("c", true)}}});
    Nav nav;
    QSignalSpy changed(&nav, &Nav::selectionChanged);

    // Two of the ids are unknown to the Store. They must go in a single write, or listeners would
    // see a selection that is only half pruned.
    nav.setSelection({taskId("a"), taskId("c"), taskId("gone"), taskId("also gone")});
    pruneSelection(store, nav);
    EXPECT_EQ(nav.selection(), (QSet<QUuid>{taskId("a"), taskId("c")}));
    EXPECT_EQ(changed.count(), 2);  // the test's own set, then one for the prune

    pruneSelection(store, nav);
    EXPECT_EQ(changed.count(), 2);  // all cached: untouched
    // The ids of all views together, which is what the selection is pruned against.
    EXPECT_EQ(loadedTaskIDs(store.views()), (QSet<QUuid>{taskId("a"), taskId("b"), taskId("c")}));
}

// ---- The frame in a window ----

// The Inbox's tasks shown in a frame inside a main window, rebuilt whenever the Store's views
// change, as a page does it.
class Frame : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The setting is reached through a static function, not through the fixture, so a test
        // that opened the inspector could otherwise affect the next one.
        UserDefaults::standard().setValue(UserDefaults::inspector, false);
        // d is done and appears in both views, so a change to it has to reach two copies.
        store().setViews({{QStringLiteral("inbox"), {task("a"), task("b"), task("c"), task("d", true)}},
                          {QStringLiteral("done:inbox"), {task("d", true)}}});
        window.setObjectName(QStringLiteral("main"));
        values = new FocusedValues(&window);
        view = new TaskListView(store(), nav, &window);
        // The list does not know the page's task actions; it asks this function to add them when
        // it builds a menu.
        view->setTaskMenu([this](QMenu& menu, const QList<TaskItem>& tasks) { addTaskMenu(menu, store(), tasks); });
        window.setCentralWidget(view);
        // The view is the context of the connection, so the lambda is no longer called once the
        // view is gone.
        QObject::connect(&store(), &Store::viewsChanged, view, [this] { rebuild(); });
        // The views were set before the connection was made, so the first rows have to be built by
        // hand.
        rebuild();
        window.resize(800, 600);
        window.show();
        window.activateWindow();
        // Keyboard focus needs an active window. A failed ASSERT in SetUp also keeps the test's
        // body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        view->setFocus();
    }

    void TearDown() override { window.close(); }

    Store& store() { return *quiet.store; }

    // Hands over a complete new list each time. The view has to match it with the old rows by id
    // to keep the selection, the fields and their text.
    void rebuild()
    {
        QList<ListRow> rows{headingRow(QStringLiteral("Inbox"), QStringLiteral("3 tasks")),
                            addFieldRow(QStringLiteral("inbox"), QStringLiteral("Add a task"), true, true)};
        rows.append(taskRows(store().views().value(QStringLiteral("inbox")), QStringLiteral("inbox"),
                             {.reorderable = true}));
        view->setRows(rows);
    }

    // A row's id joins the view's key and the task's id without braces, and has to agree with what
    // taskRows() builds.
    QModelIndex indexOf(const char* name) const
    {
        return view->rows().indexOfRow(QStringLiteral("task:inbox:") + taskId(name).toString(QUuid::WithoutBraces));
    }

    // Titles of the rows that look selected, which can be fewer than the ids in Nav. They are
    // sorted because selectedIndexes() promises no order.
    QStringList selectedRows() const
    {
        QStringList titles;
        for (const QModelIndex& index : view->selectionModel()->selectedIndexes())
            titles.append(view->rows().rowAt(index)->task->title);
        titles.sort();
        return titles;
    }

    // Reads through the result without a check, so the task must still be in the Store.
    bool isDone(const char* name) const { return quiet.store->taskByID(taskId(name))->done; }

    // Null when the row has no editor, so it also tells whether a row is being renamed.
    QPlainTextEdit* renameField(const char* name) const
    {
        return qobject_cast<QPlainTextEdit*>(view->indexWidget(indexOf(name)));
    }

    // The order matters: members are destroyed from the last to the first, so the window, and with
    // it the view that refers to the Store and the Nav, goes before both of them.
    QuietStore quiet;
    Nav nav;
    QMainWindow window;
    FocusedValues* values = nullptr;
    TaskListView* view = nullptr;
};

TEST_F(Frame, ClickingRowsSetsNavSelection)
{
    QSignalSpy changed(&nav, &Nav::selectionChanged);
    // 100 to the right of the middle is clear of the circle at the left and of the short title.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(indexOf("b")).center() + QPoint(100, 0));
    EXPECT_EQ(nav.selection(), QSet<QUuid>{taskId("b")});
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      view->visualRect(indexOf("c")).center() + QPoint(100, 0));
    EXPECT_EQ(nav.selection(), (QSet<QUuid>{taskId("b"), taskId("c")}));
    // One signal for each click: replacing the selection must not pass through an empty one.
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(Frame, ARowActsOnTheSelectionWhenSelectedElseOnItsTaskAlone)
{
    nav.setSelection({taskId("a"), taskId("b")});
    EXPECT_EQ(view->targetsAt(indexOf("a")), (QSet<QUuid>{taskId("a"), taskId("b")}));
    // An unselected row does not join the selection; its task stands alone.
    EXPECT_EQ(view->targetsAt(indexOf("c")), QSet<QUuid>{taskId("c")});
    // The heading and the add field hold no task, so there is nothing to act on. This is a missing
    // value, not an empty set.
    EXPECT_EQ(view->targetsAt(view->rows().indexOfRow(QStringLiteral("heading"))), std::nullopt);
    EXPECT_EQ(view->targetsAt(view->rows().indexOfRow(QStringLiteral("add:inbox"))), std::nullopt);
    EXPECT_EQ(view->targetsAt(QModelIndex()), std::nullopt);

    // A double-click inside the selection renames its first task; outside, the clicked one.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(indexOf("c")).center() + QPoint(100, 0));
    EXPECT_EQ(nav.renaming(), taskId("c"));
    // c was outside the selection, so it replaces a and b.
    EXPECT_EQ(nav.selection(), QSet<QUuid>{taskId("c")});
}

TEST_F(Frame, NavSelectionSelectsTheRowsWithoutWritingBack)
{
    QSignalSpy changed(&nav, &Nav::selectionChanged);
    nav.setSelection({taskId("a"), taskId("c"), taskId("elsewhere")});
    EXPECT_EQ(selectedRows(), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    // The one signal comes from the call above. If the view wrote its rows back, it would drop the
    // id that has no row here.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(nav.selection().size(), 3);  // an id shown on no row stays selected
}

TEST_F(Frame, AStoreChangeKeepsSelectionAndAddFieldAndWritesNothingToNav)
{
    nav.setSelection({taskId("b")});
    auto* field = qobject_cast<QLineEdit*>(view->indexWidget(view->rows().indexOfRow(QStringLiteral("add:inbox"))));
    ASSERT_TRUE(field);
    field->setText(QStringLiteral("half typed"));
    QSignalSpy changed(&nav, &Nav::selectionChanged);

    // A refresh brings a new task on top, renames b, and drops a.
    TaskItem renamed = task("b");
    renamed.title = QStringLiteral("b renamed");
    // b moves from the second task to the third and gets a new title, so only its id can carry the
    // selection over. a goes, but it was not selected, so pruning has nothing to remove.
    store().setViews({{QStringLiteral("inbox"), {task("new"), task("c"), renamed}}});

    EXPECT_EQ(selectedRows(), QStringList{QStringLiteral("b renamed")});
    // It has to be the same widget, not one filled with the same text: a new one would lose the
    // caret and the focus.
    EXPECT_EQ(view->indexWidget(view->rows().indexOfRow(QStringLiteral("add:inbox"))), field);
    EXPECT_EQ(field->text(), QStringLiteral("half typed"));
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(Frame, PruningFollowsTheStore)
{
    nav.setSelection({taskId("a"), taskId("b")});
    // Nothing here calls pruneSelection(); the change of the Store's views alone must bring it
    // about.
    store().deleteTask(task("a"));
    EXPECT_EQ(nav.selection(), QSet<QUuid>{taskId("b")});
    EXPECT_EQ(selectedRows(), QStringList{QStringLiteral("b")});
}

TEST_F(Frame, DeleteRemovesEverySelectedTaskWithoutAQuestion)
{
    nav.setSelection({taskId("a"), taskId("b"), taskId("d")});
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_FALSE(store().taskByID(taskId("a")));
    EXPECT_FALSE(store().taskByID(taskId("b")));
    // d was in two views, so it has to be gone from both before the Store stops finding it.
    EXPECT_FALSE(store().taskByID(taskId("d")));
    EXPECT_TRUE(store().taskByID(taskId("c")));
    EXPECT_TRUE(nav.selection().isEmpty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(Frame, XChecksOffTheOpenOnesThenReopensAll)
{
    nav.setSelection({taskId("a"), taskId("b"), taskId("d")});
    QTest::keyClick(view, Qt::Key_X);
    EXPECT_TRUE(isDone("a"));
    EXPECT_TRUE(isDone("b"));
    // d was done already and stays so, because x does not toggle tasks one by one.
    EXPECT_TRUE(isDone("d"));
    EXPECT_FALSE(isDone("c"));

    // Now all three are done, so the same selection is reopened, including d, which was done from
    // the start.
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_FALSE(isDone("a"));
    EXPECT_FALSE(isDone("b"));
    EXPECT_FALSE(isDone("d"));
}

TEST_F(Frame, AKeyHeldDownActsOnce)
{
    nav.setSelection({taskId("a")});
    QTest::keyPress(view, Qt::Key_X);
    for (int repeat = 0; repeat < 3; ++repeat) {
        // The last argument marks the event as an automatic repeat, as the system sends it while a
        // key is held.
        QKeyEvent again(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"), true);
        QApplication::sendEvent(view, &again);
    }
    EXPECT_TRUE(isDone("a"));
    QTest::keyRelease(view, Qt::Key_X);
    EXPECT_TRUE(isDone("a"));
    // One change is queued for four key presses. If the repeats acted, they would reopen, complete
    // and reopen the task, and leave it open.
    EXPECT_EQ(store().pending().size(), 1);
}

TEST_F(Frame, TheSingleKeysActAloneOrWithShiftOnly)
{
    nav.setSelection({taskId("a")});
    // The events are built by hand so that the text is exactly the given one, whatever modifiers
    // are held.
    const auto press = [this](Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& text) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(view, &event);
        // The release follows each press, so no key is still down when the next one comes.
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
        QApplication::sendEvent(view, &release);
    };
    // Held with Alt or Meta, the desktop's layouts still give the plain character.
    for (const Qt::KeyboardModifiers held : {Qt::KeyboardModifiers(Qt::AltModifier), Qt::KeyboardModifiers(Qt::MetaModifier),
                                             Qt::AltModifier | Qt::ShiftModifier}) {
        press(Qt::Key_X, held, QStringLiteral("x"));
        press(Qt::Key_Space, held, QStringLiteral(" "));
        press(Qt::Key_E, held, QStringLiteral("e"));
    }
    EXPECT_FALSE(isDone("a"));
    EXPECT_FALSE(UserDefaults::standard().boolValue(UserDefaults::inspector, false));
    // An empty queue also rules out a task that was checked off and opened again.
    EXPECT_TRUE(store().pending().isEmpty());

    // Shift with Space still gives a plain blank, so it has to work like Space alone.
    press(Qt::Key_Space, Qt::ShiftModifier, QStringLiteral(" "));
    EXPECT_TRUE(isDone("a"));
}

TEST_F(Frame, KeysWithNothingSelectedGoOn)
{
    // NoUpdate moves the current row to b without selecting it, which is the state in which the
    // list could select b by itself.
    view->selectionModel()->setCurrentIndex(indexOf("b"), QItemSelectionModel::NoUpdate);
    QTest::keyClick(view, Qt::Key_X);
    QTest::keyClick(view, Qt::Key_E);
    QTest::keyClick(view, Qt::Key_Space);  // the list's own handling would select the current row
    EXPECT_FALSE(isDone("a"));
    EXPECT_FALSE(UserDefaults::standard().boolValue(UserDefaults::inspector, false));
    EXPECT_TRUE(nav.selection().isEmpty());
}

TEST_F(Frame, EOpensTheInspectorAndKeepsTheSelection)
{
    nav.setSelection({taskId("a"), taskId("b")});
    QTest::keyClick(view, Qt::Key_E);
    EXPECT_TRUE(UserDefaults::standard().boolValue(UserDefaults::inspector, false));
    // Opening the inspector for two tasks must not narrow the selection to one.
    EXPECT_EQ(nav.selection(), (QSet<QUuid>{taskId("a"), taskId("b")}));
}

TEST_F(Frame, WithTheInspectorOpenShowDetailsAndELeaveTheWindowAlone)
{
    // Narrow enough that opening the inspector has to widen the window, as the end of the test
    // shows.
    window.resize(700, 500);
    QApplication::processEvents();
    UserDefaults::standard().setValue(UserDefaults::inspector, true);
    // Taken with the inspector already open, so a later difference can only come from the key or
    // from Show Details.
    const QRect frame = window.frameGeometry();
    nav.setSelection({taskId("a")});
    QTest::keyClick(view, Qt::Key_E);
    // Both the published value and its function may be empty, so they are checked before the call.
    ASSERT_TRUE(values->selectedTasks() && values->selectedTasks()->open);
    values->selectedTasks()->open();
    QApplication::processEvents();
    EXPECT_EQ(window.frameGeometry(), frame);
    EXPECT_TRUE(UserDefaults::standard().boolValue(UserDefaults::inspector, false));

    // Closed, the same key widens the narrow window first.
    UserDefaults::standard().setValue(UserDefaults::inspector, false);
    QTest::keyClick(view, Qt::Key_E);
    EXPECT_GT(window.frameGeometry().width(), frame.width());
    EXPECT_TRUE(UserDefaults::standard().boolValue(UserDefaults::inspector, false));
}

TEST_F(Frame, TypingIntoTheAddFieldIsText)
{
    nav.setSelection({taskId("a")});
    auto* field = qobject_cast<QLineEdit*>(view->indexWidget(view->rows().indexOfRow(QStringLiteral("add:inbox"))));
    ASSERT_TRUE(field);
    view->focusAddField();
    ASSERT_EQ(QApplication::focusWidget(), field);
    // All three characters are keys the list would act on: x, the blank and e.
    QTest::keyClicks(field, QStringLiteral("x e"));
    EXPECT_EQ(field->text(), QStringLiteral("x e"));
    EXPECT_FALSE(isDone("a"));
    EXPECT_FALSE(UserDefaults::standard().boolValue(UserDefaults::inspector, false));

    // Return adds the task at the top and keeps the caret for the next one.
    QTest::keyClick(field, Qt::Key_Return);
    // Also shows that the blank in the middle is kept.
    EXPECT_EQ(store().views().value(QStringLiteral("inbox")).first().title, QStringLiteral("x e"));
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(QApplication::focusWidget(), field);

    // An empty Return, or one of blanks, gives the focus up to the list.
    QTest::keyClicks(field, QStringLiteral("  "));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), view);
    EXPECT_EQ(field->text(), QString());
    // The four tasks from the start and the one just added: the blanks did not make a sixth.
    EXPECT_EQ(store().views().value(QStringLiteral("inbox")).size(), 5);
}

TEST_F(Frame, PublishesTheSelectedTasks)
{
    nav.setSelection({taskId("c")});
    ASSERT_TRUE(values->selectedTasks());
    // Whole tasks are published, not just their ids.
    EXPECT_EQ(values->selectedTasks()->tasks, QList<TaskItem>{task("c")});
    values->selectedTasks()->open();
    EXPECT_TRUE(UserDefaults::standard().boolValue(UserDefaults::inspector, false));

    // A hidden list must withdraw its tasks, or commands in the window would still act on them.
    view->hide();
    EXPECT_FALSE(values->selectedTasks());
}

// The labels in order, with "-" for a separator, so that a whole menu can be compared at once.
QStringList texts(const QMenu& menu)
{
    QStringList titles;
    for (QAction* action : menu.actions())
        titles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return titles;
}

TEST_F(Frame, TheMenuOfOneRowStartsWithShowDetails)
{
    // The menu is made without a parent, so the test has to delete it.
    std::unique_ptr<QMenu> one(view->contextMenuFor({taskId("b")}, nullptr));
    EXPECT_EQ(texts(*one), (QStringList{QStringLiteral("Show Details"), QStringLiteral("Done"),
                                        QStringLiteral("Move to…"), QStringLiteral("-"), QStringLiteral("Delete")}));
    // Acts on the menu's own task: b was not selected before and is afterwards.
    one->actions().first()->trigger();
    EXPECT_EQ(nav.selection(), QSet<QUuid>{taskId("b")});
    EXPECT_TRUE(UserDefaults::standard().boolValue(UserDefaults::inspector, false));

    // The id that is gone is passed over. Two tasks are left, and Show Details is offered for a
    // single one only.
    std::unique_ptr<QMenu> three(view->contextMenuFor({taskId("a"), taskId("b"), taskId("gone")}, nullptr));
    EXPECT_EQ(texts(*three),
              (QStringList{QStringLiteral("Done"), QStringLiteral("Move to…"), QStringLiteral("-"), QStringLiteral("Delete")}));
    // With no tasks the menu is empty but not null.
    std::unique_ptr<QMenu> none(view->contextMenuFor({}, nullptr));
    EXPECT_TRUE(none->isEmpty());
}

TEST_F(Frame, DoubleClickRenamesTheRowInPlaceAndReturnGivesTheKeysBackToTheList)
{
    nav.setSelection({taskId("a"), taskId("c")});
    const QPoint onTitle = view->visualRect(indexOf("b")).center() + QPoint(100, 0);
    // A real double-click starts with an ordinary click, and that is what reduces the selection to
    // b.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, onTitle);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, onTitle);
    EXPECT_EQ(nav.selection(), QSet<QUuid>{taskId("b")});
    EXPECT_EQ(nav.renaming(), taskId("b"));
    QPlainTextEdit* field = renameField("b");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->toPlainText(), QStringLiteral("b"));
    EXPECT_EQ(QApplication::focusWidget(), field);

    // The blanks before the word and the tab after it are cut off when the title is saved.
    field->setPlainText(QStringLiteral("  bread\t"));
    QTest::keyClick(field, Qt::Key_Return);
    // Lets work that was queued while the rename ended run before the result is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(store().taskByID(taskId("b"))->title, QStringLiteral("bread"));
    EXPECT_EQ(nav.renaming(), std::nullopt);
    EXPECT_FALSE(view->indexWidget(indexOf("b")));
    // The keys act on the list again, from the renamed row.
    EXPECT_EQ(QApplication::focusWidget(), view);
    // Without a current row on b, the next key would have no clear place to continue from.
    EXPECT_EQ(view->currentIndex(), indexOf("b"));
    QTest::keyClick(view, Qt::Key_X);
    EXPECT_TRUE(isDone("b"));
}

TEST_F(Frame, EscapeSendsNothingEvenWhenTheTitleChangedMeanwhile)
{
    nav.setSelection({taskId("c")});
    // Return in the list starts the rename, and the same key in the field ends it.
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(nav.renaming(), taskId("c"));
    QPlainTextEdit* field = renameField("c");
    ASSERT_TRUE(field);
    field->setPlainText(QStringLiteral("changed my mind"));
    // A refresh brings the title another device gave the task.
    store().editViews([](Store::Views& views) { views[QStringLiteral("inbox")][2].title = QStringLiteral("from the phone"); });
    // Counted after the refresh, so only what Escape adds would show.
    const qsizetype queued = store().pending().size();
    QTest::keyClick(field, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(nav.renaming(), std::nullopt);
    // Neither the draft nor the title from when the rename began may overwrite the new one.
    EXPECT_EQ(store().taskByID(taskId("c"))->title, QStringLiteral("from the phone"));
    EXPECT_EQ(store().pending().size(), queued);
    EXPECT_EQ(QApplication::focusWidget(), view);
    EXPECT_EQ(view->currentIndex(), indexOf("c"));
}

TEST_F(Frame, ReturnOnAnUntouchedDraftSendsNothing)
{
    // Starts the rename directly, without a selection or a double-click.
    view->primaryAction({taskId("a")});
    QPlainTextEdit* field = renameField("a");
    ASSERT_TRUE(field);
    store().editViews([](Store::Views& views) { views[QStringLiteral("inbox")][0].title = QStringLiteral("from the phone"); });
    const qsizetype queued = store().pending().size();
    QTest::keyClick(field, Qt::Key_Return);
    QCoreApplication::processEvents();
    // The field still holds "a" while the task now has another title. Comparing the draft with the
    // current title would take it for an edit and send the old title back, so it has to be
    // compared with the text the rename started from.
    EXPECT_EQ(store().taskByID(taskId("a"))->title, QStringLiteral("from the phone"));
    EXPECT_EQ(store().pending().size(), queued);
}

TEST_F(Frame, AnEmptyRenameKeepsTheTitle)
{
    view->primaryAction({taskId("a")});
    QPlainTextEdit* field = renameField("a");
    ASSERT_TRUE(field);
    field->clear();
    QTest::keyClick(field, Qt::Key_Return);
    QCoreApplication::processEvents();
    // An empty draft ends the rename like an untouched one: a title cannot be removed this way.
    EXPECT_EQ(store().taskByID(taskId("a"))->title, QStringLiteral("a"));
    EXPECT_EQ(nav.renaming(), std::nullopt);
}

TEST_F(Frame, APastedLineBreakEndsTheRenameAndJoinsTheWords)
{
    view->primaryAction({taskId("a")});
    QPlainTextEdit* field = renameField("a");
    ASSERT_TRUE(field);
    // Selects the old title so that the paste replaces it.
    field->selectAll();
    QApplication::clipboard()->setText(QStringLiteral("fresh\r\nbread\u2028rolls"));
    field->paste();
    QCoreApplication::processEvents();
    // No Return was pressed: the line break in the pasted text ends the rename by itself.
    EXPECT_EQ(nav.renaming(), std::nullopt);
    EXPECT_EQ(store().taskByID(taskId("a"))->title, QStringLiteral("fresh bread rolls"));
}

TEST_F(Frame, ARenameKeepsAtMost500Characters)
{
    view->primaryAction({taskId("a")});
    QPlainTextEdit* field = renameField("a");
    ASSERT_TRUE(field);
    // Each flag is one character of two scalars and four code units.
    field->setPlainText(QStringLiteral("\U0001F1F3\U0001F1F4").repeated(600));
    QTest::keyClick(field, Qt::Key_Return);
    QCoreApplication::processEvents();
    // The limit counts what a reader sees as characters. 600 flags are 2400 code units and are cut
    // to 500 flags, or 2000 units; a limit of 500 code units would leave only 125 flags.
    EXPECT_EQ(store().taskByID(taskId("a"))->title, QStringLiteral("\U0001F1F3\U0001F1F4").repeated(500));
}

TEST_F(Frame, RenamingAnotherRowSavesTheFirstDraft)
{
    view->primaryAction({taskId("a")});
    QPlainTextEdit* first = renameField("a");
    ASSERT_TRUE(first);
    first->setPlainText(QStringLiteral("apples"));
    // The second rename starts while the first field is still open, so the first draft has to be
    // saved before its field goes.
    view->primaryAction({taskId("c")});
    QCoreApplication::processEvents();
    EXPECT_EQ(store().taskByID(taskId("a"))->title, QStringLiteral("apples"));
    EXPECT_EQ(nav.renaming(), taskId("c"));
    EXPECT_TRUE(renameField("c"));
}

TEST_F(Frame, AClickElsewhereInTheListEndsTheRenameAndKeepsTheKeysInTheList)
{
    view->primaryAction({taskId("a")});
    QPlainTextEdit* field = renameField("a");
    ASSERT_TRUE(field);
    field->setPlainText(QStringLiteral("apples"));
    // The click does two things: it takes the focus from the field, which saves the draft, and it
    // selects c as usual.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(indexOf("c")).center() + QPoint(100, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(nav.renaming(), std::nullopt);
    EXPECT_EQ(store().taskByID(taskId("a"))->title, QStringLiteral("apples"));
    // The focus must not stay with the closing field, or the next key would be lost.
    EXPECT_EQ(QApplication::focusWidget(), view);
    EXPECT_EQ(nav.selection(), QSet<QUuid>{taskId("c")});
}

TEST_F(Frame, TheRowGrowsWithTheDraftUpToThreeLines)
{
    view->primaryAction({taskId("a")});
    QPlainTextEdit* field = renameField("a");
    ASSERT_TRUE(field);
    // Measured with the field open, so that it can be compared with the height after the draft has
    // grown.
    const int oneLine = view->visualRect(indexOf("a")).height();
    field->setPlainText(QStringLiteral("a title that goes on and on ").repeated(8));
    QCoreApplication::processEvents();
    // Paints at once, so the row's new height is in place before it is read.
    view->viewport()->repaint();
    const QRect grown = view->visualRect(indexOf("a"));
    EXPECT_GT(grown.height(), oneLine);
    // A whole number of lines, so no line of the draft is cut through.
    EXPECT_EQ(field->geometry().height() % QFontMetrics(Style::rowTitleFont()).lineSpacing(), 0);
    EXPECT_LE(field->geometry().height(), 3 * QFontMetrics(Style::rowTitleFont()).lineSpacing());
    EXPECT_TRUE(grown.contains(field->geometry()));
    QTest::keyClick(field, Qt::Key_Escape);
    QCoreApplication::processEvents();
    view->viewport()->repaint();
    // Escape drops the long draft, so the row must return to the height of its short title.
    EXPECT_EQ(view->visualRect(indexOf("a")).height(), oneLine);
}

TEST_F(Frame, OpeningATaskSelectsItAloneAndShowsTheInspector)
{
    nav.setSelection({taskId("a"), taskId("b")});
    view->openTask(task("c"));
    // The opened task replaces both selected ones instead of joining them.
    EXPECT_EQ(nav.selection(), QSet<QUuid>{taskId("c")});
    EXPECT_TRUE(UserDefaults::standard().boolValue(UserDefaults::inspector, false));
}

TEST_F(Frame, ClickingTheCircleChecksTheTaskOffAndLeavesTheSelectionAlone)
{
    nav.setSelection({taskId("b")});
    const QRect row = view->visualRect(indexOf("a"));
    // The circle's place comes from the layout functions, so the click still lands on it when the
    // insets change.
    const Cards::CardGeometry card = Cards::cardGeometry(row, false, false, Style::taskCardInsets);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, Cards::taskParts(card.content).circle.center());
    EXPECT_TRUE(isDone("a"));
    // The circle takes the click for itself; a click elsewhere on the row would have selected a.
    EXPECT_EQ(nav.selection(), QSet<QUuid>{taskId("b")});
    EXPECT_EQ(selectedRows(), QStringList{QStringLiteral("b")});
}

TEST_F(Frame, ClickingALinkInATitleOpensItsAddressOnly)
{
    TaskItem linked = task("a");
    linked.title = QStringLiteral("Read https://www.example.com/guide first");
    store().setViews({{QStringLiteral("inbox"), {linked, task("b")}}});
    view->viewport()->repaint();
    QList<QUrl> opened;
    // Collects the addresses while the handler lives, and reports each as opened.
    const UrlOpener::ScopedHandler handler([&](const QUrl& url) {
        opened.append(url);
        return true;
    });
    const QRect rect = view->visualRect(indexOf("a"));
    // Refers to the row inside the model, so the rows must not be replaced while it is used.
    const ListRow& row = *view->rows().rowAt(indexOf("a"));
    std::optional<QPoint> onLink;
    // Where the link begins depends on the font, so the row is searched pixel by pixel. The click
    // then goes 2 pixels further in, off the very edge.
    for (int x = rect.left(); x < rect.right() && !onLink; ++x) {
        if (Cards::linkAt(row, rect, QPoint(x, rect.center().y())))
            onLink = QPoint(x + 2, rect.center().y());
    }
    ASSERT_TRUE(onLink);
    // Near the row's right edge there is no link: it covers its own text, not the whole line.
    EXPECT_EQ(Cards::linkAt(row, rect, QPoint(rect.right() - 20, rect.center().y())), std::nullopt);

    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, *onLink);
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://www.example.com/guide"))});
    // Opening the link must not select the row as well.
    EXPECT_TRUE(nav.selection().isEmpty());
}

TEST_F(Frame, AListHeaderTellsItsAddButtonFromTheRestOfTheCardAndHasThePagesMenu)
{
    ListRow header;
    header.kind = ListRow::Kind::listHeader;
    header.id = QStringLiteral("list:7");
    header.text = QStringLiteral("Work");
    header.detail = QStringLiteral("12");
    header.first = true;
    header.last = true;
    ListRow newList;
    newList.kind = ListRow::Kind::newList;
    newList.id = QStringLiteral("new-list");
    newList.text = QStringLiteral("New List");
    newList.first = true;
    newList.last = true;
    // Replaces the fixture's rows. They stay as long as the Store's views do not change, since
    // that would rebuild the Inbox.
    view->setRows({header, newList});
    QSignalSpy triggered(view, &TaskListView::rowTriggered);
    QSignalSpy added(view, &TaskListView::addButtonTriggered);

    const QRect rect = view->visualRect(view->rows().indexOfRow(header.id));
    const Cards::ListHeaderParts parts = Cards::listHeaderParts(header, rect);
    EXPECT_FALSE(parts.count.isEmpty());
    // From left to right: name, count, add button, chevron, with no overlap, so each click below
    // has one meaning.
    EXPECT_LT(parts.name.right(), parts.count.left());
    EXPECT_LT(parts.count.right(), parts.add.left());
    EXPECT_LT(parts.add.right(), parts.chevron.left());
    // One pixel inside the corner, to show that the button's whole rectangle takes clicks.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, parts.add.topLeft() + QPoint(1, 1));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, parts.chevron.center());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, parts.name.center());
    EXPECT_EQ(added.count(), 1);
    // The clicks on the chevron and on the name; the one on the add button must not count here
    // too.
    EXPECT_EQ(triggered.count(), 2);
    EXPECT_EQ(triggered.first().first().toString(), header.id);
    EXPECT_TRUE(nav.selection().isEmpty());

    // Without a menu from the page a header has none; with one it has the page's items.
    EXPECT_EQ(view->rowMenuFor(header, nullptr), nullptr);
    view->setRowMenu([](QMenu& menu, const ListRow& row) {
        if (row.kind == ListRow::Kind::listHeader)
            menu.addAction(QStringLiteral("Rename ") + row.text);
    });
    std::unique_ptr<QMenu> menu(view->rowMenuFor(header, nullptr));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(texts(*menu), QStringList{QStringLiteral("Rename Work")});
    // The page's function adds nothing for this row, and that gives no menu at all instead of an
    // empty one.
    EXPECT_EQ(view->rowMenuFor(newList, nullptr), nullptr);

    // Return in the New List field hands its text on and leaves it there.
    QSignalSpy submitted(view, &TaskListView::newListSubmitted);
    QLineEdit* field = view->fieldOf(newList.id);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->placeholderText(), QStringLiteral("New List"));
    // A row without a field gives null, so callers have to check.
    EXPECT_EQ(view->fieldOf(header.id), nullptr);
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("Errands"));
    QTest::keyClick(field, Qt::Key_Return);
    // Stops the test if nothing was submitted, since the first signal is read next.
    ASSERT_EQ(submitted.count(), 1);
    EXPECT_EQ(submitted.first().first().toString(), QStringLiteral("Errands"));
    // Unlike the add field, this one is not cleared by the list: the text stays for the page to
    // deal with.
    EXPECT_EQ(field->text(), QStringLiteral("Errands"));
}

} // namespace

namespace {

// A list of many tasks lays out the rows nobody has seen at an estimate, one title line each, and
// measures a row when it comes into view; the list below it moves to make room.
TEST(FrameHeights, RowsOutOfViewAreMeasuredWhenTheyComeIntoView)
{
    QuietStore quiet;
    Nav nav;
    QList<TaskItem> tasks;
    for (int i = 0; i < 300; ++i)
        tasks.append(task(QStringLiteral("Task %1").arg(i)));
    // Far below the first screen, and the only title that needs more than its estimate.
    tasks[250].title = QString(QStringLiteral("A title long enough to need three lines in the column ")).repeated(6);
    TaskListView view(*quiet.store, nav);
    view.setRows(taskRows(tasks, QStringLiteral("inbox"), {}));
    view.resize(700, 500);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.viewport()->repaint();

    const QModelIndex far = view.rows().index(250);
    const ListRow& row = view.rows().row(250);
    // Measured for the viewport's width, not the view's, because a scroll bar takes some of it.
    const int exact = Cards::rowHeight(row, view.viewport()->width());
    // If the estimate were already right, the checks below would prove nothing.
    ASSERT_GT(exact, Cards::estimatedTaskHeight(row));
    EXPECT_EQ(view.visualRect(far).height(), Cards::estimatedTaskHeight(row));
    // The rows in view are measured before they are painted.
    EXPECT_EQ(view.visualRect(view.rows().index(0)).height(), Cards::rowHeight(view.rows().row(0), view.viewport()->width()));

    // The target is worked out from estimates, and the repaint then measures the rows that came
    // into view.
    view.scrollTo(far, QAbstractItemView::PositionAtCenter);
    view.viewport()->repaint();
    EXPECT_EQ(view.visualRect(far).height(), exact);
    // The next row starts where the measured one ends. Had only the height been updated, the two
    // would overlap.
    EXPECT_EQ(view.visualRect(view.rows().index(251)).top() - view.visualRect(far).top(), exact);
}

// The rows a list shows at its top are measured as it is laid out, before anything is painted:
// a row that needs more than its estimate does not leave every row to be laid out once more.
TEST(FrameHeights, TheRowsAtTheTopAreMeasuredWhenTheListIsLaidOut)
{
    QuietStore quiet;
    Nav nav;
    QList<TaskItem> tasks;
    for (int i = 0; i < 300; ++i)
        tasks.append(task(QStringLiteral("Task %1").arg(i)));
    const QString longTitle = QString(QStringLiteral("A title long enough to need three lines in the column ")).repeated(6);
    // The same title near the top and far down: at 50 or more for each row, a view 500 high shows
    // about ten, so row 1 is in view and row 250 is not.
    tasks[1].title = longTitle;
    tasks[250].title = longTitle;
    TaskListView view(*quiet.store, nav);
    view.resize(700, 500);
    view.setRows(taskRows(tasks, QStringLiteral("inbox"), {}));
    // The list is never shown here, so the layout has to be asked for; no paint event could do the
    // measuring.
    view.doItemsLayout();

    const int width = view.viewport()->width();
    const ListRow& wrapped = view.rows().row(1);
    ASSERT_GT(Cards::rowHeight(wrapped, width), Cards::estimatedTaskHeight(wrapped));
    EXPECT_EQ(view.visualRect(view.rows().index(1)).height(), Cards::rowHeight(wrapped, width));
    // QRect::bottom() is the last pixel inside, so a row of 50 that starts at 0 has its bottom at
    // 49 and the next one starts at 50.
    EXPECT_EQ(view.visualRect(view.rows().index(2)).top(), view.visualRect(view.rows().index(1)).bottom() + 1);
    // Rows below the viewport keep their estimates.
    const ListRow& far = view.rows().row(250);
    ASSERT_GT(Cards::rowHeight(far, width), Cards::estimatedTaskHeight(far));
    EXPECT_EQ(view.visualRect(view.rows().index(250)).height(), Cards::estimatedTaskHeight(far));
}

// A row other than a task that changes its height (a heading wrapping onto a second line after a
// rename, a list header gaining its tasks or losing them) moves the rows below it: no gap or
// overlap is left under it, also when rows come in under it at the same time.
TEST(FrameHeights, ARowThatChangesItsHeightMovesTheRowsBelow)
{
    ListRow alone;
    alone.kind = ListRow::Kind::listHeader;
    alone.id = QStringLiteral("list:7");
    alone.text = QStringLiteral("Work");
    alone.first = true;
    alone.last = true;
    // The same header with the same id, but no longer the last row of its card, which changes its
    // height.
    ListRow withTasks = alone;
    withTasks.last = false;
    ListRow newList;
    newList.kind = ListRow::Kind::newList;
    newList.id = QStringLiteral("new-list");
    newList.text = QStringLiteral("New List");
    newList.first = true;
    newList.last = true;
    // The tasks continue the header's card instead of starting their own.
    const QList<ListRow> tasks = taskRows({task("a"), task("b")}, QStringLiteral("list:7"), {.afterHeader = true});
    const ListRow heading = headingRow(QStringLiteral("Work"), std::nullopt);
    const ListRow wrapped = headingRow(QString(QStringLiteral("A list name long enough to wrap ")).repeated(3), std::nullopt);
    // In every case row 0 keeps its place and changes its height, so one check on row 1 serves
    // them all.
    const struct {
        const char* name;
        QList<ListRow> before;
        QList<ListRow> after;
    } cases[] = {
        {"a heading wraps", QList<ListRow>{heading} + tasks, QList<ListRow>{wrapped} + tasks},
        {"a header becomes its card's last row", QList<ListRow>{withTasks} + tasks, QList<ListRow>{alone} + tasks},
        {"a header stops being its card's last row", QList<ListRow>{alone} + tasks, QList<ListRow>{withTasks} + tasks},
        // A collapsed list expanded, on a page with a field: the rows come in under the header.
        {"a header gains its tasks", {alone, newList}, QList<ListRow>{withTasks} + tasks + QList<ListRow>{newList}},
    };
    for (const auto& c : cases) {
        // Each case gets a new view, so no height measured in the case before can help or spoil
        // it.
        QuietStore quiet;
        Nav nav;
        TaskListView view(*quiet.store, nav);
        view.setRows(c.before);
        view.resize(500, 500);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        // The old rows have to be measured and painted first, or there would be no earlier height
        // to replace.
        view.viewport()->repaint();
        const int height = view.visualRect(view.rows().index(0)).height();

        view.setRows(c.after);
        view.viewport()->repaint();
        const QRect changed = view.visualRect(view.rows().index(0));
        // Makes sure the case really changes the height; without that, the position of row 1 would
        // say nothing.
        ASSERT_NE(changed.height(), height) << c.name;
        EXPECT_EQ(view.visualRect(view.rows().index(1)).top(), changed.bottom() + 1) << c.name;
    }
}

} // namespace
