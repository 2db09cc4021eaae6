/*
 * Tests the process-wide clock: with no replacement set, shared() is the system clock in UTC with
 * a monotonic count that does not go back, while a FakeClock passed to setShared moves only when
 * advanced or set. Each test ends with setShared(nullptr), so later tests see real time again.
 */
#include "platform/Clock.h"
#include "platform/fake/FakeClock.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(Clock, SystemClockIsUtcNowAndMonotonicNeverGoesBack)
{
    Clock::setShared(nullptr);
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const QDateTime now = Clock::shared().now();
    EXPECT_EQ(now.timeSpec(), Qt::UTC);
    EXPECT_LE(qAbs(before.msecsTo(now)), 5000);
    const qint64 a = Clock::shared().monotonicMs();
    const qint64 b = Clock::shared().monotonicMs();
    EXPECT_LE(a, b);
}

TEST(Clock, SharedClockCanBeReplacedAndRestored)
{
    auto fake = std::make_unique<FakeClock>();
    // The raw pointer is kept because ownership of the fake moves into setShared.
    FakeClock *raw = fake.get();
    Clock::setShared(std::move(fake));
    const QDateTime start = Clock::shared().now();
    const qint64 mono = Clock::shared().monotonicMs();
    // advance takes seconds: 1.5 moves both the wall clock and the monotonic count by 1500 ms.
    raw->advance(1.5);
    EXPECT_EQ(start.msecsTo(Clock::shared().now()), 1500);
    EXPECT_EQ(Clock::shared().monotonicMs() - mono, 1500);
    raw->setNow(start.addDays(-1));   // a clock correction leaves the monotonic clock alone
    EXPECT_EQ(Clock::shared().monotonicMs() - mono, 1500);
    Clock::setShared(nullptr);
    EXPECT_LE(qAbs(Clock::shared().now().secsTo(QDateTime::currentDateTimeUtc())), 5);
}
