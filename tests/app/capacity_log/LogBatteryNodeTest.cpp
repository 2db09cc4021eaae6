/*
 * Tests the capacity log's model: LogBatteryNode holds one displayed LogCapacityNode per local
 * calendar day, in date order, and LogCapacityNode is built from a property list dictionary. The
 * tests cover day codes in several zones, rejection of incomplete or non-finite entries with one
 * log message each, loading files that hold several readings for one day, recording new readings
 * with their insert and remove signals, and splitting and merging logs. Helpers build logs of noon
 * readings in November 2023 and turn a log's children into day codes, so a single comparison
 * checks both order and days.
 */
#include "CapacityLogTestSupport.h"

#include "app/capacity_log/LogBatteryNode.h"
#include "platform/core/Log.h"
#include "platform/fake/FakeClock.h"

#include <cmath>
#include <limits>

using namespace capacity_log_test;
using platform::LogCapture;

namespace {

// Text logged once for each rejected entry; counting it shows that every bad entry was reported
// exactly once.
const QString kInvalidEntry = QStringLiteral("Detected an invalid entry in the capacity log. This value will be removed.");

// A log named name with one reading at noon on each given day of November 2023 (capacity 4000 + day).
std::unique_ptr<LogBatteryNode> logOfDays(const QString &name, const QList<int> &days)
{
    // Capacity 4000 + day marks where a reading came from; in the merge test the receiver's day-3
    // reading is 4003.
    auto log = std::make_unique<LogBatteryNode>(name);
    std::vector<std::unique_ptr<LogCapacityNode>> readings;
    for (int day : days)
        readings.push_back(std::make_unique<LogCapacityNode>(localTime(2023, 11, day), 4000.0 + day));
    log->setLogEntries(std::move(readings));
    return log;
}

// Yields one YYYYMMDD code per displayed reading, in child order.
QList<QString> dayCodes(const LogBatteryNode &log)
{
    QList<QString> out;
    for (const LogCapacityNode *reading : log.children())
        out.append(LogBatteryNode::dayCodeForDate(reading->logDate()));
    return out;
}

// Inclusive range with the day zero-padded, e.g. (4, 4) gives only "20231104".
QList<QString> novemberCodes(int first, int last)
{
    QList<QString> out;
    for (int day = first; day <= last; ++day)
        out.append(QStringLiteral("202311%1").arg(day, 2, 10, QLatin1Char('0')));
    return out;
}

class LogBatteryNodeTest : public ::testing::Test
{
protected:
    // UTC applies from SetUp to TearDown, so localTime and the day codes agree on where a day
    // begins.
    void SetUp() override
    {
        zone = std::make_unique<ScopedTimeZone>("UTC");
    }
    void TearDown() override
    {
        zone.reset();
    }
    ScopedTestEnvironment testEnvironment;
    std::unique_ptr<ScopedTimeZone> zone;
};

} // namespace

// Each case converts a UTC instant to the zone's calendar day: 23:30 UTC is already the 15th in
// Tokyo (UTC+9), 03:00 UTC on the 15th is still the 14th in Los Angeles, and 11:00 UTC on 31
// December 1999 is 01:00 on 1 January 2000 at UTC+14. Year 987 is padded to four digits.
TEST_F(LogBatteryNodeTest, DayCodeIsTheLocalCalendarDay)
{
    struct Case { QByteArray zone; QDateTime utc; QString code; };
    const QList<Case> cases = {
        {"UTC", QDateTime(QDate(2023, 11, 14), QTime(23, 30), Qt::UTC), QStringLiteral("20231114")},
        {"Asia/Tokyo", QDateTime(QDate(2023, 11, 14), QTime(23, 30), Qt::UTC), QStringLiteral("20231115")},
        {"America/Los_Angeles", QDateTime(QDate(2023, 11, 15), QTime(3, 0), Qt::UTC), QStringLiteral("20231114")},
        {"Pacific/Kiritimati", QDateTime(QDate(1999, 12, 31), QTime(11, 0), Qt::UTC), QStringLiteral("20000101")},
        {"UTC", QDateTime(QDate(987, 3, 4), QTime(12, 0), Qt::UTC), QStringLiteral("09870304")},
    };
    for (const Case &c : cases) {
        // Replaces the fixture's zone for one case and restores it at the end of each iteration.
        ScopedTimeZone zone(c.zone);
        EXPECT_EQ(LogBatteryNode::dayCodeForDate(c.utc), c.code) << c.zone.constData();
    }
    // An invalid date yields a null code, not an empty string for some default day.
    EXPECT_TRUE(LogBatteryNode::dayCodeForDate(QDateTime()).isNull());
}

