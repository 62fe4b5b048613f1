/*
 * Checks search from its plain functions up to the painted page. searchGroups gets a list
 * directly, while searchRows and searchMessage read a Store whose "search" view, next offset and
 * failure flag are set by hand. The page tests run over a fake transport, whose queued and held
 * answers let a test choose when each answer arrives. The last test paints the page in both
 * palettes and saves the images.
 */
#include "screens/SearchResults.h"

#include "support/RunTask.h"
#include "support/StoreFixture.h"
#include "support/TaskTestSupport.h"

#include "api/RecordsJson.h"
#include "screens/Rows.h"
#include "ui/Nav.h"
#include "ui/Style.h"
#include "ui/TaskListView.h"

#include <QDir>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

// The flag and the date are set apart from each other, so that tests can also build tasks in which
// the two disagree.
TaskItem doneOn(const char* name, bool done, bool withDate)
{
    TaskItem item = task(QString::fromUtf8(name), done);
    if (withDate)
        item.doneAt = QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
    return item;
}

QStringList titles(const QList<TaskItem>& tasks)
{
    QStringList names;
    for (const TaskItem& item : tasks)
        names.append(item.title);
    return names;
}

// Each row as "kind:text", the task rows as their titles.
QStringList describe(const QList<ListRow>& rows)
{
    // The load-more row is the exception to "kind:text" and becomes the bare word "more". Kinds
    // print as their enum numbers, so expected lines must build the number from the enum as well.
    QStringList lines;
    for (const ListRow& row : rows) {
        if (row.kind == ListRow::Kind::task)
            lines.append(row.task->title);
        else if (row.kind == ListRow::Kind::loadMore)
            lines.append(QStringLiteral("more"));
        else
            lines.append(QString::number(int(row.kind)) + u':' + row.text);
    }
    return lines;
}

// The date decides for the done group, whatever the flag says: "flag off, dated" lands there.
// "flag on, no date" is in neither group, so only four of the five results come out, in their
// given order.
TEST(SearchGroups, OpenMeansNotDoneWithoutADateAndDoneMeansADate)
{
    const QList<TaskItem> results{doneOn("reopened", false, false), doneOn("finished", true, true),
                                  doneOn("flag off, dated", false, true), doneOn("flag on, no date", true, false),
                                  doneOn("open", false, false)};
    const SearchGroups groups = searchGroups(results);
    EXPECT_EQ(titles(groups.open), (QStringList{QStringLiteral("reopened"), QStringLiteral("open")}));
    EXPECT_EQ(titles(groups.done), (QStringList{QStringLiteral("finished"), QStringLiteral("flag off, dated")}));
}

TEST(SearchRows, ShowEachGroupOnlyWhenItHoldsTasksAndLoadMoreWhileThereIsMore)
{
    QuietStore quiet;
    Store& store = *quiet.store;
    const QString heading = QString::number(int(ListRow::Kind::heading)) + QStringLiteral(":Search");
    const QString done = QString::number(int(ListRow::Kind::sectionHeader)) + QStringLiteral(":Done");
    // Open tasks follow the heading without a section header of their own, and with no finished
    // task there is no "Done" header either.
    store.setViews({{QStringLiteral("search"), {doneOn("a", false, false), doneOn("b", false, false)}}});
    EXPECT_EQ(describe(searchRows(store)), (QStringList{heading, QStringLiteral("a"), QStringLiteral("b")}));
    store.setViews({{QStringLiteral("search"), {doneOn("c", true, true)}}});
    // A next offset for the view is what brings the load-more row, here after the last done task.
    store.setNextOffsets({{QStringLiteral("search"), 200}});
    EXPECT_EQ(describe(searchRows(store)), (QStringList{heading, done, QStringLiteral("c"), QStringLiteral("more")}));

    // A task of a list shows the list's name first.
    TaskItem listed = doneOn("d", false, false);
    listed.list = QStringLiteral("Work");
    store.setViews({{QStringLiteral("search"), {listed}}});
    // Row 0 is the heading, so the only task is at index 1.
    const ListRow listedRow = searchRows(store).at(1);
    EXPECT_EQ(rowSubtitle(*listedRow.task, listedRow.showList), QStringLiteral("Work"));
}

