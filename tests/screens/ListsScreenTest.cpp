/*
 * Tests the page of all lists at three levels. First, plain functions are checked for the rows,
 * totals, drops and new-task target they compute from lists, cached views and the collapse set.
 * Then ListsPage drives a real page in a window by clicks, keys and menu actions, with a fake
 * transport as the server. Last, a painted page is saved and a few of its pixels are checked. The
 * collapse set lives in UserDefaults, which outlasts a page and a test, so the tests set it before
 * they show a page and clear it afterwards.
 */
#include "screens/ListsScreen.h"

#include "support/RunTask.h"
#include "support/StoreFixture.h"
#include "support/TaskTestSupport.h"

#include "api/RecordsJson.h"
#include "platform/UserDefaults.h"
#include "screens/CollapsedLists.h"
#include "ui/FocusedValues.h"
#include "ui/Nav.h"
#include "ui/Style.h"
#include "ui/TaskCards.h"
#include "ui/TaskListView.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QJsonObject>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Each row in a few characters: "v" an expanded header, ">" a collapsed one, "_" a row that closes
// its card, "^" one that opens it (task rows only).
QStringList describe(const QList<ListRow>& rows)
{
    QStringList lines;
    for (const ListRow& row : rows) {
        QString line;
        switch (row.kind) {
        case ListRow::Kind::heading:
            // A missing detail is written as "-", which keeps it apart from a detail that is a
            // single blank, as the heading has when there is no state.
            line = QStringLiteral("heading:") + row.text + u'|' + row.detail.value_or(QStringLiteral("-"));
            break;
        case ListRow::Kind::listHeader:
            line = QStringLiteral("list:") + row.text + (row.detail ? QStringLiteral(" (") + *row.detail + u')' : QString())
                + (row.collapsed ? QStringLiteral(" >") : QStringLiteral(" v"));
            break;
        case ListRow::Kind::addField:
            line = QStringLiteral("add:") + row.text;
            break;
        case ListRow::Kind::task:
            line = QStringLiteral("task:") + row.task->title + (row.first ? QStringLiteral(" ^") : QString());
            break;
        case ListRow::Kind::cardText:
            line = QStringLiteral("card:") + row.text;
            break;
        case ListRow::Kind::newList:
            line = QStringLiteral("newList:") + row.text;
            break;
        // The page is not expected to have rows of other kinds. One that turned up would show as
        // "other:" and break the comparison.
        default:
            line = QStringLiteral("other:") + row.text;
            break;
        }
        // The New List row is left out of the marking, so the expected lines never say whether it
        // closes a card.
        if (row.last && row.kind != ListRow::Kind::newList)
            line += QStringLiteral(" _");
        lines.append(line);
    }
    return lines;
}

// A missing button is recorded as a failure that names the text looked for, and null is returned.
QAbstractButton* buttonLabelled(QWidget& dialog, const QString& text)
{
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
        if (button->text() == text)
            return button;
    }
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

State stateWith(QList<TaskList> lists)
{
    State state;
    state.rev = 1;
    state.now = QDateTime(QDate(2024, 5, 2), QTime(9, 0), Qt::UTC);
    state.today = QStringLiteral("2024-05-02");
    state.tz = QStringLiteral("UTC");
    state.lists = std::move(lists);
    return state;
}

// The last two numbers are the server's open and done counts. They differ on purpose from the
// views the tests set: Work counts 5 open here, but its view in the row tests holds 2, so the text
// of a header shows which source was used.
const TaskList work{7, QStringLiteral("Work"), 5, 0};
const TaskList home{8, QStringLiteral("Home"), 2, 3};
const TaskList empty{9, QStringLiteral("Empty"), 0, 0};

// ---- The rows for each state ----

struct RowsCase {
    const char* name;
    // When false, the store gets no state, so the page knows of no lists even though their views
    // are set.
    bool withState;
    QSet<QString> loaded;
    // May hold ids that belong to no list, such as 42 in one case. They change nothing in the
    // rows.
    QSet<qint64> collapsed;
    std::optional<qint64> adding;
    QStringList rows;
};

class ListsRows : public ::testing::TestWithParam<RowsCase> {};

TEST_P(ListsRows, FollowTheLoadTheCollapseStateAndTheAddField)
{
    const RowsCase& c = GetParam();
    QuietStore quiet;
    if (c.withState)
        quiet.store->setState(stateWith({work, home, empty}));
    // The views are filled in every case, and only the loaded set varies. Work's view includes the
    // done task "Sent", which gets a row but is not counted: three rows under a header that says
    // 2.
    quiet.store->setViews({{QStringLiteral("inbox"), {task("Inbox one"), task("Inbox two")}},
                           {QStringLiteral("list:7"), {task("Report", false, 7), task("Slides", false, 7), task("Sent", true, 7)}},
                           {QStringLiteral("list:8"), {task("Milk", false, 8)}},
                           {QStringLiteral("list:9"), {}}});
    quiet.store->setLoaded(c.loaded);
    EXPECT_EQ(describe(listsPageRows(*quiet.store, c.collapsed, c.adding)), c.rows);
}

