/*
 * Follows finished tasks from grouping by day, through the rows of the page, to the painted
 * screen. doneGroups takes the tasks and an optional State directly, while doneRows and DoneScreen
 * read them from a Store that the test fills first. Groups are runs of neighbouring tasks with the
 * same day in the order given, so one day can head two sections. The screenshot test saves a
 * picture in light and in dark and does not compare it with anything.
 */
#include "screens/DoneScreen.h"

#include "support/TaskTestSupport.h"

#include "api/Days.h"
#include "screens/Rows.h"
#include "ui/Nav.h"
#include "ui/Style.h"

#include <QDir>
#include <QMainWindow>
#include <QTest>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// A null time skips the assignment, which gives the tests a finished task without a date. The
// times used here end in Z, so they parse as UTC and the result does not depend on the machine's
// zone.
TaskItem doneAt(const char* name, const char* when)
{
    TaskItem item = task(QString::fromUtf8(name), true);
    if (when)
        item.doneAt = QDateTime::fromString(QString::fromLatin1(when), Qt::ISODate);
    return item;
}

// The zone turns a completion time into a day. The day in today stands in for tasks without a time
// and decides which header reads "Today".
State stateIn(const char* zone, const char* today)
{
    State state;
    state.tz = QString::fromLatin1(zone);
    state.today = QString::fromLatin1(today);
    return state;
}

// "day: a b c" per group.
QStringList describe(const QList<DayGroup>& groups)
{
    QStringList lines;
    for (const DayGroup& group : groups) {
        QStringList names;
        for (const TaskItem& item : group.tasks)
            names.append(item.title);
        lines.append(group.day + QStringLiteral(": ") + names.join(u' '));
    }
    return lines;
}

struct GroupCase {
    const char* name;
    QList<TaskItem> tasks;
    State state;
    QStringList groups;
};

class DoneGroups : public ::testing::TestWithParam<GroupCase> {};

TEST_P(DoneGroups, FollowRunsOfDaysInTheAccountsZone)
{
    EXPECT_EQ(describe(doneGroups(GetParam().tasks, GetParam().state)), GetParam().groups);
}

// In the first case c falls on the same day as a, but b stands between them, so it opens a third
// group instead of joining the first. In the third case the undated task takes the state's
// 2024-05-02 and so continues the run that "dated" began.
INSTANTIATE_TEST_SUITE_P(
    Cases, DoneGroups,
    ::testing::Values(
        GroupCase{"DaysABAGiveThreeGroups",
                  {doneAt("a", "2024-05-02T08:00:00Z"), doneAt("b", "2024-05-01T20:00:00Z"), doneAt("c", "2024-05-02T06:00:00Z")},
                  stateIn("UTC", "2024-05-02"),
                  {"2024-05-02: a", "2024-05-01: b", "2024-05-02: c"}},
        // 02:00 and 14:00 UTC on different UTC days are both the evening and morning of 1 May in New York.
        GroupCase{"TheAccountsZoneDecides",
                  {doneAt("late", "2024-05-02T02:00:00Z"), doneAt("early", "2024-05-01T14:00:00Z")},
                  stateIn("America/New_York", "2024-05-02"),
                  {"2024-05-01: late early"}},
        GroupCase{"WithoutADateTheStatesToday",
                  {doneAt("dated", "2024-05-02T08:00:00Z"), doneAt("undated", nullptr), doneAt("old", "2024-04-30T08:00:00Z")},
                  stateIn("UTC", "2024-05-02"),
                  {"2024-05-02: dated undated", "2024-04-30: old"}},
        GroupCase{"Empty", {}, stateIn("UTC", "2024-05-02"), {}}),
    [](const ::testing::TestParamInfo<GroupCase>& info) { return info.param.name; });

TEST(DoneGroups, WithoutAStateTheDevicesZoneAndTheTextToday)
{
    const QList<TaskItem> tasks{doneAt("dated", "2024-05-02T12:00:00Z"), doneAt("undated", nullptr)};
    // The expected day has to be worked out in the zone of the machine running the test: noon UTC
    // on 2 May is already 3 May at an offset of +13 hours.
    const QString day = dayString(*tasks[0].doneAt, QString::fromUtf8(QTimeZone::systemTimeZoneId()));
    // The word "today" is not a date string, so the undated task gets its own group even when the
    // other task's day is the current one.
    EXPECT_EQ(describe(doneGroups(tasks, std::nullopt)),
              (QStringList{day + QStringLiteral(": dated"), QStringLiteral("today: undated")}));
}

