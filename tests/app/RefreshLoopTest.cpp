/*
 * Drives RefreshLoop with refreshes that stay suspended until the test ends them, so its steps can
 * be checked without ten seconds passing. Going active makes the loop call the function from
 * Refreshes, which stores a Gate and returns a task waiting on it. finish() opens that gate and
 * lets the loop go on, to its sleep if the run is still current, and wake() then starts the next
 * refresh.
 */
#include "app/RefreshLoop.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <memory>

namespace {

// One refresh the test ends when it chooses.
class Gate : public QObject {
    Q_OBJECT

public:
    void open() { Q_EMIT opened(); }

Q_SIGNALS:
    void opened();
};

// A QCoro task runs at once up to its first suspension, so it is already listening when this
// returns and a later open() is not missed.
QCoro::Task<> waitFor(Gate* gate)
{
    co_await qCoro(gate, &Gate::opened);
}

// The refreshes the loop starts, each held until the test finishes it.
struct Refreshes {
    std::vector<std::unique_ptr<Gate>> gates;

    // The function keeps a pointer to this object, so Refreshes is declared before the loop and
    // must not move.
    std::function<QCoro::Task<>()> function()
    {
        return [this] {
            // The suspended task holds a raw pointer to its Gate. Separate allocation keeps that
            // address valid when the vector grows.
            gates.push_back(std::make_unique<Gate>());
            return waitFor(gates.back().get());
        };
    }
    std::size_t count() const { return gates.size(); }
    void finish(std::size_t index)
    {
        gates.at(index)->open();
        QCoreApplication::processEvents();
    }
};

TEST(RefreshLoopTest, RefreshesAtOnceThenSleepsTenSecondsOnTheContinuousClock)
{
    Refreshes refreshes;
    RefreshLoop loop(refreshes.function());
    loop.setActive(true);
    ASSERT_EQ(refreshes.count(), 1u);
    EXPECT_FALSE(loop.sleeping());  // the pause starts only once the refresh has returned

    refreshes.finish(0);
    ASSERT_TRUE(loop.sleeping());
    EXPECT_EQ(loop.timer().interval(), std::chrono::milliseconds(10000));

    loop.wake();
    EXPECT_EQ(refreshes.count(), 2u);
    EXPECT_FALSE(loop.sleeping());
    refreshes.finish(1);
    EXPECT_TRUE(loop.sleeping());
}

TEST(RefreshLoopTest, LeavingTheActivePhaseStopsTheSleep)
{
    Refreshes refreshes;
    RefreshLoop loop(refreshes.function());
    loop.setActive(true);
    refreshes.finish(0);
    loop.setActive(false);
    EXPECT_FALSE(loop.sleeping());
    // Waking an inactive loop must start nothing, so the count stays at 1.
    loop.wake();
    EXPECT_EQ(refreshes.count(), 1u);
}

TEST(RefreshLoopTest, ARefreshThatEndsAfterThePhaseChangedDoesNotGoOn)
{
    Refreshes refreshes;
    RefreshLoop loop(refreshes.function());
    loop.setActive(true);
    loop.setActive(false);
    refreshes.finish(0);
    EXPECT_FALSE(loop.sleeping());
    EXPECT_EQ(refreshes.count(), 1u);
}

TEST(RefreshLoopTest, BecomingActiveAgainRefreshesAtOnceAndOnlyTheNewRunSleeps)
{
    Refreshes refreshes;
    RefreshLoop loop(refreshes.function());
    loop.setActive(true);
    loop.setActive(false);
    loop.setActive(true);
    ASSERT_EQ(refreshes.count(), 2u);

    // Refresh 1 is still running here, so a sleep now could only come from the old run.
    refreshes.finish(0);  // the old run's refresh
    EXPECT_FALSE(loop.sleeping());
    refreshes.finish(1);
    EXPECT_TRUE(loop.sleeping());
}

TEST(RefreshLoopTest, SettingTheSamePhaseAgainStartsNothing)
{
    Refreshes refreshes;
    RefreshLoop loop(refreshes.function());
    loop.setActive(false);
    EXPECT_EQ(refreshes.count(), 0u);
    loop.setActive(true);
    loop.setActive(true);
    EXPECT_EQ(refreshes.count(), 1u);
    refreshes.finish(0);
}

TEST(RefreshLoopTest, ALoopDestroyedDuringARefreshIsNotTouchedAfterIt)
{
    Refreshes refreshes;
    auto loop = std::make_unique<RefreshLoop>(refreshes.function());
    loop->setActive(true);
    loop.reset();
    // Resumes the task with the loop already gone. Getting past this call without a crash is the
    // result.
    refreshes.finish(0);
    SUCCEED();
}

} // namespace

#include "RefreshLoopTest.moc"