const QSet<QString> allLoaded{QStringLiteral("lists"), QStringLiteral("inbox"), QStringLiteral("list:7"),
                              QStringLiteral("list:8"), QStringLiteral("list:9")};

// The heading adds up the counts of the headers: 5 + 2 + 0 = 7 before the load, 2 + 1 + 0 = 3
// after it. An add field takes the place of "No tasks" in an empty list and comes before the tasks
// in a full one. A collapsed list shows neither its tasks nor the field, even when it is the one
// being added to.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListsRows,
    ::testing::Values(
        RowsCase{"NoState", false, allLoaded, {}, std::nullopt, {"heading:Lists| ", "newList:New List"}},
        // Before the load: the server's counts, and an empty list is its header alone.
        RowsCase{"NotLoaded", true, {}, {}, std::nullopt,
                 {"heading:Lists|7 tasks", "list:Work (5) v", "task:Report", "task:Slides", "task:Sent _",
                  "list:Home (2) v", "task:Milk _", "list:Empty v _", "newList:New List"}},
        // Loaded: the counts of the cached views, and "No tasks" under an empty list.
        RowsCase{"Loaded", true, allLoaded, {}, std::nullopt,
                 {"heading:Lists|3 tasks", "list:Work (2) v", "task:Report", "task:Slides", "task:Sent _",
                  "list:Home (1) v", "task:Milk _", "list:Empty v", "card:No tasks _", "newList:New List"}},
        RowsCase{"Collapsed", true, allLoaded, {7, 9, 42}, std::nullopt,
                 {"heading:Lists|3 tasks", "list:Work (2) > _", "list:Home (1) v", "task:Milk _", "list:Empty > _",
                  "newList:New List"}},
        RowsCase{"AddingWithTasks", true, allLoaded, {}, 8,
                 {"heading:Lists|3 tasks", "list:Work (2) v", "task:Report", "task:Slides", "task:Sent _",
                  "list:Home (1) v", "add:Add to Home", "task:Milk _", "list:Empty v", "card:No tasks _",
                  "newList:New List"}},
        RowsCase{"AddingToAnEmptyList", true, allLoaded, {}, 9,
                 {"heading:Lists|3 tasks", "list:Work (2) v", "task:Report", "task:Slides", "task:Sent _",
                  "list:Home (1) v", "task:Milk _", "list:Empty v", "add:Add to Empty _", "newList:New List"}},
        RowsCase{"AddingToACollapsedList", true, allLoaded, {8}, 8,
                 {"heading:Lists|3 tasks", "list:Work (2) v", "task:Report", "task:Slides", "task:Sent _",
                  "list:Home (1) > _", "list:Empty v", "card:No tasks _", "newList:New List"}},
        RowsCase{"AddingBeforeTheLoad", true, {}, {}, 9,
                 {"heading:Lists|7 tasks", "list:Work (5) v", "task:Report", "task:Slides", "task:Sent _",
                  "list:Home (2) v", "task:Milk _", "list:Empty v", "add:Add to Empty _", "newList:New List"}}),
    [](const ::testing::TestParamInfo<RowsCase>& info) { return info.param.name; });

TEST(ListsRows, CountTextsAndTheTotalLeaveTheInboxOut)
{
    QuietStore quiet;
    Store& store = *quiet.store;
    store.setViews({{QStringLiteral("inbox"), {task("a"), task("b")}}, {QStringLiteral("list:7"), {task("c", false, 7)}}});
    store.setLoaded({QStringLiteral("inbox"), QStringLiteral("list:7")});
    // The server says 9 open tasks, but the view of list 7 is loaded and holds one, so the total
    // is 1. The two inbox tasks are loaded as well and still do not count.
    store.setState(stateWith({TaskList{7, QStringLiteral("Work"), 9, 0}}));
    EXPECT_EQ(listsTotalOpen(store), 1);
    EXPECT_EQ(describe(listsPageRows(store, {}, std::nullopt)).first(), QStringLiteral("heading:Lists|1 task"));
    // Each list picks its own source: Work gives 1 from its loaded view and Home, which is not
    // loaded, gives the server's 1. The total is 2.
    store.setState(stateWith({TaskList{7, QStringLiteral("Work"), 9, 0}, TaskList{8, QStringLiteral("Home"), 1, 0}}));
    EXPECT_EQ(listsTotalOpen(store), 2);
    EXPECT_EQ(describe(listsPageRows(store, {}, std::nullopt)).first(), QStringLiteral("heading:Lists|2 tasks"));
    // The views are still cached, but without lists in the state none of them is counted.
    store.setState(stateWith({}));
    EXPECT_EQ(listsTotalOpen(store), 0);
}