TEST_F(LogBatteryNodeTest, ReadingsComeOnlyFromCompleteDictionariesAndKeepTheirNumber)
{
    const QDateTime date = localTime(2023, 11, 14);
    LogCapture capture;

    // An integer capacity is written back as an integer, so a file's number type survives a round
    // trip.
    const auto integer = LogCapacityNode::initWithPropertyListDescription(reading(date, PlistValue(qint64(5123))));
    ASSERT_TRUE(integer);
    EXPECT_EQ(integer->logDate(), date);
    EXPECT_EQ(integer->propertyListDescription(), reading(date, PlistValue(qint64(5123))));
    const auto real = LogCapacityNode::initWithPropertyListDescription(reading(date, PlistValue(5123.5)));
    ASSERT_TRUE(real);
    EXPECT_EQ(real->capacity(), PlistValue(5123.5));
    EXPECT_EQ(capture.count(kInvalidEntry), 0);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const QList<PlistValue> invalid = {
        reading(date, PlistValue(QStringLiteral("5123"))),                               // capacity as text
        PlistValue(PlistValue::Dict{{QStringLiteral("Capacity"), PlistValue(5123.0)}}),   // no date
        PlistValue(PlistValue::Dict{{QStringLiteral("LogDate"), PlistValue::fromDateTime(date)}}),
        PlistValue(PlistValue::Array{PlistValue(5123.0)}),                               // no dictionary
        reading(date, PlistValue(nan)),
        reading(date, PlistValue(inf)),
        PlistValue(PlistValue::Dict{{QStringLiteral("LogDate"), PlistValue(PlistValue::Date{3.0e9})},
                                    {QStringLiteral("Capacity"), PlistValue(5000.0)}}),   // beyond 2069
        PlistValue(PlistValue::Dict{{QStringLiteral("LogDate"), PlistValue(PlistValue::Date{nan})},
                                    {QStringLiteral("Capacity"), PlistValue(5000.0)}}),
    };
    // Every entry must be refused: capacity as text, a missing key, a non-dictionary, NaN or
    // infinite capacity, and an out-of-range or NaN date.
    for (const PlistValue &description : invalid)
        EXPECT_FALSE(LogCapacityNode::initWithPropertyListDescription(description)) << qPrintable(description.description());
    // Eight invalid entries give exactly eight messages.
    EXPECT_EQ(capture.count(kInvalidEntry), invalid.size());
}

// The evening reading comes first in the array and the morning reading later, so the later array
// element, not the later time, is displayed.
TEST_F(LogBatteryNodeTest, SameDayReadingsOfAFileShowTheLaterAndKeepTheEarlier)
{
    const QDateTime morning = localTime(2023, 11, 14, 8);
    const QDateTime evening = localTime(2023, 11, 14, 20);
    LogBatteryNode log(QStringLiteral("D S"));
    std::vector<std::unique_ptr<LogCapacityNode>> readings;
    readings.push_back(std::make_unique<LogCapacityNode>(evening, 4900.0));
    readings.push_back(std::make_unique<LogCapacityNode>(localTime(2023, 11, 13), 4950.0));
    readings.push_back(std::make_unique<LogCapacityNode>(morning, 5000.0));
    SignalRecorder inserted(&log, &LogBatteryNode::childrenInserted);
    LogCapture capture;
    log.setLogEntries(std::move(readings));

    // Loading replaces the children without emitting childrenInserted.
    EXPECT_EQ(inserted.count(), 0);
    ASSERT_EQ(log.childCount(), 2);
    EXPECT_EQ(log.children().at(1)->logDate(), morning);   // the later element of the array
    EXPECT_EQ(log.heldAsideCount(), 1);
    EXPECT_EQ(capture.count(QStringLiteral("for the same day")), 1);

    // The file keeps all three, and reading it again shows the same reading.
    const PlistValue::Array descriptions = log.logDescriptions();
    ASSERT_EQ(descriptions.size(), 3);
    EXPECT_EQ(descriptions.first(), reading(evening, PlistValue(4900.0)));
    std::vector<std::unique_ptr<LogCapacityNode>> again;
    for (const PlistValue &d : descriptions)
        again.push_back(LogCapacityNode::initWithPropertyListDescription(d));
    LogBatteryNode reloaded(QStringLiteral("D S"));
    reloaded.setLogEntries(std::move(again));
    // Reading the written descriptions again makes the same choice, and writing them again gives
    // an identical array.
    EXPECT_EQ(reloaded.children().at(1)->logDate(), morning);
    EXPECT_EQ(reloaded.logDescriptions(), descriptions);
}

