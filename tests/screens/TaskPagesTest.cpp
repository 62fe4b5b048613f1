/*
 * Checks the rows, messages and focus of the task pages over a Store filled by hand, with no
 * server behind it. Tests set the state, views, loaded keys or next offsets, show a page, and
 * compare its rows as the strings describe makes of them. A page also acts on the Store and the
 * window: showing it counts its key in the Store's active map, and the inbox publishes its
 * new-task action to the window's focused values. Hiding it takes both back.
 */
#include "screens/DoneScreen.h"
#include "screens/ListsScreen.h"
#include "screens/SearchResults.h"
#include "screens/TaskScreen.h"

#include "support/RunTask.h"
#include "support/TaskTestSupport.h"

#include "api/Days.h"
#include "screens/Rows.h"
#include "ui/FocusedValues.h"
#include "ui/Nav.h"
#include "ui/TaskListView.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// Each row as "kind:text", the task rows as "task:title".
QStringList describe(const QList<ListRow>& rows)
{
    QStringList lines;
    for (const ListRow& row : rows) {
        // There is no default case, so a kind without a case here would add no line, and the
        // compiler can warn about it.
        switch (row.kind) {
        case ListRow::Kind::heading:
            // A missing detail prints as "-". That keeps it apart from a detail of one blank,
            // which prints as in "heading:Inbox| ".
            lines.append(QStringLiteral("heading:") + row.text + u'|' + row.detail.value_or(QStringLiteral("-")));
            break;
        case ListRow::Kind::task:
            lines.append(QStringLiteral("task:") + row.task->title);
            break;
        case ListRow::Kind::addField:
            lines.append(QStringLiteral("add:") + row.text);
            break;
        case ListRow::Kind::sectionHeader:
            lines.append(QStringLiteral("header:") + row.text);
            break;
        case ListRow::Kind::doneHeader:
            lines.append(QStringLiteral("doneHeader:") + row.text);
            break;
        case ListRow::Kind::listHeader:
            lines.append(QStringLiteral("list:") + row.text + u'|' + row.detail.value_or(QStringLiteral("-")));
            break;
        case ListRow::Kind::cardText:
            lines.append(QStringLiteral("card:") + row.text);
            break;
        case ListRow::Kind::footer:
            lines.append(QStringLiteral("footer:") + row.text);
            break;
        case ListRow::Kind::loadMore:
            // Prints the view's key instead of the row's text, so a test sees which view would
            // load more.
            lines.append(QStringLiteral("more:") + row.viewKey);
            break;
        case ListRow::Kind::newList:
            lines.append(QStringLiteral("newList:") + row.text);
            break;
        case ListRow::Kind::footerButton:
            lines.append(QStringLiteral("button:") + row.text);
            break;
        }
    }
    return lines;
}

// The moment is fixed and today is the same day as now, so labels such as "Today" do not depend on
// when the tests run. Leaving out inboxDone means the count is unknown, which is not the same as
// zero.
State stateWith(QList<TaskList> lists, std::optional<qint64> inboxDone = std::nullopt)
{
    State state;
    state.rev = 1;
    state.now = QDateTime(QDate(2024, 5, 2), QTime(9, 0), Qt::UTC);
    state.today = QStringLiteral("2024-05-02");
    state.tz = QStringLiteral("UTC");
    state.lists = std::move(lists);
    state.counts.inboxDone = inboxDone;
    return state;
}

// A page inside a main window with its focused-values registry, as the shell shows it.
class Page : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.setObjectName(QStringLiteral("main"));
        // The window is its parent and deletes it, so the fixture's pointer does not own it. It is
        // there before a page is shown, ready for what the page publishes.
        values = new FocusedValues(&window);
        window.resize(900, 700);
    }

    void TearDown() override
    {
        window.close();
        // A test may have removed the page itself. takeCentralWidget then returns null, and
        // deleting null does nothing.
        delete window.takeCentralWidget();
    }

    template <class P, class... Args>
    P* show(Args&&... args)
    {
        auto* page = new P(store(), nav, std::forward<Args>(args)...);
        window.setCentralWidget(page);
        window.show();
        window.activateWindow();
        // Being visible is not enough here: QApplication::focusWidget only reports a widget while
        // its window is active, and several tests read it.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        return page;
    }

    Store& store() { return *quiet.store; }
    QStringList rowsOf(TaskPage* page) { return describe(page->list()->rows().rows()); }

    // Declared before Nav and the window, so the Store is destroyed last and outlives a page that
    // the window still holds.
    QuietStore quiet;
    Nav nav;
    QMainWindow window;
    FocusedValues* values = nullptr;
};

