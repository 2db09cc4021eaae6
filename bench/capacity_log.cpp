// Costs of the capacity log file: loading and saving the log of three batteries over ten years of
// daily readings (3 x 3652 readings), as the application does at start-up and on every save tick.
// The local time zone is Europe/Berlin (day codes are local days, with summer time).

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
        PlistValue::Dict known;
        for (int b = 0; b < kBatteries; ++b) {
            const QString name = QStringLiteral("bq20z45%1 %2").arg(b).arg(1000 + b);
            PlistValue::Array readings;
            readings.reserve(kDays);
            for (int day = 0; day < kDays; ++day) {
                const QDateTime at = start.addDays(day).addSecs((day * 37) % 3600);
                readings.append(PlistValue(PlistValue::Dict{
                    {QStringLiteral("LogDate"), PlistValue::fromDateTime(at)},
                    {QStringLiteral("Capacity"), PlistValue(6000.0 - day * 0.4 + (day % 7))},
                }));
            }
            root.insert(name, PlistValue(readings));
            known.insert(QStringLiteral("$bq20z45%1$%2$C0%1$").arg(b).arg(1000 + b), PlistValue(name));
        }
        root.insert(CapacityLogController::kPseudoBatteryKey,
                    PlistValue(PlistValue::Array{
                        PlistValue(PlistValue::Dict{{QStringLiteral("Version"), PlistValue(qint64(2))},
                                                    {QStringLiteral("KnownBatteries"), PlistValue(known)}}),
                        PlistValue(PlistValue::Dict{{QStringLiteral("LogDate"), PlistValue::fromDateTime(start)},
                                                    {QStringLiteral("Capacity"), PlistValue(0.0)}}),
                    }));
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

    static qint64 fileBytes() { return QFileInfo(CapacityLogController::pathForPersistentCapacityLog()).size(); }

private:
    QTemporaryDir m_dir;
};

int readingsOf(const CapacityLogController &controller)
{
    int n = 0;
    for (const LogBatteryNode *log : controller.batteryList())
        n += log->childCount();
    return n;
}

void BM_LoadTenYearLog(benchmark::State &state)
{
    TenYearLog log;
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
    TenYearLog log;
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
    TenYearLog log;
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
