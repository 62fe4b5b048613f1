#include "BenchData.h"

#include "screens/Rows.h"
#include "ui/TaskRowModel.h"

#include <benchmark/benchmark.h>

// The page rebuild that runs after every change of the Store: the rows made from a view and the
// model's diff against the rows shown.

namespace {

QList<ListRow> pageRows(const QList<TaskItem>& tasks)
{
    QList<ListRow> rows{headingRow(QStringLiteral("Inbox"), QStringLiteral("10000 tasks")),
                        addFieldRow(QStringLiteral("inbox"), QStringLiteral("Add a task"), true, true)};
    rows.append(taskRows(tasks, QStringLiteral("inbox"), {.reorderable = true}));
    return rows;
}

void BM_TaskRowsFromView(benchmark::State& state)
{
    const QList<TaskItem> tasks = makeTasks(int(state.range(0)), 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(pageRows(tasks));
}
BENCHMARK(BM_TaskRowsFromView)->Arg(10000)->Unit(benchmark::kMillisecond);

// The Store changed something the page does not show: same rows again.
void BM_DiffUnchanged(benchmark::State& state)
{
    const QList<ListRow> rows = pageRows(makeTasks(int(state.range(0)), 1));
    TaskRowModel model;
    model.setRows(rows);
    for (auto _ : state)
        model.setRows(rows);
}
BENCHMARK(BM_DiffUnchanged)->Arg(10000)->Unit(benchmark::kMillisecond);

// A task checked off: one row changes.
void BM_DiffOneChanged(benchmark::State& state)
{
    QList<TaskItem> tasks = makeTasks(int(state.range(0)), 1);
    const QList<ListRow> before = pageRows(tasks);
    tasks[tasks.size() / 2].done = !tasks[tasks.size() / 2].done;
    const QList<ListRow> after = pageRows(tasks);
    TaskRowModel model;
    bool flip = false;
    for (auto _ : state) {
        model.setRows((flip = !flip) ? after : before);
    }
}
BENCHMARK(BM_DiffOneChanged)->Arg(10000)->Unit(benchmark::kMillisecond);

// A task dragged from the bottom to the top: one move.
void BM_DiffOneMoved(benchmark::State& state)
{
    QList<TaskItem> tasks = makeTasks(int(state.range(0)), 1);
    const QList<ListRow> before = pageRows(tasks);
    tasks.move(tasks.size() - 1, 0);
    QList<ListRow> after = pageRows(tasks);
    TaskRowModel model;
    bool flip = false;
    for (auto _ : state)
        model.setRows((flip = !flip) ? after : before);
}
BENCHMARK(BM_DiffOneMoved)->Arg(10000)->Unit(benchmark::kMillisecond);

// A new page arrives: the first rows of an empty model.
void BM_DiffFromEmpty(benchmark::State& state)
{
    const QList<ListRow> rows = pageRows(makeTasks(int(state.range(0)), 1));
    for (auto _ : state) {
        TaskRowModel model;
        model.setRows(rows);
    }
}
BENCHMARK(BM_DiffFromEmpty)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
