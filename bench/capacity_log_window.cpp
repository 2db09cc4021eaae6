// Costs of the capacity log window with the log of three batteries over ten years of daily readings
// (3 x 3652 readings): opening the window (loading its interface, expanding the outline, selecting
// the newest reading) and painting the graph once, at the window's usual size.

#include "QtBenchmarkMain.h"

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

constexpr int kBatteries = 3;
constexpr int kDays = 3652;

// The application-support folder holding a ten-year log; the fake clock stands after its last day.
class TenYearLog
{
public:
    TenYearLog()
    {
        platform::Folders::setApplicationSupportOverride(m_dir.filePath(QStringLiteral("Ampervale")));
        const QDateTime start(QDate(2014, 3, 1), QTime(10, 15), Qt::LocalTime);
        platform::Clock::setShared(std::make_unique<platform::FakeClock>(start.addDays(kDays).toUTC()));
        PlistValue::Dict root;
        for (int b = 0; b < kBatteries; ++b) {
            PlistValue::Array readings;
            readings.reserve(kDays);
            for (int day = 0; day < kDays; ++day) {
                const QDateTime at = start.addDays(day).addSecs((day * 37) % 3600);
                readings.append(PlistValue(PlistValue::Dict{
                    {QStringLiteral("LogDate"), PlistValue::fromDateTime(at)},
                    {QStringLiteral("Capacity"), PlistValue(6000.0 - 300 * b - day * 0.4 + 30 * std::sin(day * 0.01))},
                }));
            }
            root.insert(QStringLiteral("bq20z45%1 %2").arg(b).arg(1000 + b), PlistValue(readings));
        }
        QDir().mkpath(platform::Folders::applicationSupport());
        QFile file(CapacityLogController::pathForPersistentCapacityLog());
        file.open(QIODevice::WriteOnly);
        file.write(platform::PropertyList::write(PlistValue(root), platform::PropertyList::Format::Binary));
    }
    ~TenYearLog()
    {
        platform::Clock::setShared(nullptr);
        platform::Folders::setApplicationSupportOverride({});
    }

private:
    QTemporaryDir m_dir;
};

// A fresh controller each time (the window is made on first use), with the file loaded untimed.
void BM_OpenLogWindow(benchmark::State &state)
{
    TenYearLog log;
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
    TenYearLog log;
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
