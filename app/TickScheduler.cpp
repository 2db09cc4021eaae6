/*
 * Runs the three tick kinds on Qt timers and keeps them from nesting. Every run goes through
 * beginTick and endTick, which share m_inTick and the m_deferredTicks bit set. A tick that arrives
 * while another runs only sets its bit; endTick then clears the set and queues one event-loop pass
 * that runs each deferred kind once. The output tick first compares the wall clock with the start
 * of the last sampling tick to recognise a wake.
 */
#include "app/TickScheduler.h"

#include "platform/Clock.h"

#include <QTimer>

TickScheduler::TickScheduler(Work work, QObject *parent)
    : QObject(parent)
    , m_work(std::move(work))
{
}

TickScheduler::~TickScheduler() = default;

bool TickScheduler::beginTick(Tick tick)
{
    if (m_inTick) {
        // Repeated sampling timeouts during one long tick set the same bit, so the sampling work
        // runs only once. Example: a sampling timeout during an output tick makes the set 2, and
        // sampling runs on the next pass.
        m_deferredTicks |= tick;
        return false;
    }
    m_inTick = true;
    return true;
}

void TickScheduler::endTick()
{
    m_inTick = false;
    if (!m_deferredTicks)
        return;
    const unsigned deferred = m_deferredTicks;
    m_deferredTicks = 0;
    // The lambda is tied to this, so it never runs if the scheduler is destroyed before the queued
    // pass.
    QTimer::singleShot(0, this, [this, deferred] {
        if (deferred & OutputTick)
            runOutputTick();
        if (deferred & SamplingTick)
            runSamplingTick();
        if (deferred & SaveTick)
            runSaveTick();
    });
}

void TickScheduler::startTimers()
{
    // Only the output timer is tested because the three are made together. This guard makes
    // startTimers run once, and lets timersAreRunning dereference the other two after its own
    // check.
    if (m_outputTimer)
        return;
    m_outputTimer = new QTimer(this);
    m_outputTimer->setTimerType(Qt::PreciseTimer);
    m_outputTimer->setInterval(kOutputTickMs);
    connect(m_outputTimer, &QTimer::timeout, this, &TickScheduler::runOutputTick);

    // A coarse timer may drift by 5 % of the interval, more than the minute tick's 2 s allow.
    m_periodicTimer = new QTimer(this);
    m_periodicTimer->setTimerType(Qt::PreciseTimer);
    m_periodicTimer->setInterval(kSamplingTickMs);
    connect(m_periodicTimer, &QTimer::timeout, this, &TickScheduler::runSamplingTick);

    // 5 % of five minutes is 15 s, within the save tick's 30 s.
    m_saveTimer = new QTimer(this);
    m_saveTimer->setTimerType(Qt::CoarseTimer);
    m_saveTimer->setInterval(kSaveTickMs);
    connect(m_saveTimer, &QTimer::timeout, this, &TickScheduler::runSaveTick);

    m_outputTimer->start();
    m_periodicTimer->start();
    m_saveTimer->start();
}

bool TickScheduler::timersAreRunning() const
{
    return m_outputTimer && m_outputTimer->isActive() && m_periodicTimer->isActive() && m_saveTimer->isActive();
}

void TickScheduler::runOutputTick()
{
    if (!beginTick(OutputTick))
        return;
    checkForWakeUpFromSleepMode();
    if (m_work.output)
        m_work.output();
    endTick();
}

void TickScheduler::runSamplingTick()
{
    if (!beginTick(SamplingTick))
        return;
    m_lastPeriodicTimeStamp = platform::Clock::shared().now();
    if (m_work.sampling)
        m_work.sampling();
    endTick();
}

void TickScheduler::runSaveTick()
{
    if (!beginTick(SaveTick))
        return;
    if (m_work.save)
        m_work.save();
    endTick();
}

void TickScheduler::checkForWakeUpFromSleepMode()
{
    if (!m_lastPeriodicTimeStamp)
        return;
    const QDateTime now = platform::Clock::shared().now();
    // Example: the last sampling tick began at 10:00:00 and the check runs at 10:05:00. The gap of
    // 300 s exceeds 62 s, so it counts as a wake.
    if (double(m_lastPeriodicTimeStamp->msecsTo(now)) / 1000.0 <= kWakeGapSeconds)
        return;
    if (m_work.wake)
        m_work.wake(now);
    // The missed sampling tick runs at once; the minute timer starts over from it. Before the
    // timers run (during the start) there is no timer to move.
    if (m_periodicTimer) {
        m_periodicTimer->start();
        QTimer::singleShot(0, this, &TickScheduler::runSamplingTick);
    }
}
