#include "BenchData.h"

#include "store/Store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

// Checking off one task while 10,000 tasks are cached over twenty views: the edits of every view,
// the writes of "kept.json" and "pending.json" that go with them, and, one second later, the tick
// that takes the task out of its open view and writes the cache again. Measured beside one plain
// save of the same cache, which is what most of that time is made of.

namespace {

constexpr int cacheTasks = 10000;

struct OpsCache {
    QTemporaryDir temp;
    std::unique_ptr<Store> store;
    Store::Views views;
    TaskItem task;  // open, in "inbox" and in "search"

    OpsCache()
    {
        store = std::make_unique<Store>(Disk(temp.path()),
                                        Store::Platform{std::make_shared<MemoryKeychain>(), AppInfo{}, temp.path()});
        store->setState(benchState());
        views = makeViews(cacheTasks, 7);
        for (const TaskItem& item : views.value(QStringLiteral("inbox"))) {
            if (!item.done) {
                task = item;
                break;
            }
        }
        views[QStringLiteral("search")].prepend(task);
    }

    // The cache as it was before the check-off, with an empty queue, and written as it stands: in
    // the application the last change before the check-off saved it.
    void reset()
    {
        store->setViews({});
        store->setViews(unsharedCopy(views));
        store->setPending({});
        store->setToast(std::nullopt);
        store->saveKept();
    }
};

OpsCache& cache()
{
    static OpsCache shared;
    return shared;
}

// The processor time of this thread: beside the wall time, what a busy machine does not inflate
// by making the thread wait.
qint64 threadNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

struct Spent {
    qint64 wall = 0;
    qint64 processor = 0;
};

// Runs the event loop until the tick has run; gives what its work took, from the moment it woke up
// (it first takes the task out of the ticking set) to its end.
Spent awaitTick(Store& store)
{
    QElapsedTimer clock;
    Spent woke;
    const QMetaObject::Connection connection = QObject::connect(&store, &Store::tickingChanged, &store, [&] {
        if (store.ticking().isEmpty())
            woke = Spent{clock.nsecsElapsed(), threadNanoseconds()};
    });
    clock.start();
    while (!store.ticking().isEmpty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const Spent ended{clock.nsecsElapsed(), threadNanoseconds()};
    QObject::disconnect(connection);
    return Spent{ended.wall - woke.wall, ended.processor - woke.processor};
}

void completeAndTick(benchmark::State& state)
{
    OpsCache& ops = cache();
    // Once unmeasured: the first save after start-up makes the spare file the later ones reuse.
    ops.reset();
    ops.store->complete(ops.task);
    awaitTick(*ops.store);
    Spent complete;
    Spent tick;
    for (auto _ : state) {
        ops.reset();
        QElapsedTimer clock;
        const qint64 processor = threadNanoseconds();
        clock.start();
        ops.store->complete(ops.task);
        const Spent completed{clock.nsecsElapsed(), threadNanoseconds() - processor};
        const Spent ticked = awaitTick(*ops.store);
        complete = Spent{complete.wall + completed.wall, complete.processor + completed.processor};
        tick = Spent{tick.wall + ticked.wall, tick.processor + ticked.processor};
        state.SetIterationTime(double(completed.wall + ticked.wall) / 1e9);
    }
    const auto perIteration = [&state](qint64 nanoseconds) {
        return benchmark::Counter(double(nanoseconds) / 1e6 / double(state.iterations()));
    };
    state.counters["complete_ms"] = perIteration(complete.wall);
    state.counters["tick_ms"] = perIteration(tick.wall);
    state.counters["complete_cpu_ms"] = perIteration(complete.processor);
    state.counters["tick_cpu_ms"] = perIteration(tick.processor);
}
// Each iteration waits out the real second of the tick; the time counted is the work alone.
BENCHMARK(completeAndTick)
    ->Name("StoreCompleteAndTick10000")
    ->UseManualTime()
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);

// Every task encoded and written, as after a refresh that found them all changed.
void saveKeptSameCache(benchmark::State& state)
{
    OpsCache& ops = cache();
    ops.reset();
    qint64 processor = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ops.store->setViews({});
        ops.store->saveKept();
        ops.store->setViews(unsharedCopy(ops.views));
        state.ResumeTiming();
        const qint64 before = threadNanoseconds();
        ops.store->saveKept();
        processor += threadNanoseconds() - before;
    }
    state.counters["cpu_ms"] = benchmark::Counter(double(processor) / 1e6 / double(state.iterations()));
}
BENCHMARK(saveKeptSameCache)->Name("StoreSaveKeptOpsCache10000")->Unit(benchmark::kMillisecond);

}  // namespace
