// Costs of the 48-hour history: one sampling tick over every dataset of the bundle's history table
// (each value read by key from the battery model, on the dump backend and on the sysfs backend), the
// archive of full 48-hour buffers written (atomically, to a file) and read back, and the CSV text
// of all curves built.

#include "QtBenchmarkMain.h"

#include "app/history/ApplicationHistory.h"
#include "device_data/QVSSmartBattery.h"
#include "platform/Clock.h"
#include "platform/dump/DumpFile.h"
#include "platform/dump/DumpPowerSources.h"
#include "platform/dump/DumpRegistry.h"
#include "platform/Folders.h"
#include "platform/linux/power/LivePowerSources.h"
#include "platform/linux/sysfs/SysfsReader.h"
#include "platform/linux/registry/LiveRegistry.h"
#include "platform/fake/FakeClock.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// The history configuration and the path of its archive are both keyed by this serial.
const QString kSerial = QStringLiteral("BENCHSERIAL");

platform::FakeClock *installFakeClock()
{
    auto clock = std::make_unique<platform::FakeClock>();
    platform::FakeClock *raw = clock.get();
    platform::Clock::setShared(std::move(clock));
    return raw;
}

// The history of the bundle's table in a temporary application-support folder.
struct Scene
{
    // The clock and the folder override are installed before ApplicationHistory is made, so the
    // history is built with the fakes in place. enabled records whether setupHistoryConfiguration
    // succeeded for kSerial.
    Scene()
    {
        clock = installFakeClock();
        platform::Folders::setApplicationSupportOverride(dir.filePath(QStringLiteral("Ampervale")));
        history = std::make_unique<ApplicationHistory>();
        enabled = history->setupHistoryConfiguration(kSerial, nullptr);
    }
    // The history is destroyed first, while the override and the clock are still set; dir, the
    // first member, is destroyed after this body.
    ~Scene()
    {
        history.reset();
        platform::Folders::setApplicationSupportOverride({});
        platform::Clock::setShared(nullptr);
    }
    // 48 hours of minute samples, so every buffer is full.
    void fill(const QObject &battery)
    {
        // kBufferCapacity samples 60 seconds apart, so every buffer wraps exactly once.
        for (quint64 i = 0; i < HistoryArchive::kBufferCapacity; ++i) {
            clock->advance(60.0);
            history->sampleHistory(&battery);
        }
    }

    QTemporaryDir dir;
    platform::FakeClock *clock = nullptr;
    std::unique_ptr<ApplicationHistory> history;
    bool enabled = false;
};

// The dump is loaded from the embedded sample resource. forgetDescriptionOfBatteryPowerSource is
// called only after both shared backends have been replaced.
void useDumpBackend()
{
    const platform::DumpFile dump = platform::DumpFile::load(QStringLiteral(":/samples/SampleNotebook.plist"));
    platform::Registry::setShared(std::make_unique<platform::DumpRegistry>(dump));
    platform::PowerSources::setShared(std::make_unique<platform::DumpPowerSources>(dump));
    QVSSmartBattery::forgetDescriptionOfBatteryPowerSource();
}

void useSysfsBackend()
{
    const platform::SysfsReader reader(QStringLiteral(AMPERVALE_FIXTURES "/sysfs/model"));
    // The registry and the power sources share one readings object.
    const auto readings = std::make_shared<platform::PowerSupplyReadings>(reader);   // read once a tick by both
    platform::Registry::setShared(std::make_unique<platform::LiveRegistry>(readings, false));
    platform::PowerSources::setShared(std::make_unique<platform::LivePowerSources>(readings));
    QVSSmartBattery::forgetDescriptionOfBatteryPowerSource();
}

void resetBackends()
{
    platform::Registry::setShared(nullptr);
    platform::PowerSources::setShared(nullptr);
}

// The Scene is built after the caller has chosen a backend, and the battery comes from that
// backend. If the configuration failed or no battery exists, the benchmark is marked as skipped
// and returns before timing.
void runSamplingTicks(benchmark::State &state)
{
    Scene scene;
    auto batteries = QVSSmartBattery::allBatteries();
    if (!scene.enabled || batteries.empty()) {
        state.SkipWithError("no history table or no battery");
        return;
    }
    for (auto _ : state) {
        // A minute passes before each sample, as in fill, so each sample lands in a new slot.
        scene.clock->advance(60.0);
        scene.history->sampleHistory(batteries.front().get());
    }
    state.counters["datasets"] = double(scene.history->historyConfiguration()->datasets().size());
}

