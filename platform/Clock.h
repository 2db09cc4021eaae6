#pragma once
// Wall clock and monotonic clock. Tests install a FakeClock and move time by hand.

#include <QDateTime>

#include <memory>

namespace platform {

class Clock
{
public:
    virtual ~Clock() = default;

    static Clock &shared();
    static void setShared(std::unique_ptr<Clock> clock);   // nullptr restores the system clock

    virtual QDateTime now() const = 0;          // wall clock, UTC-based QDateTime
    virtual qint64 monotonicMs() const = 0;     // milliseconds on a clock that never goes back
};

class FakeClock : public Clock
{
public:
    explicit FakeClock(QDateTime start = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC))
        : m_now(start) {}
    QDateTime now() const override { return m_now; }
    qint64 monotonicMs() const override { return m_mono; }
    // Moves both clocks forward.
    void advanceMs(qint64 ms) { m_now = m_now.addMSecs(ms); m_mono += ms; }
    void advance(double seconds) { advanceMs(qint64(seconds * 1000.0)); }
    // Sets the wall clock only (a clock correction); the monotonic clock is untouched.
    void setNow(const QDateTime &t) { m_now = t; }
private:
    QDateTime m_now;
    qint64 m_mono = 1000000;
};

} // namespace platform
