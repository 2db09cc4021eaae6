#pragma once
// Wall clock and monotonic clock. Backends: LiveClock (the system's clocks) and FakeClock (tests
// move time by hand).


#include <QDateTime>

#include <memory>

namespace platform {

class Clock
{
public:
    virtual ~Clock() = default;

    static Clock &shared();   // Environment::current().clock()
    static void setShared(std::unique_ptr<Clock> clock);   // replaces it there; nullptr restores the backend

    virtual QDateTime now() const = 0;          // wall clock, UTC-based QDateTime
    virtual qint64 monotonicMs() const = 0;     // milliseconds on a clock that never goes back
};

} // namespace platform