TEST(ListsRows, ATaskDragsOnlyWithinItsOwnList)
{
    QuietStore quiet;
    quiet.store->setState(stateWith({work, home}));
    quiet.store->setViews({{QStringLiteral("list:7"), {task("r", false, 7), task("s", false, 7)}},
                           {QStringLiteral("list:8"), {task("m", false, 8), task("n", false, 8)}}});
    const QList<ListRow> rows = listsPageRows(*quiet.store, {}, std::nullopt);
    // 0 heading, 1 Work, 2 r, 3 s, 4 Home, 5 m, 6 n, 7 New List.
    EXPECT_EQ(mapDrop(rows, {6}, 5), (TaskDrop{QStringLiteral("list:8"), {1}, 0}));
    // The drop row names the gap before it. Gap 4 lies just above the Home header and so counts as
    // the end of Work: the task at offset 0 goes to offset 2 of its own list.
    EXPECT_EQ(mapDrop(rows, {2}, 4), (TaskDrop{QStringLiteral("list:7"), {0}, 2}));
    // Gap 6 is between two tasks of Home, so a task from Work has no valid drop there.
    EXPECT_EQ(mapDrop(rows, {2}, 6), std::nullopt);
    EXPECT_EQ(mapDrop(rows, {5}, 3), std::nullopt);
    // A selection that spans two lists is refused as a whole, although one of its tasks could have
    // moved.
    EXPECT_EQ(mapDrop(rows, {3, 5}, 2), std::nullopt);
}

TEST(ListsToolbar, CollapseAllUntilEveryListIsCollapsed)
{
    const QList<TaskList> lists{TaskList{1, QStringLiteral("A"), 0, 0}, TaskList{2, QStringLiteral("B"), 0, 0}};
    EXPECT_FALSE(allListsCollapsed(lists, {1}));
    // The extra id 5 belongs to no list and does no harm. What matters is that each list is in the
    // set, not that the two are equal.
    EXPECT_TRUE(allListsCollapsed(lists, {1, 2, 5}));
    // No lists does not count as all collapsed, although nothing is left expanded.
    EXPECT_FALSE(allListsCollapsed({}, {1}));
    EXPECT_EQ(collapseAllButton(false), (CollapseAllButton{QStringLiteral("Collapse All"),
                                                           QStringLiteral("rectangle.compress.vertical"),
                                                           QStringLiteral("Collapse all lists")}));
    EXPECT_EQ(collapseAllButton(true), (CollapseAllButton{QStringLiteral("Expand All"),
                                                          QStringLiteral("rectangle.expand.vertical"),
                                                          QStringLiteral("Expand all lists")}));
}

struct NewTaskCase {
    const char* name;
    QList<TaskList> lists;
    QSet<qint64> collapsed;
    std::optional<qint64> list;
};

class NewTask : public ::testing::TestWithParam<NewTaskCase> {};

TEST_P(NewTask, GoesToTheFirstExpandedListElseTheFirstElseNewList)
{
    EXPECT_EQ(newTaskList(GetParam().lists, GetParam().collapsed), GetParam().list);
}

// With 7 collapsed the first expanded list is 8. With both collapsed the choice falls back to the
// first, 7, and the caller has to expand it. Without lists there is no target, whatever the
// collapse set says.
INSTANTIATE_TEST_SUITE_P(Cases, NewTask,
                         ::testing::Values(NewTaskCase{"FirstExpanded", {work, home, empty}, {7}, 8},
                                           NewTaskCase{"AllExpanded", {work, home}, {}, 7},
                                           NewTaskCase{"AllCollapsed", {work, home}, {7, 8}, 7},
                                           NewTaskCase{"NoLists", {}, {7}, std::nullopt}),
                         [](const ::testing::TestParamInfo<NewTaskCase>& info) { return info.param.name; });

// ---- The page ----

