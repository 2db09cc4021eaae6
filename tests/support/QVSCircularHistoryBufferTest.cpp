/*
 * Tests the circular history buffer: a fixed number of slots spaced one time resolution apart,
 * ending at the time of the latest sample, each slot holding a 32-bit fixed-point value in 1/256
 * steps or an empty marker. The fixture pins a fake clock. addPresentValue files each sample by
 * how far the clock has moved since timeOfLatestValue, and copyValuesSince reads the slots back
 * oldest first. The archive tests write buffers through encodeWithCoder and read them back through
 * initWithCoder. They check both the stored layout and how decoding adjusts the ring to the time
 * that passed since writing.
 */
#include "common/ScopedTestEnvironment.h"
#include "support/QVSCircularHistoryBuffer.h"

#include "platform/Clock.h"
#include "platform/core/KeyedArchive.h"
#include "platform/core/Log.h"
#include "platform/core/PropertyList.h"
#include "platform/fake/FakeClock.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using platform::Clock;
using platform::FakeClock;
using platform::KeyedArchive;
using platform::LogCapture;
using platform::PlistValue;

namespace {

// Every empty or unstorable slot reads back as this value, so the tests compare against it rather
// than a literal.
constexpr double NV = QVSCircularHistoryBuffer::valueIndicatingNoValue();
// The class name handed to the archive reader, and the class the layout test expects on the buffer
// object.
const QString kBufferClass = QStringLiteral("QVSCircularHistoryBuffer");

class CircularHistoryBufferTest : public ::testing::Test
{
protected:
    ScopedTestEnvironment testEnvironment;

