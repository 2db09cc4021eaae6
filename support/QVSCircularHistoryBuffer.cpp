#include "support/QVSCircularHistoryBuffer.h"

#include "support/Logging.h"

#include "platform/Clock.h"
#include "platform/core/Log.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>


namespace {

const QString kCapacityKey = QStringLiteral("Capacity");
const QString kTimeResolutionKey = QStringLiteral("TimeResolution");
const QString kHistoryKey = QStringLiteral("History");
const QString kIndexKey = QStringLiteral("Index");
const QString kLatestTimeKey = QStringLiteral("LatestTime");

constexpr qint32 kEmptySlot = -1;
constexpr qint32 kUnrepresentableSlot = std::numeric_limits<qint32>::min();

// Times are held within +-2^53 ms (about 285,000 years) of 1970, so that every difference of two
// of them is exact in both qint64 and double.
constexpr qint64 kTimeLimitMs = qint64(1) << 53;
// 2001-01-01 00:00:00 UTC, the epoch of archived dates, in ms since 1970.
constexpr qint64 kEpoch2001Ms = 978307200000;
// Whole resolutions in a time span are counted with this much slack, so that a span of exactly k
// resolutions whose quotient comes out a hair below k still counts as k.
constexpr double kStepSlack = 1e-9;

qint64 clampMs(qint64 ms)
{
    return std::clamp(ms, -kTimeLimitMs, kTimeLimitMs);
}

// A double ms value to a held time; the caller has checked that it is a number.
qint64 clampMs(double ms)
{
    if (ms >= double(kTimeLimitMs))
        return kTimeLimitMs;
    if (ms <= -double(kTimeLimitMs))
        return -kTimeLimitMs;
    return qint64(std::llround(ms));
}

qint64 nowMs()
{
    return clampMs(platform::Clock::shared().now().toMSecsSinceEpoch());
}

// floor(spanMs / resolutionMs), counted with slack.
double wholeSteps(double spanMs, double resolutionMs)
{
    return std::floor(spanMs / resolutionMs + kStepSlack);
}

} // namespace

QVSCircularHistoryBuffer::QVSCircularHistoryBuffer()
    : QVSCircularHistoryBuffer(2, 1.0)
{
}

QVSCircularHistoryBuffer::QVSCircularHistoryBuffer(quint64 capacity, double timeResolution)
    : m_buffer(std::size_t(capacity), kEmptySlot)
    , m_timeResolution(timeResolution)
    , m_latestMs(nowMs())
{
}

std::unique_ptr<QVSCircularHistoryBuffer> QVSCircularHistoryBuffer::initWithCapacity(quint64 capacity,
                                                                                     double timeResolution)
{
    if (capacity == 0 || capacity > kMaximumCapacity || !(timeResolution > 0.0) || !std::isfinite(timeResolution))
        return nullptr;
    return std::unique_ptr<QVSCircularHistoryBuffer>(new QVSCircularHistoryBuffer(capacity, timeResolution));
}

qint32 QVSCircularHistoryBuffer::storedForm(double value)
{
    if (value == valueIndicatingNoValue())
        return kEmptySlot;
    const double scaled = value * 256.0;
    // Compared in double before converting: NaN fails both tests, and so does every product
    // whose truncation lies outside the 32-bit range.
    if (!(scaled > -2147483649.0 && scaled < 2147483648.0))
        return kUnrepresentableSlot;
    return qint32(scaled);      // truncation toward zero
}

double QVSCircularHistoryBuffer::readForm(qint32 slot)
{
    // The smallest integer marks a sample that could not be stored: it is no value too.
    if (slot == kEmptySlot || slot == kUnrepresentableSlot)
        return valueIndicatingNoValue();
    return double(slot) * 0.00390625;
}

void QVSCircularHistoryBuffer::advanceAndStore(qint32 slot)
{
    m_currentIndex = m_currentIndex + 1 < capacity() ? m_currentIndex + 1 : 0;
    m_buffer[std::size_t(m_currentIndex)] = slot;
}

