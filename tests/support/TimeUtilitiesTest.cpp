#include "common/ScopedTestEnvironment.h"
#include "support/QVSTimeUtilities.h"

#include "platform/core/Bundle.h"
#include "platform/Clock.h"
#include "platform/fake/FakeClock.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <limits>

namespace {

class TimeUtilitiesTest : public ::testing::Test
{
protected:
    ScopedTestEnvironment testEnvironment;

    void SetUp() override
    {
        m_savedLocale = QLocale();
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        platform::Bundle::main().setLanguagesOverride({QStringLiteral("en")});
        // Local wall-clock time, away from any daylight-saving change, so the texts do not depend on
        // the machine's time zone.
        testEnvironment.clock().setNow(kNow);
    }
    void TearDown() override
    {
        platform::Bundle::main().setLanguagesOverride({});
        QLocale::setDefault(m_savedLocale);
    }

    const QDateTime kNow{QDate(2024, 3, 5), QTime(15, 7, 9)};

private:
    QLocale m_savedLocale;
};

struct IntervalCase
{
    double seconds;
    const char *words;
    const char *digits;
};

TEST_F(TimeUtilitiesTest, IntervalsInWordsAndDigits)
{
    const double inf = std::numeric_limits<double>::infinity();
    const IntervalCase cases[] = {
        {0, "0 seconds", "00:00:00"},
        {0.9, "0 seconds", "00:00:00"},
        {1, "1 second ", "00:00:01"},
        {59, "59 seconds", "00:00:59"},
        {60, "1 minute ", "00:01:00"},
        {61, "1 minute 1 second ", "00:01:01"},
        {62, "1 minute 2 seconds", "00:01:02"},
        {120.9, "2 minutes ", "00:02:00"},
        {3599, "59 minutes 59 seconds", "00:59:59"},
        {3600, "1 hour ", "01:00:00"},
        {3601, "1 hour ", "01:00:01"},                    // no seconds beside hours
        {3661, "1 hour 1 minute ", "01:01:01"},
        {7322, "2 hours 2 minutes ", "02:02:02"},
        {86399, "23 hours 59 minutes ", "23:59:59"},
        {86400, "1 day ", "1 d 00:00"},
        {86405, "1 day 5 seconds", "1 d 00:00"},        // no hours: seconds show
        {86461, "1 day 1 minute 1 second ", "1 d 00:01"},
        {90061, "1 day 1 hour 1 minute ", "1 d 01:01"},
        {180120, "2 days 2 hours 2 minutes ", "2 d 02:02"},
        {-0.4, "-", "-00:00:00"},                          // the sign alone: seconds need an empty text
        {-1, "-1 second ", "-00:00:01"},
        {-61, "-1 minute 1 second ", "-00:01:01"},
        {-3600, "-1 hour ", "-01:00:00"},
        {-90061, "-1 day 1 hour 1 minute ", "-1 d 01:01"},
        // Beyond the 32-bit range the interval is held at 2147483647 s.
        {1e12, "24855 days 3 hours 14 minutes ", "24855 d 03:14"},
        {2147483647.0, "24855 days 3 hours 14 minutes ", "24855 d 03:14"},
        {-inf, "-24855 days 3 hours 14 minutes ", "-24855 d 03:14"},
        {std::numeric_limits<double>::quiet_NaN(), "0 seconds", "00:00:00"},
    };
    for (const char *locale : {"en_US", "de_DE"}) {   // integers are never grouped
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        for (const IntervalCase &c : cases) {
            EXPECT_EQ(QVSTimeUtilities::localizedTextRepresentationForTimeInterval(c.seconds),
                      QString::fromLatin1(c.words)) << c.seconds << " " << locale;
            EXPECT_EQ(QVSTimeUtilities::localizedNumericRepresentationForTimeInterval(c.seconds),
                      QString::fromLatin1(c.digits)) << c.seconds << " " << locale;
        }
    }
}

struct DateCase
{
    const char *locale;
    qint64 secondsFromNow;
    const char *text;
};

TEST_F(TimeUtilitiesTest, DatesNearNowShowTheTimeOnlyAndFarOnesTheDateToo)
{
    const DateCase cases[] = {
        {"en_US", 0, "3:07:09 PM"},
        {"en_US", -23 * 3600, "4:07:09 PM"},
        {"en_US", -86400, "3:07:09 PM"},                  // exactly one day: still near
        {"en_US", -86401, "3/4/24 3:07:08 PM"},
        {"en_US", -25 * 3600, "3/4/24 2:07:09 PM"},
        {"en_US", 23 * 3600, "2:07:09 PM"},
        {"en_US", 25 * 3600, "3/6/24 4:07:09 PM"},
        {"en_US", -30 * 86400, "2/4/24 3:07:09 PM"},
        {"de_DE", 0, "15:07:09"},
        {"de_DE", -23 * 3600, "16:07:09"},
        {"de_DE", -25 * 3600, "04.03.24 14:07:09"},
        {"de_DE", 25 * 3600, "06.03.24 16:07:09"},
    };
    for (const DateCase &c : cases) {
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        EXPECT_EQ(QVSTimeUtilities::localizedTextRepresentationForDate(kNow.addSecs(c.secondsFromNow)),
                  QString::fromLatin1(c.text)) << c.locale << " " << c.secondsFromNow;
    }
    // A date given in UTC is shown in local time, the same as its local-time twin.
    const QDateTime farUtc = kNow.addSecs(-25 * 3600).toUTC();
    EXPECT_EQ(QVSTimeUtilities::localizedTextRepresentationForDate(farUtc),
              QVSTimeUtilities::localizedTextRepresentationForDate(kNow.addSecs(-25 * 3600)));
    EXPECT_EQ(QVSTimeUtilities::localizedTextRepresentationForDate(std::nullopt), std::nullopt);
    EXPECT_EQ(QVSTimeUtilities::localizedTextRepresentationForDate(QDateTime()), std::nullopt);
}

TEST_F(TimeUtilitiesTest, DaysShowTheShortDate)
{
    EXPECT_EQ(QVSTimeUtilities::localizedDayRepresentationForDate(kNow), QStringLiteral("3/5/24"));
    EXPECT_EQ(QVSTimeUtilities::localizedDayRepresentationForDate(QDateTime(QDate(2019, 12, 31), QTime(23, 59))),
              QStringLiteral("12/31/19"));
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    EXPECT_EQ(QVSTimeUtilities::localizedDayRepresentationForDate(kNow), QStringLiteral("05.03.24"));
    EXPECT_EQ(QVSTimeUtilities::localizedDayRepresentationForDate(std::nullopt), std::nullopt);
    EXPECT_EQ(QVSTimeUtilities::localizedDayRepresentationForDate(QDateTime()), std::nullopt);
}

TEST_F(TimeUtilitiesTest, MediumTimeIsTheLongTimeWithoutTheZone)
{
    struct { const char *locale; QString format; } cases[] = {
        {"en_US", QStringLiteral("h:mm:ss AP")},
        {"de_DE", QStringLiteral("HH:mm:ss")},
        {"zh_CN", QStringLiteral("HH:mm:ss")},          // zone first
        {"fa_IR", QStringLiteral("H:mm:ss")},           // zone in brackets
        {"ko_KR", QString::fromUtf8("AP h시 m분 s초")},   // letters of the format's own script stay
    };
    for (const auto &c : cases) {
        const QLocale locale(QString::fromLatin1(c.locale));
        EXPECT_EQ(QVSTimeUtilities::mediumTimeFormat(locale), c.format) << c.locale;
        EXPECT_FALSE(QVSTimeUtilities::mediumTimeFormat(locale).contains(QLatin1Char('t'))) << c.locale;
    }
}

} // namespace
