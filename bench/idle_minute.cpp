// One simulated minute of an idle application with the overview window open, on the sample
// notebook registry: sixty output ticks one second apart, each followed by the window painting what
// changed (as the event loop does), and the minute's sampling tick. The registry's values do not
// change, so this is the cost of running all day while nothing happens.
//
// Reported per iteration (one minute): the process's CPU time (manual time, and the counter
// cpu_ms_per_minute), and the peak resident set size of the process so far (peak_rss_MB).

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
#include "platform/fake/FakeAlerts.h"
#include "platform/fake/FakeApplicationIcon.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeDefaults.h"

#include <QApplication>
#include <QMainWindow>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

namespace {

using namespace bench_support;

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double peakRssMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;   // kilobytes on Linux
}

void BM_IdleMinute_OverviewOpen(benchmark::State &state)
{
    const ApplicationBenchEnvironment environment;
    platform::FakeClock *now = &environment.clock();
    const platform::DumpFile dump = platform::DumpFile::load(QStringLiteral(":/samples/SampleNotebook.plist"));
    platform::Registry::setShared(std::make_unique<platform::DumpRegistry>(dump));
    platform::PowerSources::setShared(std::make_unique<platform::DumpPowerSources>(dump));
    platform::SystemFacts::setShared(platform::createDumpSystemFacts(dump.contents()));
    QVSSmartBattery::forgetDescriptionOfBatteryPowerSource();
    {
        ApplicationDelegate delegate;
        delegate.setFeatures(std::make_unique<WithoutBluetoothMonitors>(delegate.features()));
        if (!delegate.applicationWillFinishLaunching() || !delegate.batteryUnit()) {
            state.SkipWithError("no battery in the sample registry");
            return;
        }
        delegate.overviewWindow()->show();
        delegate.updateOutputChannels(&delegate);
        QCoreApplication::processEvents();
        double cpu = 0.0;
        for (auto _ : state) {
            const double start = processCpuSeconds();
            for (int second = 0; second < 60; ++second) {
                now->advance(1.0);
                delegate.updateOutputChannels(&delegate);
                QCoreApplication::processEvents();
            }
            delegate.performPeriodicTasks(&delegate);
            QCoreApplication::processEvents();
            const double spent = processCpuSeconds() - start;
            cpu += spent;
            state.SetIterationTime(spent);
        }
        state.counters["cpu_ms_per_minute"] = benchmark::Counter(cpu * 1000.0 / double(state.iterations()));
        state.counters["peak_rss_MB"] = benchmark::Counter(peakRssMegabytes());
        delegate.overviewWindow()->hide();
    }
}
BENCHMARK(BM_IdleMinute_OverviewOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    return runQtBenchmarks(argc, argv);
}
