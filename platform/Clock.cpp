#include "platform/Clock.h"

#include <QElapsedTimer>

namespace platform {

namespace {

class SystemClock : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    // QElapsedTimer's reference is a monotonic clock where the system has one.
    qint64 monotonicMs() const override
    {
        QElapsedTimer timer;
        timer.start();
        return timer.msecsSinceReference();
    }
};

std::unique_ptr<Clock> &sharedClock()
{
    static auto *clock = new std::unique_ptr<Clock>(std::make_unique<SystemClock>());
    return *clock;
}

} // namespace

Clock &Clock::shared()
{
    return *sharedClock();
}

void Clock::setShared(std::unique_ptr<Clock> clock)
{
    sharedClock() = clock ? std::move(clock) : std::make_unique<SystemClock>();
}

} // namespace platform
