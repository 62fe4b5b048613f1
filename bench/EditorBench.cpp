#include "BenchData.h"

#include "editor/Editor.h"
#include "store/Store.h"
#include "ui/Appearance.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

#include <memory>

// The task editor opened in an inspector-sized window on the offscreen platform, on a task whose
// note is 10,000 characters of mixed Markdown (rendered, as it fits): from the form's construction
// through its first paint.

namespace {

struct Inspector {
    QTemporaryDir temp;
    std::unique_ptr<Store> store;
    TaskItem task;
    std::unique_ptr<QWidget> window;

    Inspector()
    {
        store = std::make_unique<Store>(Disk(temp.path()),
                                        Store::Platform{std::make_shared<MemoryKeychain>(), AppInfo{}, temp.path()});
        store->setState(benchState());
        task = makeTasks(1, 5).first();
        task.listId = benchState().lists.first().id;
        task.note = mixedNote(10000);
        QList<TaskItem> view = makeTasks(200, 6);
        view.insert(100, task);
        store->setViews({{QStringLiteral("list:") + QString::number(*task.listId), view}});

        // The application's style and palette, as the application sets them.
        Appearance::apply(false);
        window = std::make_unique<QWidget>();
        
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        window->resize(300, 800);
        window->show();
        QCoreApplication::processEvents();
    }
};

// As the inspector makes it: a child of the visible column, then shown; the layout runs on the
// posted request, then the window paints as the next frame would.
EditorForm* open(Inspector& inspector)
{
    auto* form = new EditorForm(*inspector.store, inspector.task, 0, {}, {}, inspector.window.get());
    inspector.window->layout()->addWidget(form);
    form->show();
    QCoreApplication::sendPostedEvents();
    inspector.window->repaint();
    return form;
}

void BM_EditorOpenLongNoteFirstPaint(benchmark::State& state)
{
    Inspector inspector;
    // The fonts are found and loaded once per process, by whichever form comes first.
    delete open(inspector);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        EditorForm* form = open(inspector);
        state.PauseTiming();
        delete form;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EditorOpenLongNoteFirstPaint)->Unit(benchmark::kMillisecond);

} // namespace