// The page in a main window over a signed-in store whose server the fake plays: view loads fail
// (the views stay as the test set them), and list commands answer the state the test gives.
class ListsPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The defaults are shared by the whole process, so the set is cleared before a page can
        // read it.
        UserDefaults::standard().setValue(UserDefaults::collapsedLists, QString());
        fixture.signIn(QStringLiteral("token"), 1);
        fixture.transport().on(QStringLiteral("GET"), QStringLiteral("/tasks"), FakeTransport::Answer::detail(503, "down"));
        fixture.transport().on(QStringLiteral("PATCH"), QStringLiteral("/me"), FakeTransport::Answer::ok(meJson(1)));
        // Status 304 means not modified, so a refresh keeps the state set below.
        fixture.transport().on(QStringLiteral("GET"), QStringLiteral("/state"), FakeTransport::Answer::status(304));
        store().setState(stateWith({work, home, empty}));
        // These views are marked as loaded below, so headers show their counts and not the
        // server's: Work has 1, Home 2, and Empty shows "No tasks".
        store().setViews({{QStringLiteral("list:7"), {task("Report", false, 7)}},
                          {QStringLiteral("list:8"), {task("Milk", false, 8), task("Eggs", false, 8)}},
                          {QStringLiteral("list:9"), {}}});
        store().setLoaded({QStringLiteral("list:7"), QStringLiteral("list:8"), QStringLiteral("list:9")});
        window.setObjectName(QStringLiteral("main"));
        values = new FocusedValues(&window);
        window.resize(900, 800);
    }

    void TearDown() override
    {
        window.close();
        // takeCentralWidget gives up ownership, so the page has to be deleted by hand. Doing it
        // here lets the events that are still queued run while the store and nav exist.
        delete window.takeCentralWidget();
        settle();
        // Cleared after the page is gone, so nothing the page does on its way out can put a value
        // back.
        UserDefaults::standard().setValue(UserDefaults::collapsedLists, QString());
    }

    // Handling one event may queue another, so several rounds are run. This does not wait for time
    // to pass: tests that need a certain answer use runUntil with a condition.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // Replaces the page with a new one, as leaving and coming back would. The old page is deleted
    // first, so pointers to it or its fields must not be used after this call. On the first call
    // there is no page, and deleting null does nothing.
    ListsScreen* show()
    {
        delete window.takeCentralWidget();
        auto* page = new ListsScreen(store(), nav);
        window.setCentralWidget(page);
        window.show();
        window.activateWindow();
        // Keyboard focus belongs to the active window, and many tests ask which widget has it.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        settle();  // the list lays its rows out
        return page;
    }

    Store& store() { return fixture.store(); }
    static QStringList rowsOf(ListsScreen* page) { return describe(page->list()->rows().rows()); }
    // The "?" fallback tells a missing entry from one that holds empty text, which is what an
    // empty collapse set is stored as.
    static QString stored() { return UserDefaults::standard().stringValue(UserDefaults::collapsedLists, QStringLiteral("?")); }

    // Looks the row up by its id "list:" plus the number, so it works wherever the header stands.
    // The result refers to the row itself, so tests read it at once and call again after a change.
    static const ListRow& header(ListsScreen* page, qint64 id)
    {
        const TaskRowModel& rows = page->list()->rows();
        return *rows.rowAt(rows.indexOfRow(QStringLiteral("list:") + QString::number(id)));
    }

    static void clickHeader(ListsScreen* page, qint64 id, bool onAdd = false)
    {
        const QModelIndex index = page->list()->rows().indexOfRow(QStringLiteral("list:") + QString::number(id));
        const QRect rect = page->list()->visualRect(index);
        // The same helper that divides a header into parts supplies the point to click, so the
        // test needs no pixel positions of its own. The name part collapses or expands the list,
        // and the add part opens or closes its field.
        const Cards::ListHeaderParts parts = Cards::listHeaderParts(header(page, id), rect);
        page->list()->scrollTo(index);
        QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {},
                          onAdd ? parts.add.center() : parts.name.center());
    }

    // Null when the list has no add field on show, which tests use to prove that it was closed or
    // hidden.
    static QLineEdit* addField(ListsScreen* page, qint64 id)
    {
        return page->list()->fieldOf(QStringLiteral("add:list:") + QString::number(id));
    }

    // Builds the header's menu without opening it and triggers the item with exactly this text, so
    // a clear item has to be named with its count, as in "Clear Done (3)". The menu is owned here
    // and deleted on return. A missing item fails the test but ends only this function.
    static void trigger(ListsScreen* page, qint64 id, const QString& text)
    {
        std::unique_ptr<QMenu> menu(page->list()->rowMenuFor(header(page, id), nullptr));
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions()) {
            if (action->text() == text) {
                action->trigger();
                return;
            }
        }
        FAIL() << "no item " << text.toStdString();
    }

    // The path is matched by its start, so "/lists/8" also takes in "/lists/8/done". The method
    // keeps the two apart in these tests.
    QList<FakeTransport::Request> sent(const QString& method, const QString& prefix)
    {
        QList<FakeTransport::Request> found;
        for (const FakeTransport::Request& request : fixture.transport().requests()) {
            if (request.method == method && request.path().startsWith(prefix))
                found.append(request);
        }
        return found;
    }

    void answerLists(const QString& method, const QString& path, const State& state)
    {
        fixture.transport().on(method, path, FakeTransport::Answer::ok(json::encode(state)));
    }

    // Members are destroyed in reverse order, so the window goes before nav and the store, which a
    // page in it uses.
    StoreFixture fixture;
    Nav nav;
    QMainWindow window;
    FocusedValues* values = nullptr;
};

TEST_F(ListsPage, ClickingAHeaderCollapsesAndExpandsItAndANewPageShowsTheSame)
{
    ListsScreen* page = show();
    // The page on show counts as one user of the "lists" view.
    EXPECT_EQ(store().active().value(QStringLiteral("lists")), 1);
    clickHeader(page, 8);
    EXPECT_EQ(stored(), QStringLiteral("8"));
    // Row 3 is Home because only the heading, Work and its single task stand above it. Milk and
    // Eggs are gone, so Empty follows directly.
    EXPECT_EQ(rowsOf(page).mid(3, 2), (QStringList{QStringLiteral("list:Home (2) > _"), QStringLiteral("list:Empty v")}));
    // A second click straight after the first is a click of its own.
    clickHeader(page, 8);
    EXPECT_EQ(stored(), QString());
    clickHeader(page, 8);
    EXPECT_EQ(stored(), QStringLiteral("8"));

    // The first page is deleted here, so the new one can know that Home is collapsed only from the
    // stored text.
    page = show();
    EXPECT_TRUE(header(page, 8).collapsed);
    EXPECT_FALSE(header(page, 7).collapsed);
    clickHeader(page, 8);
    EXPECT_EQ(stored(), QString());
    EXPECT_FALSE(header(page, 8).collapsed);
}

