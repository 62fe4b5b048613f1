#include "BenchData.h"

#include "store/Store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

// Checking off one task while 10,000 tasks are cached over twenty views: the edits of every view,
// the writes of "kept.json" and "pending.json" that go with them, and, one second later, the tick
// that takes the task out of its open view and writes the cache again. Measured beside one plain
// save of the same cache, which is what most of that time is made of.

namespace {

constexpr int cacheTasks = 10000;

State benchState()
{
    State state;
    state.rev = 812;
    state.now = QDateTime(QDate(2024, 5, 1), QTime(9, 30), Qt::UTC);
    state.today = QStringLiteral("2024-05-01");
    state.tz = QStringLiteral("Europe/Berlin");
    state.counts = Counts{4, 2, 31, 120};
    for (qint64 id = 1; id <= 12; ++id)
        state.lists.push_back(TaskList{id, QStringLiteral("List %1").arg(id), 40, 12});
    return state;
}

// Copies every task, so that no view shares its array with the template: a view edited in the
// application is not shared either, and detaching one here would be measured as a copy.
Store::Views deepCopy(const Store::Views& views)
{
    Store::Views copy;
    for (auto view = views.cbegin(); view != views.cend(); ++view)
        copy.insert(view.key(), QList<TaskItem>(view.value().cbegin(), view.value().cend()));
    return copy;
}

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

    // The cache as it was before the check-off, with an empty queue.
    void reset()
    {
        store->setViews(deepCopy(views));
        store->setPending({});
        store->setToast(std::nullopt);
    }
};

OpsCache& cache()
{
    static OpsCache shared;
    return shared;
}

// Runs the event loop until the tick has run; gives how long its work took, from the moment it
// woke up (it first takes the task out of the ticking set) to its end.
qint64 awaitTick(Store& store)
{
    QElapsedTimer clock;
    qint64 woke = -1;
    const QMetaObject::Connection connection = QObject::connect(&store, &Store::tickingChanged, &store, [&] {
        if (store.ticking().isEmpty())
            woke = clock.nsecsElapsed();
    });
    clock.start();
    while (!store.ticking().isEmpty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 ended = clock.nsecsElapsed();
    QObject::disconnect(connection);
    return ended - woke;
}

void completeAndTick(benchmark::State& state)
{
    OpsCache& ops = cache();
    double completeSeconds = 0;
    double tickSeconds = 0;
    for (auto _ : state) {
        ops.reset();
        QElapsedTimer clock;
        clock.start();
        ops.store->complete(ops.task);
        const qint64 completed = clock.nsecsElapsed();
        const qint64 ticked = awaitTick(*ops.store);
        completeSeconds += double(completed) / 1e9;
        tickSeconds += double(ticked) / 1e9;
        state.SetIterationTime(double(completed + ticked) / 1e9);
    }
    state.counters["complete_ms"] = benchmark::Counter(completeSeconds * 1e3 / double(state.iterations()));
    state.counters["tick_ms"] = benchmark::Counter(tickSeconds * 1e3 / double(state.iterations()));
}
// Each iteration waits out the real second of the tick; the time counted is the work alone.
BENCHMARK(completeAndTick)
    ->Name("StoreCompleteAndTick10000")
    ->UseManualTime()
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);

void saveKeptSameCache(benchmark::State& state)
{
    OpsCache& ops = cache();
    ops.reset();
    for (auto _ : state)
        ops.store->saveKept();
}
BENCHMARK(saveKeptSameCache)->Name("StoreSaveKeptOpsCache10000")->Unit(benchmark::kMillisecond);

}  // namespace
