#include "platform/ContinuousTimer.h"

#include "support/RunTask.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(ContinuousTimerTest, FiresOnceWhenItsTimeIsOverAndNeverBefore)
{
    ContinuousTimer timer;
    int fired = 0;
    std::chrono::nanoseconds at{0};
    QObject::connect(&timer, &ContinuousTimer::timeout, [&] {
        ++fired;
        at = ContinuousTimer::now();
    });
    const std::chrono::nanoseconds started = ContinuousTimer::now();
    timer.start(60ms);
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.interval(), 60ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(fired, 0);

    runUntil([&] { return fired > 0; });
    EXPECT_GE(at - started, 60ms);
    EXPECT_FALSE(timer.isActive());
    // Once only.
    const std::chrono::nanoseconds waitUntil = ContinuousTimer::now() + 100ms;
    runUntil([&] { return ContinuousTimer::now() >= waitUntil; });
    EXPECT_EQ(fired, 1);
}

TEST(ContinuousTimerTest, ZeroFiresOnTheNextTurnNotInsideStart)
{
    ContinuousTimer timer;
    int fired = 0;
    QObject::connect(&timer, &ContinuousTimer::timeout, [&] { ++fired; });
    timer.start(0ms);
    EXPECT_EQ(fired, 0);
    runUntil([&] { return fired == 1; });
}

// Many timers share one kernel timer: each fires at its own time, equal times in the order they
// were started, and what a timeout does to the others (stopping, restarting, destroying, starting
// anew) holds.
TEST(ContinuousTimerTest, ManyTimersKeepTheirOwnTimesAndOrder)
{
    std::vector<int> order;
    std::vector<std::unique_ptr<ContinuousTimer>> timers;
    for (int i = 0; i < 6; ++i) {
        timers.push_back(std::make_unique<ContinuousTimer>());
        QObject::connect(timers.back().get(), &ContinuousTimer::timeout, [&order, i] { order.push_back(i); });
    }
    ContinuousTimer late;
    QObject::connect(&late, &ContinuousTimer::timeout, [&] { order.push_back(99); });
    // The first to fire stops timer 4, destroys timer 5 and starts `late`.
    QObject::connect(timers[0].get(), &ContinuousTimer::timeout, [&] {
        timers[4]->stop();
        timers[5].reset();
        late.start(10ms);
    });

    timers[3].get()->start(80ms);
    timers[1].get()->start(40ms);
    timers[2].get()->start(40ms);
    timers[0].get()->start(20ms);
    timers[4].get()->start(60ms);
    timers[5].get()->start(60ms);
    // Restarted: the earlier time no longer counts.
    timers[3].get()->start(120ms);

    runUntil([&] { return order.size() == 5; });
    const std::chrono::nanoseconds settle = ContinuousTimer::now() + 60ms;
    runUntil([&] { return ContinuousTimer::now() >= settle; });
    // `late` goes wherever a loaded machine puts it; the others keep their order.
    std::vector<int> others;
    for (int i : order) {
        if (i != 99)
            others.push_back(i);
    }
    EXPECT_EQ(others, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(std::count(order.begin(), order.end(), 99), 1);
    EXPECT_FALSE(timers[4]->isActive());
}

TEST(ContinuousTimerTest, AStoppedOrDestroyedTimerStaysSilent)
{
    int fired = 0;
    ContinuousTimer kept;
    QObject::connect(&kept, &ContinuousTimer::timeout, [&] { ++fired; });
    {
        ContinuousTimer gone;
        QObject::connect(&gone, &ContinuousTimer::timeout, [&] { fired += 100; });
        gone.start(10ms);
    }
    kept.start(10ms);
    kept.stop();
    EXPECT_FALSE(kept.isActive());
    kept.start(30ms);
    runUntil([&] { return fired > 0; });
    const std::chrono::nanoseconds settle = ContinuousTimer::now() + 40ms;
    runUntil([&] { return ContinuousTimer::now() >= settle; });
    EXPECT_EQ(fired, 1);
}

} // namespace
