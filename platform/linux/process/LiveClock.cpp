#include "platform/linux/process/LiveClock.h"

#include <QElapsedTimer>

namespace platform {

namespace {

class LiveClock : public Clock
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

} // namespace

std::unique_ptr<Clock> createLiveClock()
{
    return std::make_unique<LiveClock>();
}

} // namespace platform
