/*
 * Checks how ApplicationHistory records one value per dataset on each sampling tick. The fixture's
 * fake clock drives the ticks, and a plain QObject with dynamic properties plays the battery. Each
 * test sets up a history from a table built in code and advances the clock a minute before every
 * sampleHistory call. It then reads back the newest buffer values and compares them with a vector
 * built minute by minute. Minutes without a tick, including time before a restart, are expected to
 * hold the no-value marker NV, and a second history for the same serial is expected to read back
 * the saved archive.
 */
#include "app/history/ApplicationHistory.h"

#include "HistoryTestSupport.h"
#include "platform/core/Log.h"

#include <QFile>

#include <gtest/gtest.h>

#include <vector>

using namespace historytest;
using platform::LogCapture;

namespace {

using historytest::NV;

// Adds the dataset table and the tick helper on top of HistoryFixture's fake clock and temporary
// folder.
class HistorySamplingTest : public HistoryFixture
{
protected:
    // "v" every tick, "c" only while "ok" reads true, "gone" names no property at all.
    static HistoryConfiguration datasets()
    {
        QList<Entry> e = {{"v", "V", "Value"}, {"c", "V", "Conditional"}, {"gone", "G", "Missing"}};
        // Making "ok" the condition ties "c" to even minutes, because tick sets ok to minute % 2
        // == 0.
        e[1].condition = "ok";
        e[2].sortOrder = 1;
        return configuration(e);
    }

    // The newest count values of a buffer, oldest first.
    static std::vector<double> newest(const ApplicationHistory &history, const QString &key, int count)
    {
        const QVSCircularHistoryBuffer &b = *history.historyBuffers()->value(key);
        // The vector is prefilled so copyValuesSince has room for count values, and the returned
        // count then trims it, so fewer stored values show as a shorter vector.
        std::vector<double> out(std::size_t(count), -1.0);
        // Reaching back count minutes from the latest sample, for example 120 minutes for count
        // 120, covers the span the expectations list.
        const QDateTime since = b.timeOfLatestValue().addMSecs(-qint64(count) * 60000);
        out.resize(std::size_t(b.copyValuesSince(since, out)));
        return out;
    }

    // One sampling tick a minute after the last one, with the battery's values for that minute.
    void tick(ApplicationHistory &history, QObject &battery, int minute)
    {
        // Advancing before sampling puts tick n exactly n minutes after the fixture's start time,
        // so minute numbers line up with buffer slots.
        clock().advance(60.0);
        battery.setProperty("v", 3.5 + minute);
        battery.setProperty("c", double(minute));
        battery.setProperty("ok", minute % 2 == 0);
        history.sampleHistory(&battery);
    }
};

TEST_F(HistorySamplingTest, TwoHoursWithAGapGiveTheExpectedBuffers)
{
    ApplicationHistory history;
    ASSERT_TRUE(history.setupHistoryConfiguration(datasets(), "TESTSERIAL", nullptr));
    QObject battery;
    for (int minute = 1; minute <= 60; ++minute)
        tick(history, battery, minute);
    // Half an hour asleep; a tick without a battery records nothing either.
    clock().advance(30 * 60.0);
    // The clock now stands at minute 90, and sampling with no battery must leave minutes 61 to 90
    // empty, as the NV expectations below require.
    history.sampleHistory(nullptr);
    for (int minute = 91; minute <= 120; ++minute)
        tick(history, battery, minute);

    std::vector<double> v, c, gone;
    for (int minute = 1; minute <= 120; ++minute) {
        const bool awake = minute <= 60 || minute > 90;
        v.push_back(awake ? 3.5 + minute : NV);
        c.push_back(awake && minute % 2 == 0 ? double(minute) : NV);
        // The dataset whose property is never set is stored as 0.0, not NV, whenever a tick
        // happens.
        gone.push_back(awake ? 0.0 : NV);
    }
    EXPECT_EQ(newest(history, "v", 120), v);
    EXPECT_EQ(newest(history, "c", 120), c);
    EXPECT_EQ(newest(history, "gone", 120), gone);
    // The latest value's time equals the fake clock's now, so the tick at minute 120 landed in the
    // newest slot.
    EXPECT_EQ(history.historyBuffers()->value("v")->timeOfLatestValue(), clock().now());
}

TEST_F(HistorySamplingTest, ConditionWithoutAValueOrOfAnotherKindCountsAsFalse)
{
    ApplicationHistory history;
    history.setupHistoryConfiguration(datasets(), "TESTSERIAL", nullptr);
    QObject battery;
    battery.setProperty("c", 7.0);
    const struct { QVariant ok; double stored; } cases[] = {
        {QVariant(), NV}, {QVariant(true), 7.0}, {QVariant(false), NV},
        {QVariant(1), 7.0}, {QVariant(0), NV}, {QVariant("yes"), NV},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.ok.toString().toStdString());
        clock().advance(60.0);
        battery.setProperty("ok", k.ok);
        history.sampleHistory(&battery);
        // Integers count like booleans here (1 stores, 0 does not), while the string "yes" stores
        // nothing.
        EXPECT_EQ(newest(history, "c", 1), std::vector<double>{k.stored});
    }
}

TEST_F(HistorySamplingTest, ArchiveReadAfterARestartContinuesWithTheMissedMinutesEmpty)
{
    QObject battery;
    {
        LogCapture log;
        ApplicationHistory first;
        first.setupHistoryConfiguration(datasets(), "TESTSERIAL", nullptr);
        // A first run finds no archive, so setup logs that reading it failed.
        EXPECT_TRUE(log.contains("Could not read persistent history: unarchiving failed - "));   // first run: no file
        for (int minute = 1; minute <= 5; ++minute)
            tick(first, battery, minute);
        ASSERT_TRUE(first.savePersistentHistory());
    }
    // Saving leaves exactly one file, named after the serial, in the folder.
    EXPECT_EQ(folderEntries(), QStringList{"BatteryHistory-TESTSERIAL.qvsbth"});

    // The clock stood at minute 5, and ten more minutes put it at 15, so the next tick is minute
    // 16.
    clock().advance(10 * 60.0);   // ten minutes not running
    LogCapture log;
    ApplicationHistory second;
    second.setupHistoryConfiguration(datasets(), "TESTSERIAL", nullptr);
    // No persistent-history message means the archive written above was read without error.
    EXPECT_FALSE(log.contains("persistent history"));
    EXPECT_FALSE(log.contains("missing"));
    tick(second, battery, 16);

    std::vector<double> v;
    for (int minute = 1; minute <= 16; ++minute)
        v.push_back(minute <= 5 || minute == 16 ? 3.5 + minute : NV);
    EXPECT_EQ(newest(second, "v", 16), v);
    // The "c" dataset keeps only even minutes: 2 and 4 from the first run and 16 from the second.
    EXPECT_EQ(newest(second, "c", 16),
              (std::vector<double>{NV, 2, NV, 4, NV, NV, NV, NV, NV, NV, NV, NV, NV, NV, NV, 16}));
}

} // namespace
