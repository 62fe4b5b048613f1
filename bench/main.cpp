#include <QApplication>
#include <benchmark/benchmark.h>

// Some benchmarks run code that needs an application object (timers, the event loop), and the
// page benchmarks draw widgets, on the offscreen platform unless another one is asked for.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
