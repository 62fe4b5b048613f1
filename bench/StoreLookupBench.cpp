#include "BenchData.h"

#include "store/Store.h"

#include <QSet>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

// Finding the selected tasks by id, as the task list and the inspector do after every change of
// the views: a Select All of 5,000 tasks in a cache of 15,000 and one "x", which looks the
// selection up four times. Each round starts after a change of the views, as a check-off leaves
// them.

namespace {

constexpr int cacheTasks = 15000;
constexpr int selectedTasks = 5000;
constexpr int lookupsPerKey = 4;

struct LookupCache {
    QTemporaryDir temp;
    std::unique_ptr<Store> store;
    QSet<QUuid> selection;

    LookupCache()
    {
        store = std::make_unique<Store>(Disk(temp.path()),
                                        Store::Platform{std::make_shared<MemoryKeychain>(), AppInfo{}, temp.path()});
        store->setViews(makeViews(cacheTasks, 11));
        // Every third task, so the selection reaches into every view.
        int seen = 0;
        for (const QList<TaskItem>& tasks : store->views()) {
            for (const TaskItem& task : tasks) {
                if (seen++ % 3 == 0 && selection.size() < selectedTasks)
                    selection.insert(task.id);
            }
        }
    }
};

void selectionLookups(benchmark::State& state)
{
    static LookupCache cache;
    Store& store = *cache.store;
    qsizetype found = 0;
    for (auto _ : state) {
        store.editViews([](Store::Views&) {});
        for (int round = 0; round < lookupsPerKey; ++round) {
            for (const QUuid& id : cache.selection)
                found += store.taskByID(id).has_value() ? 1 : 0;
        }
    }
    benchmark::DoNotOptimize(found);
    state.counters["selected"] = double(cache.selection.size());
}
BENCHMARK(selectionLookups)->Name("StoreSelectionLookups5000of15000")->Unit(benchmark::kMillisecond);

}  // namespace