TEST_F(ListsPage, TheFirstWriteDropsWhatCouldNotBeRead)
{
    store().setState(stateWith({TaskList{3, QStringLiteral("Three"), 0, 0}, TaskList{7, QStringLiteral("Seven"), 0, 0}}));
    UserDefaults::standard().setValue(UserDefaults::collapsedLists, QStringLiteral("3,,x, 5,+7,-2,3"));
    ListsScreen* page = show();
    EXPECT_TRUE(header(page, 3).collapsed);
    EXPECT_TRUE(header(page, 7).collapsed);
    clickHeader(page, 3);
    // Of the old text 3, 7 and -2 were readable, and the click took out 3. The id -2 belongs to no
    // list but is kept, while "x" and " 5" are lost when the set is written back.
    EXPECT_EQ(stored(), QStringLiteral("-2,7"));
}

TEST_F(ListsPage, CollapseAllStoresEveryListAscendingAndExpandAllStoresNone)
{
    // The lists stand in the order 12, 4, 9, so the ascending text expected below cannot come from
    // their order on the page.
    store().setState(stateWith({TaskList{12, QStringLiteral("A"), 0, 0}, TaskList{4, QStringLiteral("B"), 0, 0},
                                TaskList{9, QStringLiteral("C"), 0, 0}}));
    // Only list 4 of the three is collapsed, so the button still offers to collapse. The 77
    // belongs to no list and disappears once Collapse All writes the ids of the present lists.
    UserDefaults::standard().setValue(UserDefaults::collapsedLists, QStringLiteral("4,77"));
    ListsScreen* page = show();
    QAction* button = page->collapseAllAction();
    EXPECT_TRUE(page->actions().contains(button));
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->text(), QStringLiteral("Collapse All"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Collapse all lists"));
    button->trigger();
    EXPECT_EQ(stored(), QStringLiteral("4,9,12"));
    EXPECT_EQ(button->text(), QStringLiteral("Expand All"));
    button->trigger();
    EXPECT_EQ(stored(), QString());
    EXPECT_EQ(button->text(), QStringLiteral("Collapse All"));

    // Without lists there is nothing to collapse, so the action is hidden.
    store().setState(stateWith({}));
    EXPECT_FALSE(button->isVisible());
}

TEST_F(ListsPage, TheAddButtonOpensClosesAndMovesTheOneAddField)
{
    fixture.transport().enqueue(FakeTransport::Answer::ok(QByteArrayLiteral("{}")));  // the new task's PUT
    ListsScreen* page = show();
    clickHeader(page, 8, true);
    EXPECT_EQ(page->addingListID(), 8);
    QLineEdit* field = addField(page, 8);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Add to Home"));
    EXPECT_EQ(QApplication::focusWidget(), field);
    QTest::keyClicks(field, QStringLiteral("Bread"));
    QTest::keyClick(field, Qt::Key_Return);
    // Read straight after the key press without waiting for the server, so the new task has to be
    // in the cached view at once, in first place.
    EXPECT_EQ(store().views().value(QStringLiteral("list:8")).first().title, QStringLiteral("Bread"));
    EXPECT_EQ(QApplication::focusWidget(), field);  // adding leaves it open

    // There is one add field for the page. Opening it under Work closes the one under Home, and a
    // second click on the same button closes it altogether.
    clickHeader(page, 7, true);
    EXPECT_EQ(page->addingListID(), 7);
    EXPECT_EQ(addField(page, 8), nullptr);
    ASSERT_NE(addField(page, 7), nullptr);
    clickHeader(page, 7, true);
    EXPECT_EQ(page->addingListID(), std::nullopt);
    EXPECT_EQ(addField(page, 7), nullptr);
    EXPECT_TRUE(page->list()->hasFocus());  // the caret goes back to the list, not nowhere
    // Clicks on the add button must not count as clicks on the header, so nothing was collapsed.
    EXPECT_EQ(stored(), QString());
}

TEST_F(ListsPage, CollapsingByTheHeaderClosesTheAddFieldButCollapseAllOnlyHidesIt)
{
    ListsScreen* page = show();
    page->startAdding(9);
    page->collapseAllAction()->trigger();
    // The page remembers the list being added to while its rows are hidden. Expanding it again
    // brings the field back with the focus.
    EXPECT_EQ(page->addingListID(), 9);
    EXPECT_EQ(addField(page, 9), nullptr);
    page->collapseAllAction()->trigger();  // Expand All
    ASSERT_NE(addField(page, 9), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), addField(page, 9));
    EXPECT_EQ(rowsOf(page).mid(6), (QStringList{QStringLiteral("list:Empty v"), QStringLiteral("add:Add to Empty _"),
                                                QStringLiteral("newList:New List")}));

    // A click on the header forgets the add field for good. After the next click expands the list
    // again, "No tasks" stands where the field was.
    clickHeader(page, 9);
    EXPECT_EQ(page->addingListID(), std::nullopt);
    clickHeader(page, 9);
    EXPECT_EQ(addField(page, 9), nullptr);
    EXPECT_EQ(rowsOf(page).mid(6, 2), (QStringList{QStringLiteral("list:Empty v"), QStringLiteral("card:No tasks _")}));
}