// Three days of twelve hourly readings make 36 entries: three are shown, 33 are held aside, all 36
// are written, and one summary message carries the count.
TEST_F(LogBatteryNodeTest, ManySameDayReadingsAreLoggedOnce)
{
    LogBatteryNode log(QStringLiteral("D S"));
    std::vector<std::unique_ptr<LogCapacityNode>> readings;
    for (int day = 1; day <= 3; ++day)
        for (int hour = 6; hour < 18; ++hour)
            readings.push_back(std::make_unique<LogCapacityNode>(localTime(2023, 11, day, hour), 5000.0 - hour));
    LogCapture capture;
    log.setLogEntries(std::move(readings));

    EXPECT_EQ(log.childCount(), 3);
    EXPECT_EQ(log.heldAsideCount(), 33);
    EXPECT_EQ(log.logDescriptions().size(), 36);
    EXPECT_EQ(capture.count(QStringLiteral("for the same day")), 1);
    EXPECT_EQ(capture.count(QStringLiteral("33 more readings")), 1);
}

TEST_F(LogBatteryNodeTest, RecordingAReadingAnnouncesItsPositionAndReplacesTheDay)
{
    auto log = logOfDays(QStringLiteral("D S"), {1, 3, 5});
    SignalRecorder aboutToInsert(log.get(), &LogBatteryNode::childrenAboutToBeInserted);
    SignalRecorder inserted(log.get(), &LogBatteryNode::childrenInserted);
    SignalRecorder removed(log.get(), &LogBatteryNode::childrenRemoved);

    // Days 1, 3 and 5 are held, so a reading for day 4 is inserted at index 2; the first signal
    // argument reports that index.
    log->logCapacityValue(4444.0, localTime(2023, 11, 4, 7));
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(aboutToInsert.count(), 1);
    EXPECT_EQ(inserted.calls.at(0).at(0), 2);
    EXPECT_EQ(dayCodes(*log), (QList<QString>{"20231101", "20231103", "20231104", "20231105"}));
    // The same-day check uses the calendar day, so 23:59 on the 4th matches the reading at 07:00.
    EXPECT_TRUE(log->hasLogEntryForSameDayAsDate(localTime(2023, 11, 4, 23, 59)));
    EXPECT_FALSE(log->hasLogEntryForSameDayAsDate(localTime(2023, 11, 2)));

    // A second reading for day 1 takes that day's place: one removal at index 0, then one
    // insertion, so the count stays 4 and the first capacity becomes 3333.
    log->logCapacityValue(3333.0, localTime(2023, 11, 1, 18));   // same day as the first reading
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.calls.at(0).at(0), 0);
    EXPECT_EQ(log->childCount(), 4);
    EXPECT_EQ(log->children().first()->capacity(), PlistValue(3333.0));

    // A reading without a valid date is ignored and emits no signal.
    log->logCapacityValue(1.0, QDateTime());
    EXPECT_EQ(log->childCount(), 4);
    EXPECT_EQ(inserted.count(), 2);
}

