// Costs of the capacity log file: loading and saving the log of three batteries over ten years of
// daily readings (3 x 3652 readings), as the application does at start-up and on every save tick.
// The local time zone is Europe/Berlin (day codes are local days, with summer time).

#include "TenYearLog.h"
#include "QtBenchmarkMain.h"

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

// Loading a log of one battery with state.range(0) readings, four a day (three of each day are
// kept aside): the load must grow linearly with the number of readings.
void BM_LoadLogOfReadings(benchmark::State &state)
{
    const int count = int(state.range(0));
    QTemporaryDir dir;
    platform::Folders::setApplicationSupportOverride(dir.filePath(QStringLiteral("Ampervale")));
    const QDateTime start(QDate(1990, 1, 1), QTime(3, 0), Qt::UTC);
    platform::Clock::setShared(std::make_unique<platform::FakeClock>(start.addSecs(qint64(count) * 6 * 3600)));
    PlistValue::Array readings;
    readings.reserve(count);
    for (int i = 0; i < count; ++i) {
        readings.append(PlistValue(PlistValue::Dict{
            {QStringLiteral("LogDate"), PlistValue::fromDateTime(start.addSecs(qint64(i) * 6 * 3600))},
            {QStringLiteral("Capacity"), PlistValue(6000.0 - i * 0.01)},
        }));
    }
    const QString name = QStringLiteral("bq20z451 1000");
    PlistValue::Dict root{
        {name, PlistValue(readings)},
        {CapacityLogController::kPseudoBatteryKey,
         PlistValue(PlistValue::Array{PlistValue(PlistValue::Dict{
             {QStringLiteral("Version"), PlistValue(qint64(2))},
             {QStringLiteral("KnownBatteries"), PlistValue(PlistValue::Dict{{QStringLiteral("$bq20z451$1000$"), PlistValue(name)}})},
         })})},
    };
    QDir().mkpath(platform::Folders::applicationSupport());
    QFile file(CapacityLogController::pathForPersistentCapacityLog());
    if (!file.open(QIODevice::WriteOnly)
        || file.write(platform::PropertyList::write(PlistValue(root), platform::PropertyList::Format::Binary)) <= 0)
        state.SkipWithError("the log could not be written");
    file.close();

    int shown = 0;
    for (auto _ : state) {
        CapacityLogController controller;
        controller.loadPersistentLog();
        shown = readingsOf(controller);
    }
    if (shown != (count + 3) / 4)
        state.SkipWithError("the log did not load whole");
    state.counters["readings"] = count;
    state.counters["file_bytes"] = double(QFileInfo(file).size());
    platform::Clock::setShared(nullptr);
    platform::Folders::setApplicationSupportOverride({});
}
BENCHMARK(BM_LoadLogOfReadings)->Arg(4096)->Arg(16384)->Arg(65536)->Unit(benchmark::kMillisecond);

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
    return runQtBenchmarks(argc, argv);
}
