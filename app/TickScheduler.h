#pragma once
// The application's three ticks and the recognition of a wake from sleep.
//
//   output tick    every 1 s (precise)    wake check, then the output work
//   sampling tick  every 60 s (precise)   the sampling work
//   save tick      every 300 s            the save work
//
// The work of each tick is handed in when the scheduler is made; the scheduler decides when it
// runs. Dates come from platform::Clock (the wall clock). The timers keep running while a modal
// dialog runs its own event loop, but a tick never runs inside another one: a tick that comes due
// while another is running runs once the running one has ended (on the next pass of the event
// loop, each kind once, in the order output, sampling, save).
//
// QTimer counts on a clock that stops while the machine sleeps, so a wake is recognised by the wall
// clock: more than 62 s (the sampling interval plus its 2 s tolerance) since the last sampling tick
// began. A wake calls the wake work with the present date; once the timers run, the sampling tick
// then runs on the next pass of the event loop and the minute timer starts over from it.

#include <QDateTime>
#include <QObject>

#include <functional>
#include <optional>

class QTimer;

class TickScheduler : public QObject
{
    Q_OBJECT

public:
    static constexpr int kOutputTickMs = 1000;
    static constexpr int kSamplingTickMs = 60000;
    static constexpr int kSaveTickMs = 300000;
    static constexpr double kSamplingToleranceSeconds = 2.0;
    // A wall-clock gap since the last sampling tick beyond this is taken as a wake from sleep.
    static constexpr double kWakeGapSeconds = kSamplingTickMs / 1000.0 + kSamplingToleranceSeconds;

    // The work of the ticks; an unset function is skipped.
    struct Work
    {
        std::function<void()> output;
        std::function<void()> sampling;
        std::function<void()> save;
        std::function<void(const QDateTime &now)> wake;
    };

    explicit TickScheduler(Work work, QObject *parent = nullptr);
    ~TickScheduler() override;

    // Run one tick now (or, inside another tick, once that one has ended).
    void runOutputTick();
    void runSamplingTick();
    void runSaveTick();

    // Takes a wake when the wall clock has moved on more than kWakeGapSeconds since the last
    // sampling tick began; nothing before the first sampling tick.
    void checkForWakeUpFromSleepMode();

    // Starts the three timers (once).
    void startTimers();
    bool timersAreRunning() const;

    // When the last sampling tick began (none before the first).
    std::optional<QDateTime> lastPeriodicTimeStamp() const { return m_lastPeriodicTimeStamp; }

private:
    enum Tick : unsigned { OutputTick = 1, SamplingTick = 2, SaveTick = 4 };

    bool beginTick(Tick tick);
    void endTick();

    Work m_work;
    std::optional<QDateTime> m_lastPeriodicTimeStamp;
    QTimer *m_outputTimer = nullptr;
    QTimer *m_periodicTimer = nullptr;
    QTimer *m_saveTimer = nullptr;
    bool m_inTick = false;
    unsigned m_deferredTicks = 0;
};