TEST_F(LogBatteryNodeTest, SplitMovesTheChosenDayAndLaterIntoANewLog)
{
    auto log = logOfDays(QStringLiteral("D S"), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    SignalRecorder removed(log.get(), &LogBatteryNode::childrenRemoved);

    // Index 10 is past the last child (0..9) and an empty name is refused; neither call changes
    // the log or emits a signal.
    EXPECT_FALSE(log->splitNodeAtChildIndex(10, QStringLiteral("New")));
    EXPECT_FALSE(log->splitNodeAtChildIndex(4, QString()));
    EXPECT_EQ(log->childCount(), 10);
    EXPECT_EQ(removed.count(), 0);

    // Splitting at index 4 moves days 5 to 10 into the new log; the removal signal gives the first
    // and last removed indices, 4 and 9.
    const auto part = log->splitNodeAtChildIndex(4, QStringLiteral("New"));
    ASSERT_TRUE(part);
    EXPECT_EQ(part->batteryName(), QStringLiteral("New"));
    EXPECT_EQ(dayCodes(*log), novemberCodes(1, 4));
    EXPECT_EQ(dayCodes(*part), novemberCodes(5, 10));
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.calls.at(0).at(0), 4);
    EXPECT_EQ(removed.calls.at(0).at(1), 9);
}

TEST_F(LogBatteryNodeTest, LogsSharingAtMostOneDayMerge)
{
    // Days 1 to 3 into days 3 to 6: days 1 to 6, the receiver's reading on day 3.
    auto receiver = logOfDays(QStringLiteral("R"), {3, 4, 5, 6});
    std::vector<std::unique_ptr<LogCapacityNode>> readings;
    for (int day : {1, 2, 3})
        readings.push_back(std::make_unique<LogCapacityNode>(localTime(2023, 11, day, 9), 100.0 + day));
    LogBatteryNode other(QStringLiteral("A"));
    other.setLogEntries(std::move(readings));
    SignalRecorder inserted(receiver.get(), &LogBatteryNode::childrenInserted);

    // The two logs share only day 3, so merging is allowed.
    EXPECT_TRUE(other.canMergeWithNode(receiver.get()));
    ASSERT_TRUE(receiver->mergeWithNode(&other));
    EXPECT_EQ(dayCodes(*receiver), novemberCodes(1, 6));
    // The receiver keeps its own reading for the shared day; days 1 and 2 come from the other log,
    // which keeps all three of its readings.
    EXPECT_EQ(receiver->children().at(2)->capacity(), PlistValue(4003.0));
    EXPECT_EQ(receiver->children().at(0)->capacity(), PlistValue(101.0));
    EXPECT_EQ(inserted.count(), 2);
    EXPECT_EQ(other.childCount(), 3);   // unchanged

    // Two shared days prevent it, whichever log receives; an empty log merges with any.
    auto twoShared = logOfDays(QStringLiteral("T"), {5, 6, 7});
    auto base = logOfDays(QStringLiteral("B"), {4, 5, 6});
    // Days 5 and 6 are shared, so merging is refused whichever log receives, and the refused merge
    // leaves the receiver unchanged.
    EXPECT_FALSE(base->canMergeWithNode(twoShared.get()));
    EXPECT_FALSE(twoShared->canMergeWithNode(base.get()));
    EXPECT_FALSE(base->mergeWithNode(twoShared.get()));
    EXPECT_EQ(base->childCount(), 3);
    LogBatteryNode empty(QStringLiteral("E"));
    EXPECT_TRUE(empty.canMergeWithNode(base.get()));
    EXPECT_TRUE(base->canMergeWithNode(&empty));
    // A null log never merges.
    EXPECT_FALSE(base->canMergeWithNode(nullptr));
}

TEST_F(LogBatteryNodeTest, MergeNoticesNameTheFirstNineSharedDays)
{
    auto a = logOfDays(QStringLiteral("A"), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    auto b = logOfDays(QStringLiteral("B"), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    LogCapture capture;
    // Ten shared days are checked, but notices name only the first nine; dates are written in UTC
    // with a +0000 offset, so day 10 never appears.
    EXPECT_FALSE(a->canMergeWithNode(b.get()));
    EXPECT_EQ(capture.count(QStringLiteral("Merge notice: Battery capacity logs 'A' and 'B' overlap at date")), 9);
    EXPECT_TRUE(capture.contains(QStringLiteral("overlap at date 2023-11-01 12:00:00 +0000.")));
    EXPECT_FALSE(capture.contains(QStringLiteral("overlap at date 2023-11-10")));
}