TEST_F(ListsPage, NewTaskOpensAnExpandedListsFieldOrExpandsTheFirstOrFocusesNewList)
{
    UserDefaults::standard().setValue(UserDefaults::collapsedLists, QStringLiteral("7"));
    ListsScreen* page = show();
    // The page offers its new-task command through the window's focused values while it is shown,
    // and withdraws it when hidden.
    ASSERT_TRUE(values->addTask());
    values->addTask()->run();
    EXPECT_EQ(page->addingListID(), 8);
    EXPECT_EQ(QApplication::focusWidget(), addField(page, 8));

    // The text is changed under a page that is already open, so the command has to work from what
    // is stored now. All three lists are collapsed, so the first is expanded and "8,9" remains.
    UserDefaults::standard().setValue(UserDefaults::collapsedLists, QStringLiteral("7,8,9"));
    values->addTask()->run();
    EXPECT_EQ(page->addingListID(), 7);
    EXPECT_EQ(stored(), QStringLiteral("8,9"));
    EXPECT_EQ(QApplication::focusWidget(), addField(page, 7));

    store().setState(stateWith({}));
    // With no list to add to, the command puts the caret in the New List field instead.
    values->addTask()->run();
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->placeholderText(), QStringLiteral("New List"));
    page->hide();
    EXPECT_FALSE(values->addTask());
}

TEST_F(ListsPage, TheNewListFieldKeepsBlanksUnsentAndClearsOnceTheListIsMade)
{
    State made = stateWith({work, home, empty, TaskList{10, QStringLiteral("Errands"), 0, 0}});
    // Higher than the revision 1 of the state already in the store, so the answer counts as newer.
    made.rev = 2;
    answerLists(QStringLiteral("POST"), QStringLiteral("/lists"), made);
    ListsScreen* page = show();
    QLineEdit* field = page->list()->fieldOf(QStringLiteral("new-list"));
    ASSERT_NE(field, nullptr);
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("   "));
    QTest::keyClick(field, Qt::Key_Return);
    // Gives a request that should not be sent the chance to show up before the check.
    settle();
    EXPECT_TRUE(sent(QStringLiteral("POST"), QStringLiteral("/lists")).isEmpty());
    EXPECT_EQ(field->text(), QStringLiteral("   "));

    field->setText(QStringLiteral(" Errands "));
    QTest::keyClick(field, Qt::Key_Return);
    // The field is cleared by the answer and not by the key press, so the test has to wait for it.
    runUntil([&] { return field->text().isEmpty(); });
    ASSERT_EQ(sent(QStringLiteral("POST"), QStringLiteral("/lists")).size(), 1);
    EXPECT_EQ(sent(QStringLiteral("POST"), QStringLiteral("/lists")).first().json().toObject().value("name").toString(),
              QStringLiteral("Errands"));
    // The last row is New List, so the new list is the one before it. Its view is not loaded, so
    // its header stands alone and closes its own card.
    EXPECT_EQ(rowsOf(page).at(rowsOf(page).size() - 2), QStringLiteral("list:Errands v _"));
}

TEST_F(ListsPage, RenameSendsTheNameAsItStoodWhenRenameWasPressed)
{
    ListsScreen* page = show();
    trigger(page, 8, QStringLiteral("Rename"));
    ASSERT_TRUE(page->renaming());
    EXPECT_EQ(page->renaming()->id, 8);
    auto* dialog = page->findChild<QDialog*>(QStringLiteral("renameListDialog"));
    ASSERT_NE(dialog, nullptr);
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("renameListName"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QStringLiteral("Home"));
    // Dismissing the dialog ends the rename and sends nothing.
    dialog->reject();
    settle();
    EXPECT_FALSE(page->renaming());
    EXPECT_TRUE(sent(QStringLiteral("PATCH"), QStringLiteral("/lists")).isEmpty());

    // A change waits to be sent: the rename's own flush sends it first, and the test holds its
    // answer. The change is made and the rename pressed within one turn of the event loop, before
    // the refresh that the change starts.
    answerLists(QStringLiteral("PATCH"), QStringLiteral("/lists/8"), stateWith({work, home, empty}));
    // The held answer keeps the change to the task in flight, and the rename has to wait behind
    // it.
    fixture.transport().on(QStringLiteral("PATCH"), QStringLiteral("/tasks/") + taskId("Milk").toString(QUuid::WithoutBraces),
                           FakeTransport::Answer::ok(QByteArrayLiteral("{}")).held());
    store().update(task("Milk", false, 8), {{QStringLiteral("title"), QStringLiteral("Oat milk")}},
                   [](TaskItem& item) { item.title = QStringLiteral("Oat milk"); });
    trigger(page, 8, QStringLiteral("Rename"));
    dialog = page->findChild<QDialog*>(QStringLiteral("renameListDialog"));
    ASSERT_NE(dialog, nullptr);
    // An empty name is a value like any other here. It differs from both "Home" and "Later", so
    // the request shows which text was sent.
    dialog->findChild<QLineEdit*>(QStringLiteral("renameListName"))->clear();
    buttonLabelled(*dialog, QStringLiteral("Rename"))->click();
    // The page stops renaming at the press, although the request has not gone out yet.
    EXPECT_FALSE(page->renaming());
    runUntil([&] { return !fixture.transport().held().isEmpty(); });
    // A second alert opened while the first rename waits cannot change what that one sends.
    trigger(page, 8, QStringLiteral("Rename"));
    dialog = page->findChild<QDialog*>(QStringLiteral("renameListDialog"));
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QLineEdit*>(QStringLiteral("renameListName"))->setText(QStringLiteral("Later"));
    dialog->reject();

    fixture.transport().releaseAll();
    runUntil([&] { return !sent(QStringLiteral("PATCH"), QStringLiteral("/lists/8")).isEmpty(); });
    settle();
    const QList<FakeTransport::Request> renames = sent(QStringLiteral("PATCH"), QStringLiteral("/lists/8"));
    ASSERT_EQ(renames.size(), 1);
    // One request with the empty name from the first dialog: the text typed into the second one
    // did not reach it.
    EXPECT_EQ(renames.first().json().toObject(), (QJsonObject{{QStringLiteral("name"), QString()}}));
}