// Walks one Store through the states in turn, so each step builds on what the last one left
// behind.
TEST(SearchMessage, AFailureWinsOverAnEmptyAnswerAndASearchUnderWayShowsNothing)
{
    QuietStore quiet;
    Store& store = *quiet.store;
    EXPECT_EQ(searchMessage(store), SearchMessage::none);
    // An empty list under the key means answered without a match, unlike the missing key before
    // it, which means no answer yet.
    store.setViews({{QStringLiteral("search"), {}}});
    EXPECT_EQ(searchMessage(store), SearchMessage::noMatch);
    // The empty view is still in place, so both messages could apply here and the failure has to
    // win.
    store.setSearchFailed(true);
    EXPECT_EQ(searchMessage(store), SearchMessage::failed);
    store.setSearchFailed(false);
    store.setViews({{QStringLiteral("search"), {doneOn("a", false, false)}}});
    EXPECT_EQ(searchMessage(store), SearchMessage::none);
}

// Builds the body of a search answer. The comma goes before each task but the first, so no tasks
// give an empty array and two tasks give one comma between them.
QByteArray pageOf(const QList<TaskItem>& tasks)
{
    QByteArray json = "{\"tasks\": [";
    for (qsizetype i = 0; i < tasks.size(); ++i)
        json += (i ? "," : "") + json::encode(tasks[i]);
    return json + "], \"rev\": 1}";
}

// The page over a signed-in store whose search requests the test answers.
class SearchPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        fixture.signIn(QStringLiteral("token"), 1);
        window.resize(800, 600);
    }

    // Held answers are released first, so that no search is left waiting. The events run while the
    // fixture still lives, as queued work may refer to it.
    void TearDown() override
    {
        fixture.transport().releaseAll();
        window.close();
        delete window.takeCentralWidget();
        QCoreApplication::processEvents();
    }

    SearchResults* show(const QString& query)
    {
        auto* page = new SearchResults(fixture.store(), nav, query);
        window.setCentralWidget(page);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        return page;
    }

    // The search texts asked for so far.
    QStringList searched()
    {
        QStringList texts;
        for (const FakeTransport::Request& request : fixture.transport().requests()) {
            // Other requests of the signed-in Store are passed over. Full decoding turns escapes
            // back into characters, so texts compare as they were before encoding.
            if (request.path() == QLatin1String("/tasks"))
                texts.append(QUrlQuery(request.url).queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded));
        }
        return texts;
    }

    StoreFixture fixture;
    Nav nav;
    QMainWindow window;
};

// The text changes every 60 ms, so about 180 ms pass before the last change, still without a
// request. The answer is set for the path and not queued once, so an extra search would be
// answered too and show up in the count.
TEST_F(SearchPage, FastTypingSendsOneSearchForTheWholeWord)
{
    fixture.transport().on(QStringLiteral("GET"), QStringLiteral("/tasks"), FakeTransport::Answer::ok(pageOf({})));
    SearchResults* page = show(QStringLiteral("m"));
    for (const char* text : {"mi", "mil", " milk "}) {
        QTest::qWait(60);
        page->setQuery(QString::fromLatin1(text));
    }
    EXPECT_TRUE(searched().isEmpty());
    runUntil([&] { return !searched().isEmpty(); });
    runUntil([&] { return fixture.store().views().contains(QStringLiteral("search")); });
    // Gives a surplus search time to go out before the requests are counted.
    QTest::qWait(300);
    EXPECT_EQ(searched(), QStringList{QStringLiteral("milk")});
    EXPECT_EQ(page->list()->message(), QStringLiteral("No tasks match."));
}

// The tab and the blank around "milk" must be gone in the first search and in the repeated one.
TEST_F(SearchPage, RetryAfterAFailureSearchesTheSameTextAtOnce)
{
    fixture.transport().enqueue(FakeTransport::Answer::detail(503, "busy"));
    SearchResults* page = show(QStringLiteral("\tmilk "));
    runUntil([&] { return fixture.store().searchFailed(); });
    EXPECT_TRUE(page->failure()->isVisible());
    EXPECT_FALSE(page->list()->message());
    EXPECT_EQ(page->retryButton()->text(), QStringLiteral("Retry"));

    // The answer is held, so the second search stays under way while the checks after the click
    // look at the page.
    fixture.transport().enqueue(FakeTransport::Answer::ok(pageOf({doneOn("Oat milk", false, false)})).held());
    QTest::mouseClick(page->retryButton(), Qt::LeftButton);
    // At once, not after a rest; and while it runs, no message.
    EXPECT_EQ(searched(), (QStringList{QStringLiteral("milk"), QStringLiteral("milk")}));
    EXPECT_FALSE(page->failure()->isVisible());
    EXPECT_FALSE(page->list()->message());
    fixture.transport().releaseAll();
    runUntil([&] { return fixture.store().views().contains(QStringLiteral("search")); });
    EXPECT_EQ(describe(page->list()->rows().rows()).mid(1), QStringList{QStringLiteral("Oat milk")});
}

