/*
 * Checks the bar that reports changes not yet sent: its wording, the rule for showing it, and its
 * Retry button. The tests put pending changes and the waiting flag straight into the store and
 * watch the bar follow. A retry then sends the queue through the fake transport, once with success
 * and once with failure.
 */
#include "app/SyncBar.h"

#include "app/AppTestSupport.h"

#include "support/RunTask.h"

#include "api/RecordsJson.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(SyncBarTest, TextsByCount)
{
    EXPECT_EQ(syncStatusText(1), QStringLiteral("1 change waiting"));
    EXPECT_EQ(syncStatusText(3), QStringLiteral("3 changes waiting"));
    EXPECT_EQ(syncStatusText(12), QStringLiteral("12 changes waiting"));
}

TEST(SyncBarTest, ShownOnlyWhileWaitingWithChanges)
{
    struct Case {
        bool waiting;
        qsizetype pending;
        bool shown;
    };
    // Both conditions are needed: waiting with an empty queue shows nothing, and neither does a
    // queue of 2 while not waiting.
    const Case cases[] = {{true, 1, true}, {true, 3, true}, {true, 0, false}, {false, 2, false}, {false, 0, false}};
    for (const Case& c : cases)
        EXPECT_EQ(syncStatusShown(c.waiting, c.pending), c.shown) << c.waiting << " " << c.pending;
}

// Every call makes a new id, so several changes to the same task remain separate entries and count
// as "3 changes", not one.
Store::Pending change(const TaskItem& task)
{
    return {QUuid::createUuid(), task.id, QStringLiteral("PATCH"), QByteArray(R"({"done":true})")};
}

TEST(SyncBarTest, FollowsTheQueueAndRetryWaitsForItsRefresh)
{
    AppStore app;
    const TaskItem task = makeTask(QStringLiteral("Call the plumber"));
    SyncBar bar(app.store());
    EXPECT_TRUE(bar.isHidden());

    app.store().setPending({change(task)});
    app.store().setWaiting(true);
    EXPECT_FALSE(bar.isHidden());
    EXPECT_EQ(bar.label()->text(), QStringLiteral("1 change waiting"));
    app.store().setPending({change(task), change(task), change(task)});
    EXPECT_EQ(bar.label()->text(), QStringLiteral("3 changes waiting"));
    // Back to one change, so that a single PATCH goes out and a single held answer has to be
    // released.
    app.store().setPending({change(task)});

    const QString path = QStringLiteral("/tasks/") + task.id.toString(QUuid::WithoutBraces).toLower();
    // Holding the answer keeps the retry open long enough to see that the button stays disabled in
    // the meantime.
    app.fake().on(QStringLiteral("PATCH"), path, FakeTransport::Answer::ok("{}").held());
    app.fake().on(QStringLiteral("GET"), QStringLiteral("/state"), FakeTransport::Answer::ok(json::encode(demoState())));

    QTest::mouseClick(bar.retryButton(), Qt::LeftButton);
    EXPECT_TRUE(bar.retrying());
    EXPECT_FALSE(bar.retryButton()->isEnabled());
    settle();
    ASSERT_EQ(app.fake().held().size(), 1);
    EXPECT_FALSE(bar.retryButton()->isEnabled());

    app.fake().release(app.fake().held().first());
    runUntil([&] { return !bar.retrying(); });
    EXPECT_FALSE(bar.retrying());
    EXPECT_TRUE(bar.retryButton()->isEnabled());
    EXPECT_TRUE(bar.isHidden());  // the queue went out
    // The state is fetched only after the change has been sent, and the retry lasts until that
    // refresh is through.
    EXPECT_EQ(app.sent(), (QStringList{QStringLiteral("PATCH ") + path, QStringLiteral("GET /state")}));
}

TEST(SyncBarTest, RetryIsEnabledAgainWhenTheChangesStillWait)
{
    AppStore app;
    const TaskItem task = makeTask(QStringLiteral("Call the plumber"));
    SyncBar bar(app.store());
    app.store().setPending({change(task)});
    app.store().setWaiting(true);
    const QString path = QStringLiteral("/tasks/") + task.id.toString(QUuid::WithoutBraces).toLower();
    app.fake().on(QStringLiteral("PATCH"), path, FakeTransport::Answer::failure());

    bar.retry();
    // A failed send also ends the retry. The change is still queued, so the bar stays up and the
    // button can be pressed again.
    runUntil([&] { return !bar.retrying(); });
    EXPECT_FALSE(bar.retrying());
    EXPECT_TRUE(bar.retryButton()->isEnabled());
    EXPECT_FALSE(bar.isHidden());
}

} // namespace
