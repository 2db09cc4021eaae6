// Costs of the capacity log file: loading and saving the log of three batteries over ten years of
// daily readings (3 x 3652 readings), as the application does at start-up and on every save tick.
// The local time zone is Europe/Berlin (day codes are local days, with summer time).

#include "TenYearLog.h"

#include "app/capacity_log/CapacityLogController.h"
#include "platform/Clock.h"
#include "platform/Folders.h"
#include "platform/core/PropertyList.h"
#include "platform/fake/FakeClock.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <ctime>
#include <memory>

using platform::PlistValue;

namespace {

using namespace bench_support;

// Readings that fall slowly, with a weekly ripple.
double fallingCapacity(int, int day)
{
    return 6000.0 - day * 0.4 + (day % 7);
}

int readingsOf(const CapacityLogController &controller)
{
    int n = 0;
    for (const LogBatteryNode *log : controller.batteryList())
        n += log->childCount();
    return n;
}

void BM_LoadTenYearLog(benchmark::State &state)
{
    TenYearLog log(fallingCapacity);
    int readings = 0;
    for (auto _ : state) {
        CapacityLogController controller;
        controller.loadPersistentLog();
        readings = readingsOf(controller);
    }
    if (readings != kBatteries * kDays)
        state.SkipWithError("the log did not load whole");
    state.counters["readings"] = readings;
    state.counters["file_bytes"] = double(TenYearLog::fileBytes());
}
BENCHMARK(BM_LoadTenYearLog)->Unit(benchmark::kMillisecond);

void BM_SaveTenYearLog(benchmark::State &state)
{
    TenYearLog log(fallingCapacity);
    CapacityLogController controller;
    controller.loadPersistentLog();
    for (auto _ : state) {
        if (!controller.savePersistentLog())
            state.SkipWithError("the log was not written");
    }
    state.counters["readings"] = readingsOf(controller);
    state.counters["file_bytes"] = double(TenYearLog::fileBytes());
}
BENCHMARK(BM_SaveTenYearLog)->Unit(benchmark::kMillisecond);

// The per-minute question of the daily rule: does today have a reading?
void BM_TodayHasReading(benchmark::State &state)
{
    TenYearLog log(fallingCapacity);
    CapacityLogController controller;
    controller.loadPersistentLog();
    const LogBatteryNode *node = controller.batteryList().first();
    const QDateTime now = platform::Clock::shared().now().addDays(-1);
    for (auto _ : state)
        benchmark::DoNotOptimize(node->hasLogEntryForSameDayAsDate(now));
}
BENCHMARK(BM_TodayHasReading);

} // namespace

int main(int argc, char **argv)
{
    qputenv("TZ", "Europe/Berlin");
    tzset();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
