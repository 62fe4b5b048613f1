#include "BenchData.h"

#include "api/Json.h"
#include "api/RecordsJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <benchmark/benchmark.h>

// Reading a page of 5,000 tasks and writing a cache of 10,000 tasks, each against Qt's own JSON
// classes on the same data. Rates are bytes of JSON per second.

namespace {

constexpr int pageTasks = 5000;
constexpr int cacheTasks = 10000;

QString dateText(const QDateTime& value) { return value.toUTC().toString(Qt::ISODate); }

QJsonObject toQJson(const TaskItem& task)
{
    QJsonObject object{{"id", task.id.toString(QUuid::WithoutBraces).toUpper()},
                       {"title", task.title},
                       {"done", task.done}};
    if (task.note)
        object.insert("note", *task.note);
    if (task.due)
        object.insert("due", *task.due);
    if (task.listId)
        object.insert("list_id", *task.listId);
    if (task.list)
        object.insert("list", *task.list);
    if (task.doneAt)
        object.insert("done_at", dateText(*task.doneAt));
    if (task.createdAt)
        object.insert("created_at", dateText(*task.createdAt));
    if (task.updatedAt)
        object.insert("updated_at", dateText(*task.updatedAt));
    return object;
}

// The page as a network reply's readAll() leaves it: with the room of a read chunk after its end.
QByteArray pageAsReceived()
{
    QByteArray bytes = makePageJson(pageTasks, 1);
    bytes.reserve(bytes.size() + 16 * 1024);
    return bytes;
}

void decodePage(benchmark::State& state)
{
    const QByteArray bytes = pageAsReceived();
    for (auto _ : state) {
        API::Page page = json::decode<API::Page>(bytes);
        benchmark::DoNotOptimize(page);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(decodePage)->Name("JsonDecodePage5000")->Unit(benchmark::kMillisecond);

// The same page through the general reader alone, as a text in another form than the plain one goes.
void decodePageByDocument(benchmark::State& state)
{
    const QByteArray bytes = pageAsReceived();
    for (auto _ : state) {
        API::Page page = json::detail::decodeDocument<API::Page>(bytes, true);
        benchmark::DoNotOptimize(page);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(decodePageByDocument)->Name("JsonDecodePage5000ByDocument")->Unit(benchmark::kMillisecond);

void qtFromJsonPage(benchmark::State& state)
{
    const QByteArray bytes = pageAsReceived();
    for (auto _ : state) {
        QJsonDocument document = QJsonDocument::fromJson(bytes);
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(qtFromJsonPage)->Name("QtFromJsonPage5000")->Unit(benchmark::kMillisecond);

void encodeViews(benchmark::State& state)
{
    const QMap<QString, QList<TaskItem>> views = makeViews(cacheTasks, 2);
    qint64 size = 0;
    for (auto _ : state) {
        QByteArray bytes = json::encode(views);
        size = bytes.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(encodeViews)->Name("JsonEncodeViews10000")->Unit(benchmark::kMillisecond);

// Only toJson is timed; the document is built once. The rate counts the bytes of our own cache
// file, so the two rates compare as the two times do.
void qtToJsonViews(benchmark::State& state)
{
    const QMap<QString, QList<TaskItem>> views = makeViews(cacheTasks, 2);
    QJsonObject object;
    for (auto it = views.begin(); it != views.end(); ++it) {
        QJsonArray tasks;
        for (const TaskItem& task : it.value())
            tasks.append(toQJson(task));
        object.insert(it.key(), tasks);
    }
    const QJsonDocument document(object);
    const qint64 size = json::encode(views).size();
    for (auto _ : state) {
        QByteArray bytes = document.toJson(QJsonDocument::Compact);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(qtToJsonViews)->Name("QtToJsonViews10000")->Unit(benchmark::kMillisecond);

}  // namespace