TEST(DoneRows, HeadEachRunWithItsDaysLabelAndEndWithLoadMore)
{
    QuietStore quiet;
    Store& store = *quiet.store;
    TaskItem listed = doneAt("listed", "2024-05-01T09:00:00Z");
    listed.list = QStringLiteral("Work");
    // Five tasks make five runs: 2 May, 1 May, 20 April, 30 December of the year before, and 2 May
    // again. Together they bring up each form of label expected below, with "Today" twice.
    store.setViews({{QStringLiteral("done"),
                     {doneAt("a", "2024-05-02T08:00:00Z"), listed, doneAt("b", "2024-04-20T08:00:00Z"),
                      doneAt("c", "2023-12-30T08:00:00Z"), doneAt("d", "2024-05-02T07:00:00Z")}}});
    State state = stateIn("UTC", "2024-05-02");
    store.setState(state);
    // The next offset for the view is what the "more" row at the end of the expected lines goes
    // with.
    store.setNextOffsets({{QStringLiteral("done"), 50}});
    QStringList lines;
    for (const ListRow& row : doneRows(store)) {
        // A task line gets "^" when it opens its card and "_" when it closes it. Each run here
        // holds a single task, so both marks appear on each task.
        if (row.kind == ListRow::Kind::task)
            lines.append(row.task->title + (row.first ? QStringLiteral(" ^") : QString()) + (row.last ? QStringLiteral(" _") : QString()));
        else
            lines.append(row.kind == ListRow::Kind::loadMore ? QStringLiteral("more") : row.text);
    }
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Done"), QStringLiteral("Today"), QStringLiteral("a ^ _"),
                                  QStringLiteral("Yesterday"), QStringLiteral("listed ^ _"), QStringLiteral("Sat, Apr 20"),
                                  QStringLiteral("b ^ _"), QStringLiteral("Dec 30, 2023"), QStringLiteral("c ^ _"),
                                  QStringLiteral("Today"), QStringLiteral("d ^ _"), QStringLiteral("more")}));
    // The rows say their list; two runs of one day have headers of their own.
    const ListRow listedRow = doneRows(store).at(4);
    EXPECT_EQ(rowSubtitle(*listedRow.task, listedRow.showList), QStringLiteral("Work"));
    // Rows 1 and 9 are the two "Today" headers. Equal text must not give them equal ids, or the
    // two sections could not be told apart by id.
    EXPECT_NE(doneRows(store).at(1).id, doneRows(store).at(9).id);

    // Without a state every header is the day itself.
    store.setState(std::nullopt);
    store.setViews({{QStringLiteral("done"), {doneAt("e", "2024-05-02T12:00:00Z")}}});
    const QString day = dayString(QDateTime::fromString(QStringLiteral("2024-05-02T12:00:00Z"), Qt::ISODate),
                                  QString::fromUtf8(QTimeZone::systemTimeZoneId()));
    // Row 0 is the page heading, so the first day header is row 1.
    EXPECT_EQ(doneRows(store).at(1).text, day);
}

} // namespace

namespace {

// Three days, light and dark ("screenshots/done-light.png", "done-dark.png" beside the test binary).
class DoneScreenshot : public ::testing::TestWithParam<bool> {};

TEST_P(DoneScreenshot, PaintsDaySectionsOfCards)
{
    const bool dark = GetParam();
    QuietStore quiet;
    Store& store = *quiet.store;
    TaskItem listed = doneAt("Send the quarterly report", "2024-05-02T08:00:00Z");
    listed.list = QStringLiteral("Work");
    TaskItem noted = doneAt("Call the plumber", "2024-05-01T10:00:00Z");
    noted.note = QStringLiteral("Kitchen sink, **Tuesday**");
    store.setState(stateIn("UTC", "2024-05-02"));
    store.setViews({{QStringLiteral("done"),
                     {listed, doneAt("Water the plants", "2024-05-02T07:00:00Z"), noted,
                      doneAt("Renew the passport", "2024-04-20T08:00:00Z")}}});
    store.setLoaded({QStringLiteral("done")});
    store.setNextOffsets({{QStringLiteral("done"), 50}});
    Nav nav;
    QMainWindow window;
    window.setPalette(Style::applicationPalette(dark));
    // The window takes ownership of the screen. The store and nav are declared before the window,
    // so they are destroyed after it and outlive the screen that was built on them.
    window.setCentralWidget(new DoneScreen(store, nav));
    window.resize(900, 640);
    window.show();
    // Stops the test here if the window never appears, since a picture of it would then show
    // nothing useful.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    // Saving an image does not create folders, so the folder has to exist first. mkpath also
    // succeeds when it is already there.
    QDir().mkpath(folder);
    EXPECT_TRUE(window.grab().toImage().save(folder + (dark ? QStringLiteral("/done-dark.png") : QStringLiteral("/done-light.png"))));
    window.close();
}

INSTANTIATE_TEST_SUITE_P(Appearances, DoneScreenshot, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Dark" : "Light"; });

} // namespace
