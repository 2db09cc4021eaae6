#pragma once
// A clock for tests: starts at a given time and moves only when the test moves it.

#include "platform/Clock.h"

namespace platform {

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
