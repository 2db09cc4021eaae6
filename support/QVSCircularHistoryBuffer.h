#pragma once
// The recent history of one measured quantity: a ring of a fixed number of slots, one slot per
// fixed time step (the time resolution), the newest slot standing for the time of the latest sample.
//
// Time model, which every reader relies on: the slot k places before the newest one holds the
// sample of time timeOfLatestValue() - k x timeResolution(). A sample taken a whole number of
// resolutions after the newest lands that many slots further on, the slots between holding no
// value; a sample less than half a resolution after the newest is dropped.
//
// Slots hold fixed-point values: the sample x 256, cut toward zero, in a signed 32-bit integer;
// -1 means "no value". Empty slots are handed out as valueIndicatingNoValue(). Times are kept in
// whole milliseconds, so slot times never drift through floating-point sums. "Now" is the shared
// platform clock.
//
// Used on the main thread only.

#include "platform/core/KeyedArchive.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

class QVSCircularHistoryBuffer
{
public:
    // The largest number of slots a buffer is created, resized or decoded with (4 MiB of slots).
    static constexpr quint64 kMaximumCapacity = quint64(1) << 20;

    // 2 slots of 1.0 s, all empty, the latest time now.
    QVSCircularHistoryBuffer();

    // capacity slots of timeResolution seconds, all empty, the latest time now. nullptr when the
    // capacity is 0 or above kMaximumCapacity, or the resolution is not a positive finite number.
    static std::unique_ptr<QVSCircularHistoryBuffer> initWithCapacity(quint64 capacity, double timeResolution);

    // Decodes a buffer archived by encodeWithCoder() and brings it up to date: the time since the
    // archive was written is filled with empty slots and the latest time becomes now. A latest time
    // after now (the clock was set back) is kept as it is, with every sample (logged). nullptr (with
    // an error in the log) for an archive that cannot describe a valid buffer. dataset names the
    // buffer in the log.
    static std::unique_ptr<QVSCircularHistoryBuffer> initWithCoder(const platform::KeyedArchive::Object &coder,
                                                                   const QString &dataset = QString());
    // Archives the buffer under className() with the keys "Capacity", "TimeResolution", "History"
    // (the slots in storage order, little-endian 32-bit), "Index" and "LatestTime" (a date).
    void encodeWithCoder(platform::KeyedArchive::Object &coder) const;

    static QString className() { return QStringLiteral("QVSCircularHistoryBuffer"); }
    static bool supportsSecureCoding() { return true; }

    // The no-value marker: the largest finite single-precision float, as a double.
    static constexpr double valueIndicatingNoValue() { return double(std::numeric_limits<float>::max()); }

    // Stores a sample taken now. The no-value marker stores an empty slot; a value that is not a
    // number or whose fixed-point form does not fit 32 bits is stored as the smallest 32-bit
    // integer, which reads back as no value.
    // - less than half a resolution after the newest sample, or before it (the clock was set back):
    //   dropped, nothing changes, so the stored samples keep their times;
    // - k whole resolutions after it (k >= 2): k - 1 empty slots first (at most the capacity).
    void addPresentValue(double value);
    // Advances the ring by min(count, capacity) empty slots; the latest time is not changed.
    void appendEmptyValuesWithCount(quint64 count);
    // Empties every slot; the latest time is not changed.
    void eraseAllValues();

    // Unrolls the newest values into unrollBuffer, oldest first: n = floor((latest - since) /
    // resolution) values (at least 1), so that the last one written is the newest sample and
    // unrollBuffer[i] is the sample of time latest - (count - 1 - i) x resolution. Answers 0
    // (and writes nothing) when since lies after the latest time or more than capacity x resolution
    // before it. Never writes past the span: when it is shorter than n, only the newest
    // unrollBuffer.size() values are written. Answers the number of values written.
    quint64 copyValuesSince(const QDateTime &since, std::span<double> unrollBuffer) const;
    // Bytes a full unrolled copy takes: capacity x sizeof(double).
    quint64 sizeToUnrollValueBuffer() const { return capacity() * sizeof(double); }

    // Changes the number of slots keeping the newest samples at their times. false (nothing
    // changes) for a capacity below 2 or above kMaximumCapacity.
    bool resizeToNewCapacity(quint64 newCapacity);

    quint64 capacity() const { return quint64(m_buffer.size()); }
    double timeResolution() const { return m_timeResolution; }
    QDateTime timeOfLatestValue() const;
    void setTimeOfLatestValue(const QDateTime &time);   // an invalid time is ignored
    // latest - capacity x resolution.
    QDateTime timeOfOldestValue() const;

    // "<QVSCircularHistoryBuffer>: 2880 values with 60.000000s time resolution, latest value from
    // 2024-05-01 10:00:00 +0000."
    QString description() const;

    // The ring position of the newest sample.
    quint64 currentIndex() const { return m_currentIndex; }

    // Same capacity, resolution, slots, ring position and latest time.
    bool operator==(const QVSCircularHistoryBuffer &o) const = default;

private:
    QVSCircularHistoryBuffer(quint64 capacity, double timeResolution);

    static qint32 storedForm(double value);
    static double readForm(qint32 slot);
    double resolutionMs() const { return m_timeResolution * 1000.0; }
    void advanceAndStore(qint32 slot);

    std::vector<qint32> m_buffer;       // the slots; capacity() is its size
    quint64 m_currentIndex = 0;
    double m_timeResolution = 1.0;      // seconds
    qint64 m_latestMs = 0;              // milliseconds since 1970-01-01 00:00:00 UTC
};