void QVSCircularHistoryBuffer::addPresentValue(double value)
{
    const qint32 slot = storedForm(value);
    const qint64 now = nowMs();
    // Elapsed time in resolutions; compared with slack, so that a span of exactly k resolutions
    // counts as k whatever the rounding of the resolution in milliseconds.
    const double steps = double(now - m_latestMs) / resolutionMs();

    // Less than half a step after the newest sample, or before it (the clock was set back): dropped.
    // Storing it would move every stored sample back by as much, and a later start with the right
    // clock would find them all too old.
    if (steps + kStepSlack < 0.5)
        return;

    const double whole = std::floor(steps + kStepSlack);
    if (whole >= 2.0) {
        const double gap = whole - 1.0;
        appendEmptyValuesWithCount(gap >= double(capacity()) ? capacity() : quint64(gap));
    }
    advanceAndStore(slot);
    m_latestMs = now;
}

void QVSCircularHistoryBuffer::appendEmptyValuesWithCount(quint64 count)
{
    const quint64 n = std::min(count, capacity());
    for (quint64 i = 0; i < n; ++i)
        advanceAndStore(kEmptySlot);
}

void QVSCircularHistoryBuffer::eraseAllValues()
{
    std::fill(m_buffer.begin(), m_buffer.end(), kEmptySlot);
    m_currentIndex = 0;
}

quint64 QVSCircularHistoryBuffer::copyValuesSince(const QDateTime &since, std::span<double> unrollBuffer) const
{
    if (!since.isValid())
        return 0;
    // Both times are whole milliseconds, either of them possibly rounded from a time between two
    // (timeOfOldestValue() for a resolution that is no whole number of milliseconds): the span
    // counts with half a millisecond of slack, so that no slot is lost to that rounding.
    const double span = double(m_latestMs - clampMs(since.toMSecsSinceEpoch()));
    const double steps = wholeSteps(span + 0.5, resolutionMs());
    if (steps < 0.0 || steps > double(capacity()))
        return 0;
    const quint64 m = std::min<quint64>(std::max<quint64>(quint64(steps), 1), unrollBuffer.size());
    if (m == 0)
        return 0;

    // The m newest slots end at m_currentIndex; when they wrap, the part at the end of the storage
    // comes first.
    const quint64 cap = capacity();
    const quint64 first = (m_currentIndex + cap - (m - 1)) % cap;
    double *out = unrollBuffer.data();
    if (first <= m_currentIndex) {
        for (quint64 i = first; i <= m_currentIndex; ++i)
            *out++ = readForm(m_buffer[std::size_t(i)]);
    } else {
        for (quint64 i = first; i < cap; ++i)
            *out++ = readForm(m_buffer[std::size_t(i)]);
        for (quint64 i = 0; i <= m_currentIndex; ++i)
            *out++ = readForm(m_buffer[std::size_t(i)]);
    }
    return m;
}

bool QVSCircularHistoryBuffer::resizeToNewCapacity(quint64 newCapacity)
{
    if (newCapacity < 2 || newCapacity > kMaximumCapacity)
        return false;
    const quint64 cap = capacity();
    if (newCapacity == cap)
        return true;

    std::vector<qint32> resized(std::size_t(newCapacity), kEmptySlot);
    if (newCapacity < cap) {
        // The newCapacity newest samples, the newest in the last slot.
        for (quint64 k = 0; k < newCapacity; ++k)
            resized[std::size_t(newCapacity - 1 - k)] = m_buffer[std::size_t((m_currentIndex + cap - k) % cap)];
        m_currentIndex = newCapacity - 1;
    } else {
        // Every sample in ring order, oldest first, into the first slots; the new slots after
        // them are the oldest of the ring and stay empty.
        for (quint64 k = 0; k < cap; ++k)
            resized[std::size_t(k)] = m_buffer[std::size_t((m_currentIndex + 1 + k) % cap)];
        m_currentIndex = cap - 1;
    }
    m_buffer = std::move(resized);
    return true;
}

QDateTime QVSCircularHistoryBuffer::timeOfLatestValue() const
{
    return QDateTime::fromMSecsSinceEpoch(m_latestMs, Qt::UTC);
}

void QVSCircularHistoryBuffer::setTimeOfLatestValue(const QDateTime &time)
{
    if (time.isValid())
        m_latestMs = clampMs(time.toMSecsSinceEpoch());
}

QDateTime QVSCircularHistoryBuffer::timeOfOldestValue() const
{
    return QDateTime::fromMSecsSinceEpoch(clampMs(double(m_latestMs) - double(capacity()) * resolutionMs()),
                                          Qt::UTC);
}

