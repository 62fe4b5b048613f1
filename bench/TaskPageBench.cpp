#include "BenchData.h"

#include "screens/TaskScreen.h"
#include "store/Store.h"
#include "ui/Nav.h"
#include "ui/Style.h"
#include "ui/TaskListView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

// The Inbox page holding 10,000 open tasks, in a window on the offscreen platform: a change of one
// task in the Store carried through to the page's repaint, a check-off with the Store's saves and
// the repaint, and the page's first paint.

namespace {

constexpr int pageTasks = 10000;

QList<TaskItem> inboxTasks()
{
    QList<TaskItem> tasks = makeTasks(pageTasks, 11);
    for (TaskItem& task : tasks) {
        task.done = false;
        task.doneAt.reset();
        task.listId.reset();
        task.list.reset();
    }
    return tasks;
}

// Runs the event loop until the list's delayed layout and the repaints it asked for are done.
void settle()
{
    for (int turn = 0; turn < 3; ++turn) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Counts the paints of the list, to show that a change on screen was painted.
class PaintCounter final : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

void settleAndPaint(QWidget& window)
{
    settle();
    window.repaint();
}

struct PageWindow {
    QTemporaryDir temp;
    std::unique_ptr<Store> store;
    Nav nav;
    QList<TaskItem> tasks;
    std::unique_ptr<QMainWindow> window;
    TaskScreen* page = nullptr;

    explicit PageWindow(QList<TaskItem> shownTasks = inboxTasks())
        : tasks(std::move(shownTasks))
    {
        store = std::make_unique<Store>(Disk(temp.path()),
                                        Store::Platform{std::make_shared<MemoryKeychain>(), AppInfo{}, temp.path()});
        store->setState(benchState());
        reset();
    }

    void reset()
    {
        // The tick of an earlier check-off, a second later, finds another session and does nothing.
        store->setGeneration(store->generation() + 1);
        store->setViews({{QStringLiteral("inbox"), tasks}});
        store->setLoaded({QStringLiteral("inbox")});
        store->setPending({});
        store->setTicking({});
        store->saveKept();
    }

    void open()
    {
        window = std::make_unique<QMainWindow>();
        window->setObjectName(QStringLiteral("main"));
        window->setPalette(Style::applicationPalette(false));
        window->resize(1000, 700);
        page = new TaskScreen(*store, nav, QStringLiteral("inbox"));
        window->setCentralWidget(page);
        window->show();
        settleAndPaint(*window);
    }

    void close()
    {
        window.reset();
        page = nullptr;
        QCoreApplication::processEvents();
    }
};

PageWindow& shown()
{
    static PageWindow shared;
    if (!shared.window)
        shared.open();
    return shared;
}

// A title changed in the middle of the view, where nobody sees it, and one among the rows on
// screen: each is one Store change, taken from its signal to the end of the repaint it causes.
void editOneTask(benchmark::State& state, qsizetype at)
{
    PageWindow& page = shown();
    page.reset();
    settleAndPaint(*page.window);
    PaintCounter counter;
    page.page->list()->viewport()->installEventFilter(&counter);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        page.store->editViews([&](Store::Views& views) {
            TaskItem& task = views[QStringLiteral("inbox")][at];
            task.title = page.tasks[at].title + (flip ? QStringLiteral(" (moved)") : QString());
        });
        settle();
    }
    page.page->list()->viewport()->removeEventFilter(&counter);
    state.counters["paints"] = benchmark::Counter(double(counter.paints) / double(state.iterations()));
}

void BM_PageEditOneTaskOffScreen(benchmark::State& state)
{
    editOneTask(state, pageTasks / 2);
}
BENCHMARK(BM_PageEditOneTaskOffScreen)->Unit(benchmark::kMillisecond);

void BM_PageEditOneTaskOnScreen(benchmark::State& state)
{
    editOneTask(state, 2);
}
BENCHMARK(BM_PageEditOneTaskOnScreen)->Unit(benchmark::kMillisecond);

// The circle of a row on screen: the Store marks the task done in its views, writes "kept.json"
// and "pending.json", and the page repaints. The tick a second later is not part of it. Beside
// the whole, what the Store's operation took (its saves included) and what the page took after it.
void BM_PageCheckOff(benchmark::State& state)
{
    PageWindow& page = shown();
    const TaskItem task = page.tasks[1];
    qint64 storeNanoseconds = 0;
    qint64 pageNanoseconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        page.reset();
        settleAndPaint(*page.window);
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        page.store->complete(task);
        const qint64 completed = clock.nsecsElapsed();
        settle();
        storeNanoseconds += completed;
        pageNanoseconds += clock.nsecsElapsed() - completed;
    }
    page.reset();
    settleAndPaint(*page.window);
    const auto perIteration = [&state](qint64 nanoseconds) {
        return benchmark::Counter(double(nanoseconds) / 1e6 / double(state.iterations()));
    };
    state.counters["complete_ms"] = perIteration(storeNanoseconds);
    state.counters["after_ms"] = perIteration(pageNanoseconds);
}
BENCHMARK(BM_PageCheckOff)->Unit(benchmark::kMillisecond);

// The list laid out again over all its rows at the width it has, as when it is first shown: every
// row's height is asked for, most of them estimates of rows never seen.
void BM_PageLayout(benchmark::State& state)
{
    PageWindow& page = shown();
    page.reset();
    settleAndPaint(*page.window);
    for (auto _ : state)
        page.page->list()->doItemsLayout();
}
BENCHMARK(BM_PageLayout)->Unit(benchmark::kMillisecond);

// A fresh page of a cached view: built, shown and painted for the first time.
void BM_PageFirstPaint(benchmark::State& state)
{
    PageWindow& page = shown();
    page.reset();
    for (auto _ : state) {
        state.PauseTiming();
        page.close();
        state.ResumeTiming();
        page.open();
    }
}
BENCHMARK(BM_PageFirstPaint)->Unit(benchmark::kMillisecond);

// The same page whose second task has a title of three lines: a row in view that needs more than
// its estimate.
void BM_PageFirstPaintLongTitleOnTop(benchmark::State& state)
{
    QList<TaskItem> tasks = inboxTasks();
    tasks[1].title = QString(QStringLiteral("A title long enough to need three lines in the column ")).repeated(6);
    PageWindow page(std::move(tasks));
    for (auto _ : state) {
        state.PauseTiming();
        page.close();
        state.ResumeTiming();
        page.open();
    }
}
BENCHMARK(BM_PageFirstPaintLongTitleOnTop)->Unit(benchmark::kMillisecond);

} // namespace