// "1 task" counts only the open Milk. Bread is done, yet it keeps its place among the rows.
TEST_F(Page, TheInboxShowsHeadingAddFieldAndTasks)
{
    store().setViews({{QStringLiteral("inbox"), {task("Milk"), task("Bread", true)}}});
    auto* page = show<TaskScreen>(QStringLiteral("inbox"));
    EXPECT_EQ(rowsOf(page), (QStringList{QStringLiteral("heading:Inbox|1 task"), QStringLiteral("add:Add a task"),
                                         QStringLiteral("task:Milk"), QStringLiteral("task:Bread")}));
}

// One row of the table below. An unset state stands for an account whose state has not arrived,
// and loaded is kept apart from the view, since an empty view alone does not tell whether the
// server has answered.
struct EmptyCase {
    // Becomes the end of the test's name, so it must be unique and hold only characters that a
    // test name allows.
    const char* name;
    const char* key;
    std::optional<State> state;
    bool loaded;
    QStringList rows;
};

// Page already is a Test, so only the parameter interface is added. TestWithParam would bring in a
// second Test base.
class EmptyPage : public Page, public ::testing::WithParamInterface<EmptyCase> {};

TEST_P(EmptyPage, TellsWhatAnEmptyLoadedPageMeans)
{
    const EmptyCase c = GetParam();
    if (c.state)
        store().setState(*c.state);
    store().setViews({{QString::fromLatin1(c.key), {}}});
    if (c.loaded)
        store().setLoaded({QString::fromLatin1(c.key)});
    auto* page = show<TaskScreen>(QString::fromLatin1(c.key));
    EXPECT_EQ(rowsOf(page), c.rows);
}

// The id 7 gives the key "list:7", and the first 0 is the count of open tasks.
const TaskList work{7, QStringLiteral("Work"), 0, 0};

// Without the loaded key there is no footer, as the tasks may still be on their way. Once loaded,
// an inbox without any state gets the hint on how to begin, while one with a list or with 3 done
// tasks gets "Inbox zero." A list says "No open tasks." even when its id 8 is not in the state,
// and then its heading has no name.
INSTANTIATE_TEST_SUITE_P(
    Cases, EmptyPage,
    ::testing::Values(
        EmptyCase{"NewAccountNotLoaded", "inbox", std::nullopt, false, {"heading:Inbox| ", "add:Add a task"}},
        EmptyCase{"NewAccountLoaded", "inbox", std::nullopt, true, {"heading:Inbox| ", "add:Add a task", "footer:Write a task and press Enter."}},
        EmptyCase{"InboxZeroWithAList", "inbox", stateWith({work}), true, {"heading:Inbox| ", "add:Add a task", "footer:Inbox zero."}},
        EmptyCase{"InboxZeroWithDoneTasks", "inbox", stateWith({}, 3), true,
                  {"heading:Inbox| ", "add:Add a task", "footer:Inbox zero.", "doneHeader:3 Done"}},
        EmptyCase{"EmptyList", "list:7", stateWith({work}), true, {"heading:Work| ", "add:Add a task", "footer:No open tasks."}},
        EmptyCase{"ListMissingFromTheState", "list:8", stateWith({work}), true, {"heading:| ", "add:Add a task", "footer:No open tasks."}}),
    [](const ::testing::TestParamInfo<EmptyCase>& info) { return info.param.name; });

