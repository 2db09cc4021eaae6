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

// The medium date: the long date without the weekday, whatever the locale puts around it; the
// month abbreviated. A Sunday, so that a weekday left over would show.
TEST_F(TimeUtilitiesTest, MediumDatesHaveNoWeekdayInAnyLocale)
{
    const QDate sunday(2016, 12, 11);
    const struct { const char *locale; const char *text; } cases[] = {
        {"en_US", "Dec 11, 2016"},
        {"de_DE", "11. Dez. 2016"},
        {"ar_EG", "\u0661\u0661 \u062F\u064A\u0633\u0645\u0628\u0631 \u0662\u0660\u0661\u0666"},   // no "،" first
        {"ja_JP", "2016年12月11日"},                          // weekday last, no separator
        {"C", "11 Dec 2016"},
        {"tr_TR", "11 Ara 2016"},                             // weekday last
        {"hu_HU", "2016. dec. 11."},                          // the day's full stop stays
        {"da_DK", "11. dec. 2016"},                           // " 'den' " goes with the weekday
        {"th_TH", "11 \u0E18.\u0E04. 2016"},                  // so does "ที่"
    };
    for (const auto &c : cases) {
        const QLocale locale(QString::fromLatin1(c.locale));
        EXPECT_EQ(locale.toString(sunday, QVSTimeUtilities::mediumDateFormat(locale)).toStdString(), std::string(c.text))
            << c.locale << ": " << QVSTimeUtilities::mediumDateFormat(locale).toStdString();
    }
    // On the screen the date runs left to right (a mark after its numbers and the month's name);
    // in a file it carries no mark.
    QLocale::setDefault(QLocale(QStringLiteral("ar_EG")));
    EXPECT_EQ(QVSTimeUtilities::localizedMediumDate(sunday).toStdString(),
              std::string("\u200E\u0661\u0661\u200E \u062F\u064A\u0633\u0645\u0628\u0631\u200E \u0662\u0660\u0661\u0666\u200E"));
    EXPECT_EQ(QVSTimeUtilities::localizedMediumDateForFile(QDateTime(sunday, QTime(12, 0))).toStdString(),
              std::string(cases[2].text));

    // Every locale: no weekday name, the year and the day in the locale's digits, no separator first.
    const QList<QLocale> all = QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    for (const QLocale &locale : all) {
        const QString text = locale.toString(sunday, QVSTimeUtilities::mediumDateFormat(locale));
        const std::string name = locale.name().toStdString();
        EXPECT_FALSE(text.contains(locale.dayName(7, QLocale::LongFormat))) << name << ": " << text.toStdString();
        EXPECT_TRUE(text.contains(locale.toString(2016).remove(locale.groupSeparator()))) << name << ": " << text.toStdString();
        ASSERT_FALSE(text.isEmpty()) << name;
        EXPECT_FALSE(text.front().isPunct() || text.front().isSpace()) << name << ": " << text.toStdString();
    }
}

// The short time: hours and minutes, never seconds (the C locale's short form has them).
TEST_F(TimeUtilitiesTest, ShortTimesHaveNoSeconds)
{
    const struct { const char *locale; const char *format; } cases[] = {
        {"C", "HH:mm"},
        {"en_US", "h:mm AP"},
        {"de_DE", "HH:mm"},
        {"ar_EG", "h:mm AP"},
        {"ja_JP", "H:mm"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QVSTimeUtilities::shortTimeFormat(QLocale(QString::fromLatin1(c.locale))), QString::fromUtf8(c.format)) << c.locale;
    for (const QLocale &locale : QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
        const QString text = locale.toString(QTime(23, 5, 7), QVSTimeUtilities::shortTimeFormat(locale));
        EXPECT_FALSE(text.contains(locale.toString(7).rightJustified(2, locale.zeroDigit().front())))
            << locale.name().toStdString() << ": " << text.toStdString();
    }
}

} // namespace
