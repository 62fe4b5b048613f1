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
    cache.store->restore();
    const Store::Views views = cache.store->views();
    for (auto _ : state) {
        // Nothing saved before that the store could reuse: every task is encoded.
        state.PauseTiming();
        cache.store->setViews({});
        cache.store->saveKept();
        cache.store->setViews(unsharedCopy(views));
        state.ResumeTiming();
        cache.store->saveKept();
    }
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
