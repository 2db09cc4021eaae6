// Reading every property of one battery once, as the one-second output tick does, on the dump
// backend (the sample notebook) and on the live sysfs backend over a fixture tree.
//
// Each iteration is one tick: the fake clock moves on by one second, so the sysfs registry reads
// the supply again every time and the power-source description is asked for again every tenth
// tick, as in the running application.

#include "QtBenchmarkMain.h"

#include "device_data/QVSSmartBattery.h"
#include "platform/Clock.h"
#include "platform/dump/DumpFile.h"
#include "platform/dump/DumpPowerSources.h"
#include "platform/dump/DumpRegistry.h"
#include "platform/linux/power/LivePowerSources.h"
#include "platform/linux/sysfs/SysfsReader.h"
#include "platform/linux/registry/LiveRegistry.h"
#include "platform/fake/FakeClock.h"

#include <QMetaProperty>

#include <benchmark/benchmark.h>

namespace {

platform::FakeClock *installFakeClock()
{
    auto clock = std::make_unique<platform::FakeClock>();
    platform::FakeClock *raw = clock.get();
    platform::Clock::setShared(std::move(clock));
    return raw;
}

void readEveryProperty(const QVSSmartBattery &battery)
{
    const QMetaObject *meta = battery.metaObject();
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        QVariant value = meta->property(i).read(&battery);
        benchmark::DoNotOptimize(value);
    }
}

void runTicks(benchmark::State &state, const QVSSmartBattery &battery, platform::FakeClock *clock)
{
    const int properties = battery.metaObject()->propertyCount() - battery.metaObject()->propertyOffset();
    for (auto _ : state) {
        clock->advance(1.0);
        readEveryProperty(battery);
    }
    state.counters["properties"] = properties;
    state.counters["per_property"] =
        benchmark::Counter(double(properties) * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_EveryPropertyOnce_Dump(benchmark::State &state)
{
    platform::FakeClock *clock = installFakeClock();
    const platform::DumpFile dump = platform::DumpFile::load(QStringLiteral(":/samples/SampleNotebook.plist"));
    platform::Registry::setShared(std::make_unique<platform::DumpRegistry>(dump));
    platform::PowerSources::setShared(std::make_unique<platform::DumpPowerSources>(dump));
    QVSSmartBattery::forgetDescriptionOfBatteryPowerSource();
    {
        auto batteries = QVSSmartBattery::allBatteries();
        if (batteries.empty()) {
            state.SkipWithError("the sample notebook has no battery");
            return;
        }
        runTicks(state, *batteries.front(), clock);
    }
    platform::Registry::setShared(nullptr);
    platform::PowerSources::setShared(nullptr);
}
BENCHMARK(BM_EveryPropertyOnce_Dump)->Unit(benchmark::kMicrosecond);

void BM_EveryPropertyOnce_Sysfs(benchmark::State &state)
{
    platform::FakeClock *clock = installFakeClock();
    const platform::SysfsReader reader(QStringLiteral(AMPERVALE_FIXTURES "/sysfs/model"));
    const auto readings = std::make_shared<platform::PowerSupplyReadings>(reader);   // read once a tick by both
    platform::Registry::setShared(std::make_unique<platform::LiveRegistry>(readings, false));
    platform::PowerSources::setShared(std::make_unique<platform::LivePowerSources>(readings));
    QVSSmartBattery::forgetDescriptionOfBatteryPowerSource();
    {
        auto batteries = QVSSmartBattery::allBatteries();
        if (batteries.empty()) {
            state.SkipWithError("the fixture tree has no battery");
            return;
        }
        runTicks(state, *batteries.front(), clock);
    }
    platform::Registry::setShared(nullptr);
    platform::PowerSources::setShared(nullptr);
}
BENCHMARK(BM_EveryPropertyOnce_Sysfs)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return runQtBenchmarks(argc, argv);
}