// Answers are handed out in the order of the requests: "old" gets the held one, "new" the one that
// arrives at once.
TEST_F(SearchPage, AnAnswerForAnOlderTextNeverShows)
{
    fixture.transport().enqueue(FakeTransport::Answer::ok(pageOf({doneOn("Old answer", false, false)})).held());
    fixture.transport().enqueue(FakeTransport::Answer::ok(pageOf({doneOn("New answer", false, false)})));
    SearchResults* page = show(QStringLiteral("old"));
    // The first request must be out before the text changes. Otherwise "old" would be replaced
    // while it still waits, and "new" would take the held answer.
    runUntil([&] { return searched().size() == 1; });
    page->setQuery(QStringLiteral("new"));
    runUntil([&] { return fixture.store().views().contains(QStringLiteral("search")); });
    // Now the older answer arrives last. The short wait gives it the chance to replace the newer
    // rows, which it must not do.
    fixture.transport().releaseAll();
    QTest::qWait(50);
    EXPECT_EQ(searched(), (QStringList{QStringLiteral("old"), QStringLiteral("new")}));
    EXPECT_EQ(describe(page->list()->rows().rows()).mid(1), QStringList{QStringLiteral("New answer")});
}

} // namespace

namespace {

// Both groups and the failure, light and dark ("screenshots/search-light.png", "search-dark.png",
// "search-failed-light.png", "search-failed-dark.png" beside the test binary).
class SearchScreenshot : public ::testing::TestWithParam<bool> {};

TEST_P(SearchScreenshot, PaintsBothGroupsAndTheFailure)
{
    const bool dark = GetParam();
    QuietStore quiet;
    Store& store = *quiet.store;
    TaskItem report = doneOn("Send the milk report", false, false);
    report.list = QStringLiteral("Work");
    report.note = QStringLiteral("Ask *Anna* for the numbers");
    TaskItem oat = doneOn("Oat milk", false, false);
    TaskItem bought = doneOn("Buy milk", true, true);
    bought.list = QStringLiteral("Home");
    store.setViews({{QStringLiteral("search"), {report, oat, bought, doneOn("Milk the cow", true, true)}}});
    store.setNextOffsets({{QStringLiteral("search"), 200}});
    // The window owns the page and is declared after the Store and Nav, so it is destroyed before
    // both.
    Nav nav;
    QMainWindow window;
    // Set before the page is created, so that the page takes its colours from this palette from
    // the start.
    window.setPalette(Style::applicationPalette(dark));
    auto* page = new SearchResults(store, nav, QStringLiteral("milk"));
    window.setCentralWidget(page);
    window.resize(900, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Lets pending layout and paint events run, so that the image shows the finished page.
    QCoreApplication::processEvents();
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    // Saving an image does not create folders, so the folder has to exist first.
    QDir().mkpath(folder);
    const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
    EXPECT_TRUE(window.grab().toImage().save(folder + QStringLiteral("/search-") + theme + QStringLiteral(".png")));

    // As a failed search leaves the Store: no results and no next offset.
    store.setViews({});
    store.setNextOffsets({});
    store.setSearchFailed(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(page->failure()->isVisible());
    // Less than 2 pixels off is allowed because of rounding: a widget that fills a width of 900
    // has its centre at 449, while half the width is 450.
    const QRect failure = page->failure()->geometry();
    EXPECT_LT(std::abs(failure.center().x() - page->width() / 2), 2);
    EXPECT_LT(std::abs(failure.center().y() - page->height() / 2), 2);
    EXPECT_TRUE(window.grab().toImage().save(folder + QStringLiteral("/search-failed-") + theme + QStringLiteral(".png")));
    window.close();
}

// The returned word becomes the end of the test's name, which tells the two runs apart in reports.
INSTANTIATE_TEST_SUITE_P(Appearances, SearchScreenshot, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Dark" : "Light"; });

} // namespace