void BM_SamplingTick_Dump(benchmark::State &state)
{
    useDumpBackend();
    runSamplingTicks(state);
    resetBackends();
}
BENCHMARK(BM_SamplingTick_Dump)->Unit(benchmark::kMicrosecond);

void BM_SamplingTick_Sysfs(benchmark::State &state)
{
    useSysfsBackend();
    runSamplingTicks(state);
    resetBackends();
}
BENCHMARK(BM_SamplingTick_Sysfs)->Unit(benchmark::kMicrosecond);

// A stand-in battery with every sampled value as a plain property: the history's own cost.
void BM_SamplingTick_PlainValues(benchmark::State &state)
{
    // The QObject gets one dynamic property per dataset's propertyName, set to 1.5. Datasets with
    // a conditionName also get that property, set to true, so the history reads plain values
    // without any backend.
    Scene scene;
    QObject battery;
    for (const HistoryDataset &d : scene.history->historyConfiguration()->datasets()) {
        battery.setProperty(d.propertyName.constData(), 1.5);
        if (!d.conditionName.isEmpty())
            battery.setProperty(d.conditionName.constData(), true);
    }
    for (auto _ : state) {
        scene.clock->advance(60.0);
        scene.history->sampleHistory(&battery);
    }
}
BENCHMARK(BM_SamplingTick_PlainValues)->Unit(benchmark::kMicrosecond);

// Full buffers sampled from the sample notebook's battery (dump backend); false, with the benchmark
// marked skipped, when there is no history table or no battery.
bool fillFromSampleBattery(benchmark::State &state, Scene &scene)
{
    const auto batteries = QVSSmartBattery::allBatteries();
    if (!scene.enabled || batteries.empty()) {
        state.SkipWithError("no history table or no battery");
        return false;
    }
    scene.fill(*batteries.front());
    return true;
}

// Every iteration rewrites the same archive file, and the bytes counter is the file's size after
// the last write.
void BM_WriteArchive(benchmark::State &state)
{
    useDumpBackend();
    {
        Scene scene;
        if (fillFromSampleBattery(state, scene)) {
            for (auto _ : state) {
                if (!scene.history->savePersistentHistory())
                    state.SkipWithError("the archive could not be written");
            }
            state.counters["bytes"] = double(QFileInfo(HistoryArchive::pathOfPersistentHistoryArchive(kSerial)).size());
        }
    }
    resetBackends();
}
BENCHMARK(BM_WriteArchive)->Unit(benchmark::kMillisecond);

void BM_ReadArchive(benchmark::State &state)
{
    useDumpBackend();
    {
        Scene scene;
        if (fillFromSampleBattery(state, scene)) {
            // Saved once, untimed, so that the archive exists before the reads start.
            scene.history->savePersistentHistory();
            QStringList keys;
            for (const HistoryDataset &d : scene.history->historyConfiguration()->datasets())
                keys.append(d.key);
            // A separate HistoryArchive with the same serial reads the file that the history
            // wrote.
            HistoryArchive archive(kSerial);
            for (auto _ : state) {
                std::optional<HistoryBuffers> buffers = archive.loadPersistentHistory(keys);
                if (!buffers)
                    state.SkipWithError("the archive could not be read");
                benchmark::DoNotOptimize(buffers);
            }
        }
    }
    resetBackends();
}
BENCHMARK(BM_ReadArchive)->Unit(benchmark::kMillisecond);

// The characters counter is the text length from the last iteration; the buffers do not change
// between iterations.
void BM_HistoryCSVText(benchmark::State &state)
{
    useDumpBackend();
    {
        Scene scene;
        if (fillFromSampleBattery(state, scene)) {
            qint64 length = 0;
            for (auto _ : state) {
                const QString text = scene.history->historyCSVText();
                length = text.size();
                benchmark::DoNotOptimize(text);
            }
            state.counters["characters"] = double(length);
        }
    }
    resetBackends();
}
BENCHMARK(BM_HistoryCSVText)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runQtBenchmarks(argc, argv);
}
