/*
 * Times the building, collapsing and expanding of a page in a live window, fed by a store in a
 * temporary folder. listsState and listViews fill that store with matching lists and tasks,
 * ListsWindow builds and drops the window over it, and shown hands one shared instance to the
 * benchmarks. Each benchmark leaves the window open for the next.
 */
#include "BenchData.h"

#include "platform/UserDefaults.h"
#include "screens/ListsScreen.h"
#include "store/Store.h"
#include "ui/Nav.h"
#include "ui/Style.h"
#include "ui/TaskListView.h"

#include <QApplication>
#include <QMainWindow>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

// The all-lists page over 20 lists holding 10,000 open tasks together, every list expanded, in a
// window on the offscreen platform: the page's first paint, and one list collapsed by a click on
// its header (and expanded again), each through to the repainted window.

namespace {

// openTasks must stay a multiple of listCount: listsState announces 10000 / 20 = 500 open tasks
// per list, and listViews deals out as many.
constexpr int listCount = 20;
constexpr int openTasks = 10000;

State listsState()
{
    State state = benchState();
    state.lists.clear();
    for (qint64 id = 1; id <= listCount; ++id)
        state.lists.append(TaskList{id, QStringLiteral("List %1").arg(id), openTasks / listCount, 3});
    return state;
}

Store::Views listViews()
{
    Store::Views views;
    QList<TaskItem> tasks = makeTasks(openTasks, 17);
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        TaskItem& task = tasks[i];
        // makeTasks marks some tasks done and gives them a doneAt, so both are cleared to make
        // each task open.
        task.done = false;
        task.doneAt.reset();
        // Deals the tasks out in turn: index 0 goes to list 1, index 19 to list 20, index 20 to
        // list 1 again.
        task.listId = 1 + i % listCount;
        task.list = QStringLiteral("List %1").arg(*task.listId);
        views[viewKey(task.listId)].append(task);
    }
    return views;
}

// Posted layout requests run first, then repaint() paints at once. With update() the paint would
// wait for a later event and could miss the timed stretch.
void settleAndPaint(QWidget& window)
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    window.repaint();
}

// The window is declared after the store and nav that its page works on, so it is destroyed before
// them.
struct ListsWindow {
    QTemporaryDir temp;
    std::unique_ptr<Store> store;
    Nav nav;
    std::unique_ptr<QMainWindow> window;
    ListsScreen* page = nullptr;

    ListsWindow()
    {
        store = std::make_unique<Store>(Disk(temp.path()),
                                        Store::Platform{std::make_shared<MemoryKeychain>(), AppInfo{}, temp.path()});
        store->setState(listsState());
        const Store::Views views = listViews();
        store->setViews(views);
        QSet<QString> loaded{QStringLiteral("lists"), QStringLiteral("inbox")};
        for (const QString& key : views.keys())
            loaded.insert(key);
        store->setLoaded(loaded);
        // Emptied before the first page is built, so that a value already in the settings does not
        // decide which lists start collapsed.
        UserDefaults::standard().setValue(UserDefaults::collapsedLists, QString());
    }

    void open()
    {
        window = std::make_unique<QMainWindow>();
        window->setObjectName(QStringLiteral("main"));
        window->setPalette(Style::applicationPalette(false));
        window->resize(1000, 700);
        page = new ListsScreen(*store, nav);
        window->setCentralWidget(page);
        window->show();
        settleAndPaint(*window);
    }

    void close()
    {
        // The window owns its central widget, so the page dies with it and the pointer is cleared.
        // Events left over run here rather than in the next open().
        window.reset();
        page = nullptr;
        QCoreApplication::processEvents();
    }
};

// Built on the first call rather than at static initialisation, because widgets need an existing
// QApplication.
ListsWindow& shown()
{
    static ListsWindow shared;
    if (!shared.window)
        shared.open();
    return shared;
}

void BM_ListsPageFirstPaint(benchmark::State& state)
{
    ListsWindow& page = shown();
    for (auto _ : state) {
        state.PauseTiming();
        page.close();
        state.ResumeTiming();
        page.open();
    }
}
BENCHMARK(BM_ListsPageFirstPaint)->Unit(benchmark::kMillisecond);

// The first list, on screen, collapsed by its header and then expanded again: each is timed.
void BM_ListsPageCollapseOne(benchmark::State& state)
{
    ListsWindow& page = shown();
    for (auto _ : state) {
        page.page->setExpanded(1, false);
        settleAndPaint(*page.window);
        // The list is expanded again off the clock, so each round starts from the same state.
        state.PauseTiming();
        page.page->setExpanded(1, true);
        settleAndPaint(*page.window);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ListsPageCollapseOne)->Unit(benchmark::kMillisecond);

// The mirror of BM_ListsPageCollapseOne: the collapse is the untimed preparation here.
void BM_ListsPageExpandOne(benchmark::State& state)
{
    ListsWindow& page = shown();
    for (auto _ : state) {
        state.PauseTiming();
        page.page->setExpanded(1, false);
        settleAndPaint(*page.window);
        state.ResumeTiming();
        page.page->setExpanded(1, true);
        settleAndPaint(*page.window);
    }
}
BENCHMARK(BM_ListsPageExpandOne)->Unit(benchmark::kMillisecond);

} // namespace