TEST_F(ListsPage, DeleteLeavesTheCollapseStateAndClosesTheAddFieldEvenWhenItFails)
{
    fixture.transport().on(QStringLiteral("DELETE"), QStringLiteral("/lists/9"), FakeTransport::Answer::detail(500, "broken"));
    UserDefaults::standard().setValue(UserDefaults::collapsedLists, QStringLiteral("7,9"));
    ListsScreen* page = show();
    page->startAdding(9);
    // Opening the add field expanded list 9 and so took it out of the set. The next line puts it
    // back, so that the delete has both an add field and a collapsed id to clear.
    EXPECT_EQ(stored(), QStringLiteral("7"));
    UserDefaults::standard().setValue(UserDefaults::collapsedLists, QStringLiteral("7,9"));

    trigger(page, 9, QStringLiteral("Delete"));
    ASSERT_TRUE(page->deleting());
    auto* box = page->findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Delete Empty?"));
    EXPECT_EQ(box->informativeText(), QStringLiteral("To keep its tasks, move them to the Inbox first."));
    buttonLabelled(*box, QStringLiteral("Delete"))->click();
    // Checked before any answer arrives: the press itself takes 9 out of the set and closes the
    // field, and the failure below does not restore them.
    EXPECT_EQ(stored(), QStringLiteral("7"));
    EXPECT_EQ(page->addingListID(), std::nullopt);
    runUntil([&] { return store().toast().has_value(); });
    EXPECT_EQ(store().toast()->text, QStringLiteral("Broken."));
    EXPECT_EQ(sent(QStringLiteral("DELETE"), QStringLiteral("/lists/9")).size(), 1);
    settle();
    EXPECT_FALSE(page->deleting());
    // The list is still there because the server refused, and it is now expanded. Work is
    // collapsed, so Empty is row 5.
    EXPECT_EQ(rowsOf(page).mid(5, 2), (QStringList{QStringLiteral("list:Empty v"), QStringLiteral("card:No tasks _")}));
}

TEST_F(ListsPage, ClearDoneAsksWithTheServersCountAndTheOtherCommandsSendAtOnce)
{
    // One answer serves all three commands and keeps the lists in their old order. Home is
    // therefore still the second list when it is moved down after being moved up.
    State answered = stateWith({work, home, empty});
    answered.rev = 2;
    answerLists(QStringLiteral("DELETE"), QStringLiteral("/lists/8/done"), answered);
    answerLists(QStringLiteral("POST"), QStringLiteral("/lists/7/move-to-inbox"), answered);
    answerLists(QStringLiteral("PATCH"), QStringLiteral("/lists/8"), answered);
    ListsScreen* page = show();

    // The 3 is the server's done count. Home's cached view holds no done task at all.
    trigger(page, 8, QStringLiteral("Clear Done (3)"));
    auto* box = page->findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Clear 3 done tasks in Home?"));
    EXPECT_EQ(page->clearingDone()->id, 8);
    buttonLabelled(*box, QStringLiteral("Clear Done"))->click();
    runUntil([&] { return !sent(QStringLiteral("DELETE"), QStringLiteral("/lists/8/done")).isEmpty(); });

    // Lets the closed question box go away, so that the search for a box below proves that moving
    // to the inbox opened none.
    settle();
    EXPECT_FALSE(page->clearingDone());

    // Without a question.
    trigger(page, 7, QStringLiteral("Move All to Inbox"));
    EXPECT_EQ(page->findChild<QMessageBox*>(), nullptr);
    runUntil([&] { return !sent(QStringLiteral("POST"), QStringLiteral("/lists/7/move-to-inbox")).isEmpty(); });

    // The second of three lists: up goes before the first, down after the third.
    trigger(page, 8, QStringLiteral("Move Up"));
    runUntil([&] { return sent(QStringLiteral("PATCH"), QStringLiteral("/lists/8")).size() == 1; });
    trigger(page, 8, QStringLiteral("Move Down"));
    runUntil([&] { return sent(QStringLiteral("PATCH"), QStringLiteral("/lists/8")).size() == 2; });
    const QList<FakeTransport::Request> moves = sent(QStringLiteral("PATCH"), QStringLiteral("/lists/8"));
    // A null "after" puts the list first. Moving down names the list it should follow, here 9.
    EXPECT_EQ(moves[0].json().toObject(), (QJsonObject{{QStringLiteral("after"), QJsonValue::Null}}));
    EXPECT_EQ(moves[1].json().toObject(), (QJsonObject{{QStringLiteral("after"), 9}}));
    settle();
}

} // namespace

