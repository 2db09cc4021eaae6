// Costs of the circular history buffer: one sample added, a full 48-hour buffer unrolled, and
// the history archive of ten such buffers written and read back.

#include "QtBenchmarkMain.h"

#include "platform/Clock.h"
#include "platform/core/KeyedArchive.h"
#include "support/QVSCircularHistoryBuffer.h"
#include "platform/fake/FakeClock.h"

#include <benchmark/benchmark.h>


#include <memory>
#include <vector>

using platform::Clock;
using platform::FakeClock;
using platform::KeyedArchive;

namespace {

// 2880 slots of 60 seconds make 172800 seconds, that is 48 hours.
constexpr quint64 kSlots = 2880;
constexpr double kResolution = 60.0;

// The shared clock owns the fake; the returned reference stays valid until each benchmark ends
// with Clock::setShared(nullptr).
FakeClock &installFakeClock()
{
    auto clock = std::make_unique<FakeClock>();
    FakeClock *raw = clock.get();
    Clock::setShared(std::move(clock));
    return *raw;
}

// A buffer whose every slot holds a sample.
std::unique_ptr<QVSCircularHistoryBuffer> fullBuffer(FakeClock &clock, double base)
{
    auto b = QVSCircularHistoryBuffer::initWithCapacity(kSlots, kResolution);
    // The clock moves on by one resolution before each value, so every value lands in the next
    // slot and after kSlots values none is empty. The values repeat every 100 samples; i = 150
    // gives base + 50 * 0.37 = base + 18.5.
    for (quint64 i = 0; i < kSlots; ++i) {
        clock.advance(kResolution);
        b->addPresentValue(base + double(i % 100) * 0.37);
    }
    return b;
}

// Each of ten full buffers is encoded under its class name and stored as "Dataset0" to "Dataset9".
KeyedArchive::RootDictionary tenBuffers(FakeClock &clock)
{
    KeyedArchive::RootDictionary root;
    std::vector<std::unique_ptr<QVSCircularHistoryBuffer>> buffers;
    for (int i = 0; i < 10; ++i)
        buffers.push_back(fullBuffer(clock, i * 10.0));
    for (int i = 0; i < 10; ++i) {
        KeyedArchive::Object coder(QVSCircularHistoryBuffer::className());
        buffers[std::size_t(i)]->encodeWithCoder(coder);
        root.insert(QStringLiteral("Dataset%1").arg(i), coder);
    }
    return root;
}

void BM_AddPresentValue(benchmark::State &state)
{
    FakeClock &clock = installFakeClock();
    auto b = fullBuffer(clock, 1.0);
    double v = 0;
    // Buffer and clock start full, so each timed add overwrites the oldest slot.
    for (auto _ : state) {
        clock.advance(kResolution);
        b->addPresentValue(v);
        v += 0.5;
    }
    Clock::setShared(nullptr);
}
BENCHMARK(BM_AddPresentValue);

void BM_UnrollFullBuffer(benchmark::State &state)
{
    FakeClock &clock = installFakeClock();
    auto b = fullBuffer(clock, 1.0);
    // Sized to kSlots so that every slot of the full buffer fits when unrolled.
    std::vector<double> out(kSlots);
    // Copying since the oldest value covers the whole buffer.
    const QDateTime since = b->timeOfOldestValue();
    for (auto _ : state) {
        benchmark::DoNotOptimize(b->copyValuesSince(since, out));
        // ClobberMemory makes the writes into out count as observed, so they are not optimised
        // away.
        benchmark::ClobberMemory();
    }
    Clock::setShared(nullptr);
}
BENCHMARK(BM_UnrollFullBuffer);

void BM_ArchiveTenBuffers(benchmark::State &state)
{
    FakeClock &clock = installFakeClock();
    std::vector<std::unique_ptr<QVSCircularHistoryBuffer>> buffers;
    for (int i = 0; i < 10; ++i)
        buffers.push_back(fullBuffer(clock, i * 10.0));
    // Holds only the size from the last iteration. Every iteration encodes the same buffers, so
    // every size is the same.
    qsizetype bytes = 0;
    for (auto _ : state) {
        KeyedArchive::RootDictionary root;
        for (int i = 0; i < 10; ++i) {
            KeyedArchive::Object coder(QVSCircularHistoryBuffer::className());
            buffers[std::size_t(i)]->encodeWithCoder(coder);
            root.insert(QStringLiteral("Dataset%1").arg(i), coder);
        }
        const QByteArray archive = KeyedArchive::write(root);
        bytes = archive.size();
        benchmark::DoNotOptimize(archive.constData());
    }
    state.counters["archive_bytes"] = double(bytes);
    Clock::setShared(nullptr);
}
BENCHMARK(BM_ArchiveTenBuffers)->Unit(benchmark::kMicrosecond);

void BM_ReadBackTenBuffers(benchmark::State &state)
{
    FakeClock &clock = installFakeClock();
    const QByteArray archive = KeyedArchive::write(tenBuffers(clock));
    // Only the buffer class is listed, so the archive is read with just that class allowed.
    const QSet<QString> allowed{QVSCircularHistoryBuffer::className()};
    for (auto _ : state) {
        const auto read = KeyedArchive::read(archive, allowed);
        int decoded = 0;
        for (const KeyedArchive::Object &coder : read->root)
            decoded += QVSCircularHistoryBuffer::initWithCoder(coder) != nullptr;
        if (decoded != 10)
            state.SkipWithError("an archived buffer did not read back");
    }
    Clock::setShared(nullptr);
}
BENCHMARK(BM_ReadBackTenBuffers)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return runQtBenchmarks(argc, argv);
}