// The map holds a count for each key, so hiding and showing again must lead back to 1, not 2.
// Deleting the page while it is visible has to count it out as well.
TEST_F(Page, APageEntersItsKeyWhileShown)
{
    auto* page = show<TaskScreen>(QStringLiteral("list:7"));
    EXPECT_EQ(store().active().value(QStringLiteral("list:7")), 1);
    page->hide();
    EXPECT_EQ(store().active().value(QStringLiteral("list:7")), 0);
    page->show();
    EXPECT_EQ(store().active().value(QStringLiteral("list:7")), 1);
    delete window.takeCentralWidget();
    EXPECT_EQ(store().active().value(QStringLiteral("list:7")), 0);
}

TEST_F(Page, TheInboxPublishesNewTaskWhichFocusesItsAddField)
{
    store().setState(stateWith({work}));
    auto* page = show<TaskScreen>(QStringLiteral("inbox"));
    ASSERT_TRUE(values->addTask());
    values->addTask()->run();
    // The cast gives null when something other than a line edit has the focus, so the test stops
    // before it uses the field.
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(field);
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Add a task"));
    page->hide();
    EXPECT_FALSE(values->addTask());
}

// No state is set and nothing asks for the focus, so showing the page must be enough.
TEST_F(Page, AFreshInboxPutsTheCaretIntoItsAddField)
{
    show<TaskScreen>(QStringLiteral("inbox"));
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(field);
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Add a task"));
}