    // Fixes the fake clock at a whole second, so every expected time is an exact offset from it. A
    // buffer made afterwards takes this time as its latest time.
    void SetUp() override
    {
        m_clock = &testEnvironment.clock();
        m_clock->setNow(QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
    }

    FakeClock &clock() { return *m_clock; }
    QDateTime now() const { return m_clock->now(); }

    // The EXPECT flags a refused capacity or resolution in the calling test, but the null result
    // is still returned to the caller.
    std::unique_ptr<QVSCircularHistoryBuffer> make(quint64 capacity, double resolution = 60.0)
    {
        auto b = QVSCircularHistoryBuffer::initWithCapacity(capacity, resolution);
        EXPECT_NE(b, nullptr);
        return b;
    }

    // Adds the values one resolution apart, the first one resolution after the latest time.
    void addEvery(QVSCircularHistoryBuffer &b, std::initializer_list<double> values)
    {
        for (double v : values) {
            // The resolution is in seconds and the fake clock counts milliseconds: 60.0 becomes
            // 60000 ms. For 1.1 the product is 1100.0000000000002, which the cast truncates to
            // 1100.
            clock().advanceMs(qint64(b.timeResolution() * 1000));
            b.addPresentValue(v);
        }
    }

    static std::vector<double> unrollSince(const QVSCircularHistoryBuffer &b, const QDateTime &since)
    {
        // Sized to the whole ring and prefilled with a sentinel. The count returned by
        // copyValuesSince trims it, so a sentinel left in the result would mean a slot was counted
        // but not written.
        std::vector<double> out(b.capacity(), -12345.0);
        out.resize(b.copyValuesSince(since, out));
        return out;
    }
    static std::vector<double> unrollAll(const QVSCircularHistoryBuffer &b)
    {
        // Starting at the oldest time yields every slot, empty ones included, oldest first.
        return unrollSince(b, b.timeOfOldestValue());
    }
    // The newest n values.
    static std::vector<double> newest(const QVSCircularHistoryBuffer &b, int n)
    {
        // Going back n whole resolutions from the latest time yields exactly n values. For n = 3
        // at 60 s that is 180 s back, giving the three newest.
        return unrollSince(b, b.timeOfLatestValue().addMSecs(-qint64(n * b.timeResolution() * 1000)));
    }

private:
    // Points at the clock owned by testEnvironment, which lives as long as the fixture.
    FakeClock *m_clock = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Creation and slot encoding

TEST_F(CircularHistoryBufferTest, DefaultBufferIsTwoEmptySlotsOfOneSecond)
{
    // In a default-constructed buffer, slot 0 counts as the latest slot and holds nothing, so both
    // slots unroll as empty.
    const QVSCircularHistoryBuffer b;
    EXPECT_EQ(b.capacity(), 2u);
    EXPECT_EQ(b.timeResolution(), 1.0);
    EXPECT_EQ(b.timeOfLatestValue(), now());
    EXPECT_EQ(b.currentIndex(), 0u);
    EXPECT_EQ(unrollAll(b), (std::vector<double>{NV, NV}));
    // 16 bytes is two slots of eight bytes, one double for each value an unroll writes.
    EXPECT_EQ(b.sizeToUnrollValueBuffer(), 16u);
    EXPECT_EQ(b.description(), QStringLiteral("<QVSCircularHistoryBuffer>: 2 values with 1.000000s time "
                                              "resolution, latest value from 2023-11-14 22:13:20 +0000."));
}

TEST_F(CircularHistoryBufferTest, CreationRefusesUnusableCapacityOrResolution)
{
    struct Case { quint64 capacity; double resolution; bool ok; };
    // The accepted cases run up to kMaximumCapacity. The refused ones are capacity zero,
    // capacities above the maximum (1 << 62 included), and any resolution that is not positive and
    // finite.
    const Case cases[] = {
        {2880, 60.0, true}, {1, 0.5, true}, {QVSCircularHistoryBuffer::kMaximumCapacity, 1.0, true},
        {0, 60.0, false}, {QVSCircularHistoryBuffer::kMaximumCapacity + 1, 60.0, false},
        {quint64(1) << 62, 60.0, false}, {10, 0.0, false}, {10, -60.0, false},
        {10, std::nan(""), false}, {10, std::numeric_limits<double>::infinity(), false},
    };
    for (const Case &c : cases) {
        auto b = QVSCircularHistoryBuffer::initWithCapacity(c.capacity, c.resolution);
        EXPECT_EQ(b != nullptr, c.ok) << c.capacity << " " << c.resolution;
        // Only accepted buffers are inspected. They keep the requested capacity and start with the
        // clock's present time as their latest time.
        if (b) {
            EXPECT_EQ(b->capacity(), c.capacity);
            EXPECT_EQ(b->timeOfLatestValue(), now());
        }
    }
}

TEST_F(CircularHistoryBufferTest, SamplesAreStoredAsFixedPointAndUnstorableOnesReadAsNoValue)
{
    struct Case { double in; double out; };
    // Each input is read back as trunc(in × 256) / 256. For example, 8388607.99 × 256 =
    // 2147483645.44 is kept as 2147483645. 8388608 × 256 = 2^31 lies above the largest 32-bit
    // integer. −8388608 × 256 is exactly the smallest one, which reads as no value.
    const Case cases[] = {
        {12.3456, 3160.0 / 256.0},          // cut toward zero to 1/256
        {-12.3456, -3160.0 / 256.0},
        {0.0, 0.0},
        {NV, NV},                           // the marker itself
        {-0.004, NV},                       // trunc(-1.024) = -1, the empty slot
        {-1.0 / 256.0, NV},
        {8388607.99, 2147483645.0 / 256.0}, // the largest range still fits
        {-8388607.0, -8388607.0},
        {-8388608.0, NV},                   // the smallest integer marks an unstorable sample
        {8388608.0, NV},                    // does not fit
        {-1e12, NV},
        {std::nan(""), NV},
        {std::numeric_limits<double>::infinity(), NV},
        {-std::numeric_limits<double>::infinity(), NV},
    };
    for (const Case &c : cases) {
        // A fresh buffer per case, so an earlier case's slot cannot show up in the next
        // comparison.
        auto b = make(4);
        addEvery(*b, {c.in});
        EXPECT_EQ(newest(*b, 1), std::vector<double>{c.out}) << c.in;
    }
}

// ---------------------------------------------------------------------------------------------
// The time model

TEST_F(CircularHistoryBufferTest, EachSlotHoldsTheSampleOfItsTime)
{
    // Five samples at +60 s through +300 s fill the five newest of ten slots. The five older slots
    // never received a sample.
    auto b = make(10);
    const QDateTime start = now();
    addEvery(*b, {1, 2, 3, 4, 5});
    const QDateTime latest = b->timeOfLatestValue();
    EXPECT_EQ(latest, start.addSecs(300));

    // n whole resolutions before the latest time yield the n newest values: out[i] is the sample
    // of time latest - (n - 1 - i) x resolution, and the sample at the start itself is not included.
    EXPECT_EQ(unrollSince(*b, latest.addSecs(-180)), (std::vector<double>{3, 4, 5}));
    EXPECT_EQ(unrollSince(*b, latest.addSecs(-300)), (std::vector<double>{1, 2, 3, 4, 5}));
    // 90 s is one and a half resolutions and yields only the newest value, so a partial resolution
    // adds no slot. Starting at the latest time itself still yields the newest sample.
    EXPECT_EQ(unrollSince(*b, latest.addSecs(-90)), (std::vector<double>{5}));
    EXPECT_EQ(unrollSince(*b, latest), (std::vector<double>{5}));
    // The oldest time lies capacity × resolution = 600 s before the latest, and starting there
    // yields all ten slots.
    EXPECT_EQ(unrollSince(*b, b->timeOfOldestValue()), (std::vector<double>{NV, NV, NV, NV, NV, 1, 2, 3, 4, 5}));
    EXPECT_EQ(b->timeOfOldestValue(), latest.addSecs(-600));
    // Outside the history: nothing.
    EXPECT_TRUE(unrollSince(*b, latest.addMSecs(1)).empty());
    // A start just under one resolution before the oldest time (659 s back) still yields the whole
    // ring. At 660 s, eleven resolutions back, nothing comes back, the same as for a start after
    // the latest time or an invalid date.
    EXPECT_EQ(unrollSince(*b, latest.addSecs(-659)).size(), 10u);
    EXPECT_TRUE(unrollSince(*b, latest.addSecs(-660)).empty());
    EXPECT_TRUE(unrollSince(*b, QDateTime()).empty());
}

TEST_F(CircularHistoryBufferTest, LateSamplesLeaveGapsAndEarlySamplesAreDropped)
{
    // afterSeconds is measured from the first sample, and emptiesBefore counts the empty slots
    // between sample 1 and sample 2.
    struct Case { double afterSeconds; bool stored; int emptiesBefore; };
    // The cases show the rule. Below half a resolution (30 s) the sample is dropped. From 30 s up
    // to 120 s it takes the next slot. Each further whole resolution adds one empty slot, so 600 s
    // = 10 resolutions leaves 9 empties.
    const Case cases[] = {
        {0, false, 0},   {29, false, 0},    {29.999, false, 0},
        {30, true, 0},   {59.999, true, 0}, {60, true, 0},      {119.999, true, 0},
        {120, true, 1},  {179.999, true, 1}, {600, true, 9},
        {-30, false, 0}, {-60, false, 0},   // up to one resolution before the newest: dropped
    };
    for (const Case &c : cases) {
        auto b = make(20);
        addEvery(*b, {1});
        const QDateTime before = b->timeOfLatestValue();
        clock().advanceMs(std::llround(c.afterSeconds * 1000));
        b->addPresentValue(2);
        if (!c.stored) {
            // A dropped sample leaves both the latest time and the newest value untouched.
            EXPECT_EQ(b->timeOfLatestValue(), before) << c.afterSeconds;
            EXPECT_EQ(newest(*b, 1), std::vector<double>{1}) << c.afterSeconds;
            continue;
        }
        // A stored sample moves the latest time to the clock's present, not to a whole number of
        // resolutions after the previous latest time.
        EXPECT_EQ(b->timeOfLatestValue(), now()) << c.afterSeconds;
        std::vector<double> expected{1};
        expected.insert(expected.end(), std::size_t(c.emptiesBefore), NV);
        expected.push_back(2);
        EXPECT_EQ(newest(*b, c.emptiesBefore + 2), expected) << c.afterSeconds;
    }
}

TEST_F(CircularHistoryBufferTest, GapLongerThanTheCapacityClearsTheRing)
{
    // Ten hours is 600 resolutions, far more than four slots, so every earlier sample falls out
    // and only the new one remains.
    auto b = make(4);
    addEvery(*b, {1, 2, 3, 4});
    clock().advance(10 * 3600);
    b->addPresentValue(9);
    EXPECT_EQ(unrollAll(*b), (std::vector<double>{NV, NV, NV, 9}));
    EXPECT_EQ(b->timeOfLatestValue(), now());
}

// A clock set back must not move the stored samples to other times (a later start with the right
// clock would find them all too old): samples before the latest one are dropped until the clock
// has passed it.
TEST_F(CircularHistoryBufferTest, ClockSetBackKeepsTheStoredSamplesAtTheirTimes)
{
    auto b = make(10);
    addEvery(*b, {1, 2});
    const QDateTime latest = b->timeOfLatestValue();
    clock().setNow(now().addSecs(-3 * 3600));       // a clock correction of three hours
    // Three hours before the latest sample: this sample is dropped, and the latest time stays
    // where it was.
    b->addPresentValue(3);
    EXPECT_EQ(b->timeOfLatestValue(), latest);
    EXPECT_EQ(newest(*b, 2), (std::vector<double>{1, 2}));

    // Once the clock has passed the latest sample, the time rules apply as usual.
    clock().setNow(latest.addSecs(60));
    b->addPresentValue(4);
    // latest + 60 s is one resolution after the latest sample, so 4 lands in the very next slot
    // with no empties.
    EXPECT_EQ(newest(*b, 3), (std::vector<double>{1, 2, 4}));
    EXPECT_EQ(b->timeOfLatestValue(), now());
}

TEST_F(CircularHistoryBufferTest, RingWrapsAround)
{
    auto b = make(4);
    addEvery(*b, {1, 2, 3, 4});
    // currentIndex is the slot of the newest sample and advances by one modulo the capacity per
    // stored sample. Four samples starting from slot 0 bring it back to 0, and six bring it to 2.
    EXPECT_EQ(b->currentIndex(), 0u);     // wrapped onto slot 0
    EXPECT_EQ(unrollAll(*b), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(newest(*b, 3), (std::vector<double>{2, 3, 4}));
    addEvery(*b, {5, 6});
    EXPECT_EQ(b->currentIndex(), 2u);
    EXPECT_EQ(unrollAll(*b), (std::vector<double>{3, 4, 5, 6}));
    EXPECT_EQ(newest(*b, 2), (std::vector<double>{5, 6}));
}

TEST_F(CircularHistoryBufferTest, UnrollNeverWritesPastTheGivenSpan)
{
    auto b = make(10);
    addEvery(*b, {1, 2, 3, 4, 5});
    std::vector<double> out(12, -7.0);
    // Handed a span of 3 where the ring has ten slots, the copy is limited to the span's size and
    // the rest of out stays untouched.
    EXPECT_EQ(b->copyValuesSince(b->timeOfOldestValue(), std::span<double>(out).first(3)), 3u);
    // The newest values that fit, still oldest first and ending with the newest.
    EXPECT_EQ(out, (std::vector<double>{3, 4, 5, -7, -7, -7, -7, -7, -7, -7, -7, -7}));
    // An empty span receives nothing, and the call returns 0.
    EXPECT_EQ(b->copyValuesSince(b->timeOfOldestValue(), std::span<double>()), 0u);
}

TEST_F(CircularHistoryBufferTest, NoValueIsLostBetweenTheNewestAndTheOldest)
{
    // A 48-hour history sampled every minute: every sample comes back.
    auto day = make(2880);
    // 2880 one-minute steps fill every slot exactly once, going from slot 1 around to slot 0.
    for (int i = 0; i < 2880; ++i) {
        clock().advance(60);
        day->addPresentValue(i);
    }
    std::vector<double> all = unrollAll(*day);
    ASSERT_EQ(all.size(), 2880u);
    for (int i = 0; i < 2880; ++i)
        EXPECT_EQ(all[std::size_t(i)], i);
    // Going back exactly capacity × resolution from the latest time reaches the oldest slot.
    EXPECT_EQ(unrollSince(*day, day->timeOfLatestValue().addSecs(-2880 * 60)).size(), 2880u);

    // A resolution that is no exact binary fraction (1.1 s = 1100.0000000000002 ms as computed).
    auto odd = make(1000, 1.1);
    for (int i = 0; i < 1000; ++i) {
        // The clock steps exactly 1100 ms while the computed resolution is slightly larger. Each
        // step must still count as one whole resolution and not fall just short of it.
        clock().advanceMs(1100);
        odd->addPresentValue(i);
    }
    all = unrollAll(*odd);
    ASSERT_EQ(all.size(), 1000u);
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(all[std::size_t(i)], i);
    EXPECT_EQ(newest(*odd, 7).size(), 7u);
    clock().advanceMs(2200);                // exactly two resolutions: one empty slot between
    odd->addPresentValue(5000);
    EXPECT_EQ(newest(*odd, 3), (std::vector<double>{999, NV, 5000}));

    // A resolution of no whole number of milliseconds: the oldest time is rounded to the
    // millisecond, and still every slot unrolls.
    for (double resolution : {60.00781249998727, 0.0015, 7.0003}) {
        // No samples are added. These cases check only that the time arithmetic of an empty ring
        // yields every slot, and the n newest, for resolutions with sub-millisecond parts.
        auto fine = make(8, resolution);
        EXPECT_EQ(unrollAll(*fine).size(), 8u) << resolution;
        EXPECT_EQ(newest(*fine, 5).size(), 5u) << resolution;
    }
}

TEST_F(CircularHistoryBufferTest, AppendingEmptyValuesAndErasingKeepTheLatestTime)
{
    auto b = make(5);
    addEvery(*b, {1, 2, 3});
    const QDateTime latest = b->timeOfLatestValue();
    // A count of zero changes nothing.
    b->appendEmptyValuesWithCount(0);
    EXPECT_EQ(unrollAll(*b), (std::vector<double>{NV, NV, 1, 2, 3}));
    // Two empty slots are appended as the newest and push the two oldest empties out, while the
    // latest time stays where it was.
    b->appendEmptyValuesWithCount(2);
    EXPECT_EQ(unrollAll(*b), (std::vector<double>{1, 2, 3, NV, NV}));
    // The largest quint64 count empties all five slots, and the latest time is still unchanged
    // afterwards.
    b->appendEmptyValuesWithCount(std::numeric_limits<quint64>::max());
    EXPECT_EQ(unrollAll(*b), std::vector<double>(5, NV));
    EXPECT_EQ(b->timeOfLatestValue(), latest);

    addEvery(*b, {4});
    // Erasing empties every slot and resets currentIndex to 0. It keeps the latest time of the
    // last sample, which is one resolution after latest.
    b->eraseAllValues();
    EXPECT_EQ(unrollAll(*b), std::vector<double>(5, NV));
    EXPECT_EQ(b->currentIndex(), 0u);
    EXPECT_EQ(b->timeOfLatestValue(), latest.addSecs(60));
}

TEST_F(CircularHistoryBufferTest, ResizingKeepsTheNewestSamplesAtTheirTimes)
{
    auto b = make(10);
    addEvery(*b, {1, 2, 3, 4, 5});
    const QDateTime latest = b->timeOfLatestValue();
    // Shrinking from 10 to 4 keeps the four newest samples, laid out oldest first from slot 0, so
    // the newest ends in slot 3.
    ASSERT_TRUE(b->resizeToNewCapacity(4));
    EXPECT_EQ(b->capacity(), 4u);
    EXPECT_EQ(b->currentIndex(), 3u);               // the newest in the last slot
    EXPECT_EQ(b->timeOfLatestValue(), latest);
    EXPECT_EQ(unrollAll(*b), (std::vector<double>{2, 3, 4, 5}));

    // A full, wrapped ring grows: every sample kept, the new slots empty and older.
    auto full = make(4);
    // Six samples on four slots wrap around, leaving 3, 4, 5 and 6 with the newest in slot 2.
    addEvery(*full, {1, 2, 3, 4, 5, 6});
    // Growing to 10 again lays the kept samples out from slot 0, with the newest in slot 3. The
    // six new slots follow it and, in ring order, count as the oldest, which is why they read as
    // empty.
    ASSERT_TRUE(full->resizeToNewCapacity(10));
    EXPECT_EQ(full->currentIndex(), 3u);
    EXPECT_EQ(unrollAll(*full), (std::vector<double>{NV, NV, NV, NV, NV, NV, 3, 4, 5, 6}));
    // Samples added afterwards go on from the newest.
    addEvery(*full, {7});
    EXPECT_EQ(newest(*full, 5), (std::vector<double>{3, 4, 5, 6, 7}));

    // Resizing to the same capacity, or to a refused one, leaves the buffer equal to this copy.
    // Capacity 1 is refused here even though initWithCapacity accepts it.
    const QVSCircularHistoryBuffer before = *full;
    EXPECT_TRUE(full->resizeToNewCapacity(10));
    EXPECT_EQ(*full, before);
    for (quint64 refused : {quint64(0), quint64(1), QVSCircularHistoryBuffer::kMaximumCapacity + 1}) {
        EXPECT_FALSE(full->resizeToNewCapacity(refused));
        EXPECT_EQ(*full, before);
    }
}

// ---------------------------------------------------------------------------------------------
// Archiving

class CircularHistoryBufferArchiveTest : public CircularHistoryBufferTest
{
protected:
    // Encodes the buffer into a fresh archive object that carries the buffer's class name and
    // becomes one entry of a root dictionary.
    static KeyedArchive::Object encode(const QVSCircularHistoryBuffer &b)
    {
        KeyedArchive::Object o(QVSCircularHistoryBuffer::className());
        b.encodeWithCoder(o);
        return o;
    }

    // Writes the objects, reads the archive back and decodes every entry that came through.
    static std::map<QString, std::unique_ptr<QVSCircularHistoryBuffer>> roundTrip(const KeyedArchive::RootDictionary &root)
    {
        const QByteArray bytes = KeyedArchive::write(root);
        EXPECT_FALSE(bytes.isEmpty());
        std::map<QString, std::unique_ptr<QVSCircularHistoryBuffer>> out;
        // The reader is given the buffer class name along with the bytes. If the read fails, the
        // map comes back empty and the caller's size checks fail.
        const auto read = KeyedArchive::read(bytes, {kBufferClass});
        EXPECT_TRUE(read.has_value());
        if (!read)
            return out;
        for (auto it = read->root.constBegin(); it != read->root.constEnd(); ++it)
            out[it.key()] = QVSCircularHistoryBuffer::initWithCoder(it.value(), it.key());
        return out;
    }
};

TEST_F(CircularHistoryBufferArchiveTest, ArchivedBuffersReadBackEqual)
{
    auto a = make(2880);
    auto b = make(7, 0.5);
    // 1e12 does not fit the fixed-point range, and NV is stored as empty, so both read back as no
    // value and equality still holds.
    addEvery(*a, {1.5, NV, -3.25, 1e12});
    addEvery(*b, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    // c has no samples, which covers a ring made only of empty slots.
    auto c = make(3);

    const auto read = roundTrip({{QStringLiteral("A"), encode(*a)}, {QStringLiteral("B"), encode(*b)},
                                 {QStringLiteral("C"), encode(*c)}});
    ASSERT_EQ(read.size(), 3u);
    ASSERT_TRUE(read.at(QStringLiteral("A")) && read.at(QStringLiteral("B")) && read.at(QStringLiteral("C")));
    EXPECT_EQ(*read.at(QStringLiteral("A")), *a);
    EXPECT_EQ(*read.at(QStringLiteral("B")), *b);
    EXPECT_EQ(*read.at(QStringLiteral("C")), *c);
}

TEST_F(CircularHistoryBufferArchiveTest, ArchiveIsAPlainBinaryPropertyListOfTheKeyedLayout)
{
    auto b = make(2880);
    addEvery(*b, {2.5, 3});
    const QByteArray bytes = KeyedArchive::write({{QStringLiteral("Voltage"), encode(*b)}});
    // The bytes must start with the binary property list header, so that a property list reader
    // can parse them below.
    ASSERT_TRUE(bytes.startsWith("bplist00"));

    const std::optional<PlistValue> archive = platform::PropertyList::read(bytes);
    ASSERT_TRUE(archive.has_value());
    const PlistValue::Array objects = archive->value(QStringLiteral("$objects")).arrayValue().value_or(PlistValue::Array());
    // Object references are UIDs that index the $objects array. at resolves a reference, and
    // classOf follows an object's $class reference to its class name.
    const auto at = [&](const PlistValue &ref) { return objects.at(qsizetype(*ref.uid())); };
    const auto classOf = [&](const PlistValue &o) {
        return at(o.value(QStringLiteral("$class"))).value(QStringLiteral("$classname")).stringValue().value_or(QString());
    };
    EXPECT_EQ(archive->value(QStringLiteral("$archiver")), PlistValue("NSKeyedArchiver"));
    EXPECT_EQ(archive->value(QStringLiteral("$version")), PlistValue(100000));
    // Entry 0 of the object table holds the null marker.
    EXPECT_EQ(objects.first(), PlistValue("$null"));
    const PlistValue root = at(archive->value(QStringLiteral("$top")).value(QStringLiteral("root")));
    EXPECT_EQ(classOf(root), QStringLiteral("NSMutableDictionary"));
    // The root is a dictionary object whose NS.keys and NS.objects arrays hold references in
    // matching order.
    EXPECT_EQ(at(root.value(QStringLiteral("NS.keys")).arrayValue().value().at(0)), PlistValue("Voltage"));

    const PlistValue buffer = at(root.value(QStringLiteral("NS.objects")).arrayValue().value().at(0));
    EXPECT_EQ(classOf(buffer), kBufferClass);
    EXPECT_EQ(buffer.value(QStringLiteral("Capacity")), PlistValue(2880));
    EXPECT_EQ(buffer.value(QStringLiteral("TimeResolution")), PlistValue(60.0));
    // After two samples starting from slot 0, the newest sits in slot 2.
    EXPECT_EQ(buffer.value(QStringLiteral("Index")), PlistValue(2));
    const QByteArray history = buffer.value(QStringLiteral("History")).dataValue().value_or(QByteArray());
    // History holds capacity × 4 bytes, one little-endian 32-bit fixed-point value per slot. Slot
    // 0 still holds the empty value −1, and slot 2 holds 3 × 256 = 768.
    ASSERT_EQ(history.size(), 2880 * 4);
    EXPECT_EQ(qFromLittleEndian<qint32>(history.constData() + 0), -1);
    EXPECT_EQ(qFromLittleEndian<qint32>(history.constData() + 4), 640);      // 2.5 x 256
    EXPECT_EQ(qFromLittleEndian<qint32>(history.constData() + 8), 768);
    // The latest time is stored as a separate date object referenced from the buffer. The two
    // samples moved it 120 s past the fixed start.
    const PlistValue date = at(buffer.value(QStringLiteral("LatestTime")));
    EXPECT_EQ(classOf(date), QStringLiteral("NSDate"));
    // 1700000120 s since 1970 is 721692920 s since 2001.
    EXPECT_EQ(date.value(QStringLiteral("NS.time")), PlistValue(721692920.0));
}

TEST_F(CircularHistoryBufferArchiveTest, DecodingFillsTheTimeSinceWritingWithEmptySlots)
{
    auto b = make(20);
    addEvery(*b, {1, 2, 3});
    const KeyedArchive::Object archived = encode(*b);

    // Decoding within one resolution of the written latest time restores the buffer unchanged.
    clock().advance(60);           // up to one resolution: kept as it was
    auto same = QVSCircularHistoryBuffer::initWithCoder(archived);
    ASSERT_TRUE(same);
    EXPECT_EQ(*same, *b);

    clock().advance(540);          // ten minutes after writing
    // 600 s after writing is ten resolutions. Decoding appends ten empty slots after 1, 2 and 3
    // and sets the latest time to now.
    auto later = QVSCircularHistoryBuffer::initWithCoder(archived);
    ASSERT_TRUE(later);
    EXPECT_EQ(later->timeOfLatestValue(), now());
    EXPECT_EQ(newest(*later, 13), (std::vector<double>{1, 2, 3, NV, NV, NV, NV, NV, NV, NV, NV, NV, NV}));
    // The first sample right after loading is less than half a step after the latest time.
    clock().advance(5);
    later->addPresentValue(4);
    EXPECT_EQ(later->timeOfLatestValue(), now().addSecs(-5));

    // A week is far more than the 20 minutes the ring covers, so every slot decodes empty.
    clock().advance(7 * 86400);    // a week: the whole ring is empty
    auto old = QVSCircularHistoryBuffer::initWithCoder(archived);
    ASSERT_TRUE(old);
    EXPECT_EQ(unrollAll(*old), std::vector<double>(20, NV));
}

TEST_F(CircularHistoryBufferArchiveTest, DecodingALatestTimeInTheFutureKeepsEverySampleAtItsTime)
{
    auto b = make(20);
    addEvery(*b, {1, 2, 3});
    const KeyedArchive::Object archived = encode(*b);
    const QDateTime written = b->timeOfLatestValue();

    clock().setNow(written.addSecs(-30));        // less than a resolution back: kept
    auto near = QVSCircularHistoryBuffer::initWithCoder(archived);
    ASSERT_TRUE(near);
    EXPECT_EQ(near->timeOfLatestValue(), written);

    clock().setNow(written.addDays(-2));         // the clock went back two days
    LogCapture log;
    auto future = QVSCircularHistoryBuffer::initWithCoder(archived, QStringLiteral("Voltage"));
    ASSERT_TRUE(future);
    EXPECT_EQ(*future, *b);                      // as it was written
    EXPECT_EQ(log.count(QStringLiteral("Unarchived history buffer 'Voltage' has its latest sample 172800 s after")), 1);
    clock().advance(60);
    future->addPresentValue(4);                  // dropped: before the latest sample
    EXPECT_EQ(*future, *b);

    // Absurd but finite dates are taken as far future (kept, at the limit of the times held) or
    // far past (now, the ring empty).
    for (double t : {1e300, -1e300}) {
        // Only LatestTime is replaced, with dates far outside any time the clock can hold.
        KeyedArchive::Object odd = archived;
        odd.encodeDate(QStringLiteral("LatestTime"), PlistValue::Date{t});
        auto decoded = QVSCircularHistoryBuffer::initWithCoder(odd);
        ASSERT_TRUE(decoded) << t;
        if (t > 0)
            EXPECT_GT(decoded->timeOfLatestValue(), now().addYears(100000)) << t;
        else
            EXPECT_EQ(decoded->timeOfLatestValue(), now()) << t;
    }
}

TEST_F(CircularHistoryBufferArchiveTest, BadBufferIsRefusedAndOnlyItIsLost)
{
    struct Case { const char *name; std::function<void(KeyedArchive::Object &)> edit; QString message; };
    // Builds an edit that sets one field, or removes it when v is null. It then rebuilds the
    // object from scratch, re-encoding each remaining integer, real, data or date field. Fields of
    // any other kind are left out of the copy.
    const auto set = [](const char *key, const PlistValue &v) {
        return [key, v](KeyedArchive::Object &o) {
            PlistValue::Dict fields = o.fields();
            if (v.isNull())
                fields.remove(QString::fromLatin1(key));
            else
                fields.insert(QString::fromLatin1(key), v);
            KeyedArchive::Object copy(o.className());
            for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
                if (it->isInteger())
                    copy.encodeInt64(it.key(), *it->integer());
                else if (it->isReal())
                    copy.encodeDouble(it.key(), *it->real());
                else if (it->isData())
                    copy.encodeBytes(it.key(), *it->data());
                else if (it->isDate())
                    copy.encodeDate(it.key(), *it->date());
            }
            o = copy;
        };
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Each case breaks one field of a valid 16-slot buffer, and the expected text is part of the
    // critical message naming the entry. A real Capacity is reported as 0. 64 is 16 slots × 4
    // bytes.
    const Case cases[] = {
        {"capacity 0", set("Capacity", PlistValue(0)), QStringLiteral("has invalid capacity (0).")},
        {"capacity overflowing x4", set("Capacity", PlistValue(qint64(1) << 62)), QStringLiteral("has invalid capacity")},
        {"capacity negative", set("Capacity", PlistValue(-1)), QStringLiteral("has invalid capacity")},
        {"capacity over the cap", set("Capacity", PlistValue(qint64(QVSCircularHistoryBuffer::kMaximumCapacity) + 1)),
         QStringLiteral("has invalid capacity")},
        {"capacity as real", set("Capacity", PlistValue(16.0)), QStringLiteral("has invalid capacity (0).")},
        {"resolution 0", set("TimeResolution", PlistValue(0.0)), QStringLiteral("has invalid time resolution")},
        {"resolution negative", set("TimeResolution", PlistValue(-60.0)), QStringLiteral("has invalid time resolution")},
        {"resolution NaN", set("TimeResolution", PlistValue(std::nan(""))), QStringLiteral("has invalid time resolution")},
        {"resolution infinite", set("TimeResolution", PlistValue(inf)), QStringLiteral("has invalid time resolution")},
        {"history short", set("History", PlistValue(QByteArray(16 * 4 - 1, '\0'))),
         QStringLiteral("has invalid buffer length (63 instead of 64).")},
        {"history long", set("History", PlistValue(QByteArray(17 * 4, '\0'))),
         QStringLiteral("has invalid buffer length (68 instead of 64).")},
        {"history missing", set("History", PlistValue()), QStringLiteral("has invalid buffer length (0 instead of 64).")},
        {"index at capacity", set("Index", PlistValue(16)), QStringLiteral("has invalid index (16 for capacity 16).")},
        {"index negative", set("Index", PlistValue(-1)), QStringLiteral("has invalid index")},
        {"latest time missing", set("LatestTime", PlistValue()), QStringLiteral("has no valid latest time.")},
        {"latest time not a date", set("LatestTime", PlistValue(721692920.0)), QStringLiteral("has no valid latest time.")},
        {"latest time NaN", set("LatestTime", PlistValue(PlistValue::Date{std::nan("")})),
         QStringLiteral("has no valid latest time.")},
        {"latest time infinite", set("LatestTime", PlistValue(PlistValue::Date{-inf})),
         QStringLiteral("has no valid latest time.")},
    };
    auto good = make(16);
    addEvery(*good, {1, 2, 3});
    for (const Case &c : cases) {
        // Good and Bad go into the same archive, so each case also checks that refusing one entry
        // does not lose the other.
        KeyedArchive::Object bad = encode(*good);
        c.edit(bad);
        LogCapture log;
        const auto read = roundTrip({{QStringLiteral("Good"), encode(*good)}, {QStringLiteral("Bad"), bad}});
        ASSERT_EQ(read.size(), 2u) << c.name;
        EXPECT_EQ(read.at(QStringLiteral("Bad")), nullptr) << c.name;
        ASSERT_NE(read.at(QStringLiteral("Good")), nullptr) << c.name;
        EXPECT_EQ(*read.at(QStringLiteral("Good")), *good) << c.name;
        // The message must be logged at critical level, name the entry as 'Bad', and contain the
        // case's text.
        bool logged = false;
        for (const QString &line : log.messages())
            logged = logged || (line.startsWith(QStringLiteral("critical: ")) && line.contains(QStringLiteral("Unarchived history buffer 'Bad' "))
                                && line.contains(c.message));
        EXPECT_TRUE(logged) << c.name << ": " << log.messages().join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(CircularHistoryBufferArchiveTest, ArchivedSmallestIntegerReadsAsNoValue)
{
    auto b = make(4);
    addEvery(*b, {1, 2});
    KeyedArchive::Object o = encode(*b);
    // Overwrites slot 1, which held sample 1, with the smallest 32-bit integer. Decoding must read
    // that slot as no value, just like an unstorable sample added live.
    QByteArray history = *o.decodeBytes(QStringLiteral("History"));
    qToLittleEndian<qint32>(std::numeric_limits<qint32>::min(), history.data() + 4);
    o.encodeBytes(QStringLiteral("History"), history);
    auto decoded = QVSCircularHistoryBuffer::initWithCoder(o);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(newest(*decoded, 2), (std::vector<double>{NV, 2}));
}

} // namespace
