// One output tick of the application controller with the overview window visible: the wake check,
// the battery check, the overview's announcements (every bound field re-reads its value) and cell
// values, the Dock menu and the application icon. "Repaint" also lets the window paint what changed,
// as the event loop does after each tick. On the dump backend (the sample notebook) and on the live
// sysfs backend over a fixture tree.
//
// Each iteration is one tick: the fake clock moves on by one second (the sysfs registry then reads
// the supply again, and the power-source description is asked for again every tenth tick); every
// sixtieth iteration the sampling tick runs first, untimed. On the dump the values never change;
// the "OneChange" variant serves the sample battery from an editable registry and changes its
// temperature by a tenth of a degree before every tick, so one field is shown anew each time.

#include "ApplicationBench.h"
#include "QtBenchmarkMain.h"

#include "app/ApplicationDelegate.h"
#include "app/ForwardingApplicationFeatures.h"
#include "platform/Alerts.h"
#include "platform/ApplicationIcon.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/dump/DumpFile.h"
#include "platform/dump/DumpPowerSources.h"
#include "platform/dump/DumpRegistry.h"
#include "platform/dump/DumpSystemFacts.h"
#include "platform/Folders.h"
#include "platform/linux/power/LivePowerSources.h"
#include "platform/linux/sysfs/SysfsReader.h"
#include "platform/linux/registry/LiveRegistry.h"
#include "platform/fake/FakeAlerts.h"
#include "platform/fake/FakeApplicationIcon.h"
#include "platform/fake/FakeDefaults.h"
#include "platform/fake/FakeClock.h"
#include "platform/TreeRegistry.h"

#include <QApplication>
#include <QMainWindow>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace bench_support;

enum class Backend { Dump, DumpOneChange, Sysfs };

// The battery entry of the editable registry (DumpOneChange).
platform::TreeRegistry *editableRegistry = nullptr;
platform::RegistryHandle editableBattery = 0;

void installBackend(Backend backend)
{
    if (backend == Backend::Dump || backend == Backend::DumpOneChange) {
        const platform::DumpFile dump = platform::DumpFile::load(QStringLiteral(":/samples/SampleNotebook.plist"));
        auto registry = std::make_unique<platform::DumpRegistry>(dump);
        if (backend == Backend::DumpOneChange) {
            // The sample battery's properties in a registry whose values can change.
            const auto services = registry->matchingServices(QStringLiteral("AppleSmartBattery"), false);
            const auto properties = services && !services->isEmpty() ? registry->properties(services->first())
                                                                       : std::nullopt;
            auto tree = std::make_unique<platform::TreeRegistry>();
            const platform::RegistryHandle root = tree->addEntry(0, platform::kIOServicePlane,
                                                                 QStringLiteral("IORegistryEntry"), QStringLiteral("Root"));
            editableBattery = tree->addEntry(root, platform::kIOServicePlane, QStringLiteral("AppleSmartBattery"),
                                             QStringLiteral("AppleSmartBattery"), properties.value_or(platform::PlistValue::Dict()));
            editableRegistry = tree.get();
            platform::Registry::setShared(std::move(tree));
        } else {
            platform::Registry::setShared(std::move(registry));
        }
        platform::PowerSources::setShared(std::make_unique<platform::DumpPowerSources>(dump));
        platform::SystemFacts::setShared(platform::createDumpSystemFacts(dump.contents()));
    } else {
        const platform::SysfsReader reader(QStringLiteral(AMPERVALE_FIXTURES "/sysfs/model"));
        const auto readings = std::make_shared<platform::PowerSupplyReadings>(reader);   // read once a tick by both
        platform::Registry::setShared(std::make_unique<platform::LiveRegistry>(readings, false));
        platform::PowerSources::setShared(std::make_unique<platform::LivePowerSources>(readings));
    }
    QVSSmartBattery::forgetDescriptionOfBatteryPowerSource();
}

void runOutputTicks(benchmark::State &state, Backend backend, bool repaint)
{
    const ApplicationBenchEnvironment environment;
    platform::FakeClock *now = &environment.clock();
    installBackend(backend);
    {
        ApplicationDelegate delegate;
        delegate.setFeatures(std::make_unique<WithoutBluetoothMonitors>(delegate.features()));
        if (!delegate.applicationWillFinishLaunching() || !delegate.batteryUnit()) {
            state.SkipWithError("no battery on this backend");
            return;
        }
        delegate.overviewWindow()->show();
        QCoreApplication::processEvents();
        int sinceSampling = 0;
        for (auto _ : state) {
            now->advance(1.0);
            // The sampling tick runs once a minute as in the application (untimed), so the output
            // tick never mistakes the benchmark's own minutes for a wake from sleep.
            if (++sinceSampling == 60) {
                sinceSampling = 0;
                state.PauseTiming();
                delegate.performPeriodicTasks(&delegate);
                state.ResumeTiming();
            }
            if (backend == Backend::DumpOneChange) {
                state.PauseTiming();
                editableRegistry->setProperty(editableBattery, QStringLiteral("Temperature"),
                                              platform::PlistValue(qint64(2980 + sinceSampling % 2)));
                state.ResumeTiming();
            }
            delegate.updateOutputChannels(&delegate);
            if (repaint)
                QCoreApplication::processEvents();
        }
        delegate.overviewWindow()->hide();
    }
    editableRegistry = nullptr;
}

void BM_OutputTick_Dump(benchmark::State &state) { runOutputTicks(state, Backend::Dump, false); }
void BM_OutputTickAndRepaint_Dump(benchmark::State &state) { runOutputTicks(state, Backend::Dump, true); }
void BM_OutputTickAndRepaint_DumpOneChange(benchmark::State &state)
{
    runOutputTicks(state, Backend::DumpOneChange, true);
}
void BM_OutputTick_Sysfs(benchmark::State &state) { runOutputTicks(state, Backend::Sysfs, false); }
BENCHMARK(BM_OutputTick_Dump)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OutputTickAndRepaint_Dump)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OutputTickAndRepaint_DumpOneChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OutputTick_Sysfs)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return runQtBenchmarks(argc, argv);
}