namespace {

// The page in light and dark, one list collapsed and another's add field open, saved beside the
// test binary ("screenshots/lists-page-light.png", "screenshots/lists-page-dark.png").
class ListsScreenshot : public ::testing::TestWithParam<bool> {};

TEST_P(ListsScreenshot, PaintsHeadersCardsAndTheNewListCard)
{
    const bool dark = GetParam();
    // Set before the page is made, so that Home is collapsed from the start.
    UserDefaults::standard().setValue(UserDefaults::collapsedLists, QStringLiteral("8"));
    QuietStore quiet;
    Store& store = *quiet.store;
    store.setState(stateWith({TaskList{7, QStringLiteral("Work"), 3, 1}, TaskList{8, QStringLiteral("Home"), 4, 2},
                              TaskList{9, QStringLiteral("Errands & chores"), 0, 0}, TaskList{10, QStringLiteral("Reading"), 1, 0}}));
    TaskItem noted = task("Prepare the quarterly review slides", false, 7);
    noted.note = QStringLiteral("Numbers from **finance** first");
    noted.list = QStringLiteral("Work");
    store.setViews({{QStringLiteral("list:7"), {task("Send the report to Anna", false, 7), noted, task("Book the meeting room", false, 7)}},
                    {QStringLiteral("list:8"), {task("Water the plants", false, 8)}},
                    {QStringLiteral("list:9"), {}},
                    {QStringLiteral("list:10"), {task("The Left Hand of Darkness", false, 10)}}});
    store.setLoaded({QStringLiteral("lists"), QStringLiteral("list:7"), QStringLiteral("list:8"), QStringLiteral("list:9"),
                     QStringLiteral("list:10")});
    Nav nav;
    QMainWindow window;
    window.setObjectName(QStringLiteral("main"));
    window.setPalette(Style::applicationPalette(dark));
    auto* page = new ListsScreen(store, nav);
    window.setCentralWidget(page);
    window.resize(1000, 820);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Opened after the window is on screen. The rounds of events below let the new row be laid out
    // before the picture is taken.
    page->startAdding(7);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();

    const QImage image = window.grab().toImage();
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    EXPECT_TRUE(image.save(folder + (dark ? QStringLiteral("/lists-page-dark.png") : QStringLiteral("/lists-page-light.png"))));

    // The picture is in device pixels while widget positions are logical. At a ratio of 2 the
    // point (10, 20) is read from pixel (20, 40).
    const qreal ratio = image.devicePixelRatio();
    const auto at = [&](QPoint point) { return image.pixelColor((QPointF(point) * ratio).toPoint()).rgb(); };
    TaskListView* list = page->list();
    // The picture covers the whole window, so rectangles from the list have to be moved by where
    // its viewport starts.
    const QPoint origin = list->viewport()->mapTo(&window, QPoint(0, 0));
    const auto rect = [&](const QString& id) { return list->visualRect(list->rows().indexOfRow(id)).translated(origin); };
    // A collapsed header is a card of its own: the page shows in the gap below it.
    const QRect home = rect(QStringLiteral("list:8"));
    // Three pixels above the bottom of the row is already inside the gap, while four below its top
    // is inside the card.
    EXPECT_EQ(at(QPoint(home.center().x(), home.bottom() - 3)), Palette::page(dark).rgb());
    EXPECT_EQ(at(QPoint(home.center().x(), home.top() + 4)), Palette::card(dark).rgb());
    // An expanded header runs on into its rows: no gap under it.
    const QRect work = rect(QStringLiteral("list:7"));
    EXPECT_EQ(at(QPoint(work.center().x(), work.bottom() - 3)), Palette::card(dark).rgb());
    EXPECT_NE(list->fieldOf(QStringLiteral("add:list:7")), nullptr);
    window.close();
    // Leaves no collapsed list behind for the tests that run later in this process.
    UserDefaults::standard().setValue(UserDefaults::collapsedLists, QString());
}

INSTANTIATE_TEST_SUITE_P(Appearances, ListsScreenshot, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Dark" : "Light"; });

} // namespace
