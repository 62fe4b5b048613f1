#include "BenchData.h"

#include "store/Store.h"
#include "store/StoreJson.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

// The cache of 10,000 tasks as the store keeps it: restored from "kept.json" at start-up and after
// a claim or sign-in, written whole after every change. Both against Qt's own parser on the same
// file, which only parses.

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

// A data folder holding the cache, and a store working in it.
struct CacheFolder {
    QTemporaryDir temp;
    Disk disk{temp.path()};
    QByteArray bytes;
    std::unique_ptr<Store> store;

    CacheFolder()
    {
        disk.write(Store::Kept{benchState(), makeViews(cacheTasks, 7)}, QStringLiteral("kept.json"));
        bytes = *disk.readBytes(QStringLiteral("kept.json"));
        store = std::make_unique<Store>(disk, Store::Platform{std::make_shared<MemoryKeychain>(), AppInfo{}, temp.path()});
    }
};

CacheFolder& folder()
{
    static CacheFolder shared;
    return shared;
}

void storeRestore(benchmark::State& state)
{
    CacheFolder& cache = folder();
    for (auto _ : state) {
        cache.store->restore();
        benchmark::DoNotOptimize(cache.store->views());
    }
    state.SetBytesProcessed(state.iterations() * cache.bytes.size());
}
BENCHMARK(storeRestore)->Name("StoreRestoreKept10000")->Unit(benchmark::kMillisecond);

void storeSaveKept(benchmark::State& state)
{
    CacheFolder& cache = folder();
    for (auto _ : state)
        cache.store->saveKept();
    state.SetBytesProcessed(state.iterations() * cache.bytes.size());
}
BENCHMARK(storeSaveKept)->Name("StoreSaveKept10000")->Unit(benchmark::kMillisecond);

void qtFromJsonKept(benchmark::State& state)
{
    const QByteArray& bytes = folder().bytes;
    for (auto _ : state) {
        QJsonDocument document = QJsonDocument::fromJson(bytes);
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(qtFromJsonKept)->Name("QtFromJsonKept10000")->Unit(benchmark::kMillisecond);

}  // namespace