// The blank line between "two" and "three" makes no task. The checks follow the paste without a
// wait, so the tasks must be in the Store's view at once; the field ends up empty and keeps the
// focus for more typing.
TEST_F(Page, PastingLinesAddsOneTaskPerLineInOrder)
{
    store().setState(stateWith({work}));
    auto* page = show<TaskScreen>(QStringLiteral("list:7"));
    page->focusAddField();
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(field);
    QApplication::clipboard()->setText(QStringLiteral("one\ntwo\n\nthree"));
    field->paste();
    QStringList titles;
    for (const TaskItem& item : store().views().value(QStringLiteral("list:7")))
        titles.append(item.title);
    EXPECT_EQ(titles, (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_EQ(rowsOf(page).mid(2), (QStringList{QStringLiteral("task:one"), QStringLiteral("task:two"),
                                                QStringLiteral("task:three")}));
}

TEST_F(Page, TheDoneSectionShowsItsTasksWhileExpanded)
{
    store().setState(stateWith({}, 2));
    store().setViews({{QStringLiteral("inbox"), {task("Milk")}},
                      {QStringLiteral("done:inbox"), {task("Eggs", true), task("Tea", true)}}});
    auto* page = show<TaskScreen>(QStringLiteral("inbox"));
    EXPECT_EQ(rowsOf(page).last(), QStringLiteral("doneHeader:2 Done"));

    // Emits what the list reports when the header is triggered, so no mouse position is needed.
    // Expanding counts the done view's key in, beside the inbox's own.
    Q_EMIT page->list()->rowTriggered(QStringLiteral("done-header"));
    EXPECT_EQ(store().active().value(QStringLiteral("done:inbox")), 1);
    EXPECT_EQ(rowsOf(page).mid(3), (QStringList{QStringLiteral("doneHeader:Hide Done"), QStringLiteral("task:Eggs"),
                                                QStringLiteral("task:Tea"), QStringLiteral("button:Clear Done")}));

    // Hiding the page also folds the section, so its key is counted out and the header shows the
    // count again.
    page->hide();
    EXPECT_EQ(store().active().value(QStringLiteral("done:inbox")), 0);
    EXPECT_EQ(rowsOf(page).last(), QStringLiteral("doneHeader:2 Done"));
}

// Work is loaded, so its count of 1 comes from its view, although the state says 0. Home is not
// loaded and shows the state's 2 without task rows. Empty is loaded without tasks and gets a card
// and no count. The heading adds them up: 1 + 2 + 0 = 3.
TEST_F(Page, TheListsPageShowsEachListsOpenTasks)
{
    store().setState(stateWith({work, TaskList{8, QStringLiteral("Home"), 2, 0}, TaskList{9, QStringLiteral("Empty"), 0, 0}}));
    store().setViews({{QStringLiteral("list:7"), {task("Report", false, 7)}}, {QStringLiteral("list:9"), {}}});
    store().setLoaded({QStringLiteral("list:7"), QStringLiteral("list:9")});
    auto* page = show<ListsScreen>();
    EXPECT_EQ(rowsOf(page), (QStringList{QStringLiteral("heading:Lists|3 tasks"), QStringLiteral("list:Work|1"),
                                         QStringLiteral("task:Report"), QStringLiteral("list:Home|2"),
                                         QStringLiteral("list:Empty|-"), QStringLiteral("card:No tasks"),
                                         QStringLiteral("newList:New List")}));
    EXPECT_EQ(store().active().value(QStringLiteral("lists")), 1);
}

TaskItem doneAt(const char* name, const QString& when)
{
    TaskItem item = task(name, true);
    item.doneAt = QDateTime::fromString(when, Qt::ISODate);
    return item;
}

// Headers follow changes of day in the given order and do not gather a day's tasks: d comes after
// yesterday's c, so "Today" appears a second time. The undated e starts no section and stays below
// d. The next offset adds the last row.
TEST_F(Page, TheDonePageGroupsRunsOfDays)
{
    store().setState(stateWith({}));
    store().setViews({{QStringLiteral("done"),
                       {doneAt("a", QStringLiteral("2024-05-02T08:00:00Z")), doneAt("b", QStringLiteral("2024-05-02T07:00:00Z")),
                        doneAt("c", QStringLiteral("2024-05-01T20:00:00Z")), doneAt("d", QStringLiteral("2024-05-02T06:00:00Z")),
                        task("e", true)}}});
    store().setNextOffsets({{QStringLiteral("done"), 50}});
    auto* page = show<DoneScreen>();
    EXPECT_EQ(rowsOf(page),
              (QStringList{QStringLiteral("heading:Done|-"), QStringLiteral("header:Today"), QStringLiteral("task:a"),
                           QStringLiteral("task:b"), QStringLiteral("header:Yesterday"), QStringLiteral("task:c"),
                           QStringLiteral("header:Today"), QStringLiteral("task:d"), QStringLiteral("task:e"),
                           QStringLiteral("more:done")}));
    EXPECT_FALSE(page->list()->message());

    store().setViews({{QStringLiteral("done"), {}}});
    EXPECT_FALSE(page->list()->message());  // not loaded yet
    store().setLoaded({QStringLiteral("done")});
    EXPECT_EQ(page->list()->message(), QStringLiteral("No done tasks yet."));
}

// The date alone puts a task under "Done", so "open with a date" is there although its flag is
// off. The flagged task without a date appears in neither part.
TEST_F(Page, SearchResultsSplitOpenAndDone)
{
    TaskItem reopened = task("reopened");
    TaskItem oddlyDone = task("done without a date", true);
    TaskItem finished = doneAt("finished", QStringLiteral("2024-05-01T10:00:00Z"));
    TaskItem strange = task("open with a date");
    strange.doneAt = finished.doneAt;
    store().setViews({{QStringLiteral("search"), {reopened, finished, oddlyDone, strange}}});
    auto* page = show<SearchResults>(QStringLiteral("milk"));
    EXPECT_EQ(rowsOf(page), (QStringList{QStringLiteral("heading:Search|-"), QStringLiteral("task:reopened"),
                                         QStringLiteral("header:Done"), QStringLiteral("task:finished"),
                                         QStringLiteral("task:open with a date")}));
    EXPECT_EQ(store().active().value(QStringLiteral("search")), 0);  // search is never entered
}

// The three changes follow each other without the event loop running, so no timer can fire between
// them. Only the last text, without its blanks, may reach the Store.
TEST_F(Page, SearchWaitsForTheTextToRestAndSearchesItOnceTrimmed)
{
    auto* page = show<SearchResults>(QStringLiteral("m"));
    QSignalSpy searched(&store(), &Store::searchQueryChanged);
    page->setQuery(QStringLiteral("mi"));
    page->setQuery(QStringLiteral("mil"));
    page->setQuery(QStringLiteral(" milk "));
    EXPECT_EQ(searched.count(), 0);
    runUntil([&] { return store().searchFailed(); });  // no server: the one request fails at once
    EXPECT_EQ(searched.count(), 1);
    EXPECT_EQ(store().searchQuery(), QStringLiteral("milk"));
    EXPECT_TRUE(page->failure()->isVisible());
}

} // namespace
