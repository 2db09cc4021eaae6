// Costs of the capacity log window with the log of three batteries over ten years of daily readings
// (3 x 3652 readings): opening the window (loading its interface, expanding the outline, selecting
// the newest reading) and painting the graph once, at the window's usual size.

#include "QtBenchmarkMain.h"
#include "TenYearLog.h"

#include "app/capacity_log/CapacityLogController.h"
#include "app/capacity_log/LogGraphView.h"
#include "platform/Clock.h"
#include "platform/fake/FakeClock.h"
#include "platform/Folders.h"
#include "platform/core/PropertyList.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QTemporaryDir>

#include <cmath>
#include <ctime>
#include <memory>

using platform::PlistValue;

namespace {

using namespace bench_support;

// Three batteries 300 mAh apart, each falling slowly with a slow wave.
double wavingCapacity(int battery, int day)
{
    return 6000.0 - 300 * battery - day * 0.4 + 30 * std::sin(day * 0.01);
}


// A fresh controller each time (the window is made on first use), with the file loaded untimed.
void BM_OpenLogWindow(benchmark::State &state)
{
    TenYearLog log(wavingCapacity);
    for (auto _ : state) {
        state.PauseTiming();
        auto controller = std::make_unique<CapacityLogController>();
        controller->loadPersistentLog();
        state.ResumeTiming();
        controller->openLogWindowInGraphMode(false);
        QCoreApplication::processEvents();
        state.PauseTiming();
        controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenLogWindow)->Unit(benchmark::kMillisecond);

void BM_PaintLogGraph(benchmark::State &state)
{
    TenYearLog log(wavingCapacity);
    CapacityLogController controller;
    controller.loadPersistentLog();
    LogGraphView *view = controller.graphView();
    view->resize(800, 480);
    QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        view->drawGraph(painter);
    }
    state.counters["readings"] = kBatteries * kDays;
}
BENCHMARK(BM_PaintLogGraph)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("TZ", "Europe/Berlin");
    tzset();
    return runQtBenchmarks(argc, argv);
}