QString QVSCircularHistoryBuffer::description() const
{
    const QString latest = timeOfLatestValue().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
    return QStringLiteral("<%1>: %2 values with %3s time resolution, latest value from %4.")
        .arg(className())
        .arg(capacity())
        .arg(m_timeResolution, 0, 'f', 6)
        .arg(latest);
}

void QVSCircularHistoryBuffer::encodeWithCoder(platform::KeyedArchive::Object &coder) const
{
    QByteArray history(qsizetype(m_buffer.size() * sizeof(qint32)), Qt::Uninitialized);
    qToLittleEndian<qint32>(m_buffer.data(), qsizetype(m_buffer.size()), history.data());

    coder.encodeInt64(kCapacityKey, qint64(capacity()));
    coder.encodeDouble(kTimeResolutionKey, m_timeResolution);
    coder.encodeBytes(kHistoryKey, history);
    coder.encodeInt64(kIndexKey, qint64(m_currentIndex));
    coder.encodeDate(kLatestTimeKey, platform::PlistValue::Date{double(m_latestMs - kEpoch2001Ms) / 1000.0});
}

std::unique_ptr<QVSCircularHistoryBuffer> QVSCircularHistoryBuffer::initWithCoder(
    const platform::KeyedArchive::Object &coder, const QString &dataset)
{
    std::unique_ptr<QVSCircularHistoryBuffer> self(new QVSCircularHistoryBuffer());
    const QString name = dataset.isEmpty() ? QStringLiteral("(no name)") : QLatin1Char('\'') + dataset + QLatin1Char('\'');
    auto refuse = [&name](const QString &why) {
        qCCritical(lcHistory).noquote() << QStringLiteral("Unarchived history buffer %1 %2").arg(name, why);
        return nullptr;
    };

    // Absent numbers read as 0, as the platform's coder answers them.
    const quint64 capacity = quint64(coder.decodeInt64(kCapacityKey).value_or(0));
    if (capacity == 0 || capacity > kMaximumCapacity)
        return refuse(QStringLiteral("has invalid capacity (%1).").arg(capacity));
    const double resolution = coder.decodeDouble(kTimeResolutionKey).value_or(0.0);
    if (!(resolution > 0.0) || !std::isfinite(resolution))
        return refuse(QStringLiteral("has invalid time resolution (%1).").arg(resolution));

    const QByteArray *history = coder.decodeBytes(kHistoryKey);
    const quint64 length = history ? quint64(history->size()) : 0;
    const quint64 expected = capacity * sizeof(qint32);
    if (length != expected) {
        return refuse(QStringLiteral("has invalid buffer length (%1 instead of %2).").arg(length).arg(expected));
    }

    const quint64 index = quint64(coder.decodeInt64(kIndexKey).value_or(0));
    if (index >= capacity)
        return refuse(QStringLiteral("has invalid index (%1 for capacity %2).").arg(index).arg(capacity));

    const std::optional<platform::PlistValue::Date> latest = coder.decodeDate(kLatestTimeKey);
    if (!latest || !std::isfinite(latest->secondsSince2001))
        return refuse(QStringLiteral("has no valid latest time."));

    self->m_buffer.assign(std::size_t(capacity), kEmptySlot);
    qFromLittleEndian<qint32>(history->constData(), qsizetype(capacity), self->m_buffer.data());
    self->m_timeResolution = resolution;
    self->m_currentIndex = index;
    self->m_latestMs = clampMs(latest->secondsSince2001 * 1000.0 + double(kEpoch2001Ms));

    // Bring the buffer up to date: the time since the archive was written becomes empty slots,
    // and the newest slot stands for the moment of loading.
    const qint64 now = nowMs();
    const double steps = double(now - self->m_latestMs) / self->resolutionMs();
    if (steps < -1.0 - kStepSlack) {
        // Written "in the future": the clock has gone back since. The samples keep their times;
        // new ones are taken once the clock has passed the latest one.
        qCWarning(lcHistory).noquote()
            << QStringLiteral("Unarchived history buffer %1 has its latest sample %2 s after the clock's time; "
                              "its samples are kept, and new ones are taken once the clock has passed it.")
                   .arg(name)
                   .arg(double(self->m_latestMs - now) / 1000.0, 0, 'f', 0);
    } else if (steps > 1.0 + kStepSlack) {
        const double whole = std::floor(steps + kStepSlack);
        self->appendEmptyValuesWithCount(whole >= double(capacity) ? capacity : quint64(whole));
        self->m_latestMs = now;
    }
    return self;
}
