/*
 * Tests CSV export: how single fields are quoted and guarded against formulas, that numbers ignore
 * the locale, the exact text ApplicationHistory builds from its buffers, and the save-panel and
 * alert flow run against fake platform services. HistoryCSVTest pins the locale to English (US)
 * and the time zone to UTC, and puts both back afterwards. Its setUpHistory configures three
 * datasets across two windows. Its tick moves the fake clock one minute ahead and then adds one
 * value to each buffer. HistoryExportTest also holds the fake panel and alerts, so a test can
 * answer the panel and then inspect what was written or shown.
 */
#include "app/history/ApplicationHistory.h"
#include "app/common/CSVFormat.h"

#include "HistoryTestSupport.h"
#include "common/ScopedEnv.h"
#include "platform/Alerts.h"
#include "platform/SavePanel.h"
#include "platform/fake/FakeAlerts.h"
#include "platform/fake/FakeSavePanel.h"

#include <QApplication>
#include <QFile>
#include <QLocale>
#include <QWidget>

#include <gtest/gtest.h>

#include <ctime>

using namespace historytest;

namespace {

using historytest::NV;

TEST(CSVFormat, TextFieldsAreQuotedWhenTheyMustBeAndGuardedAgainstFormulas)
{
    // The cases cover each rule. A comma, a space, a tab, a CR or an LF forces quotes, and an
    // inner quote is doubled and also forces quotes. A leading =, +, - or @ gets an apostrophe
    // prefix, but only in the first character, so "a=b" stays as it is. A leading tab or CR gets
    // both the prefix and quotes, and the HYPERLINK case gets all three rules at once.
    const struct { QString text; QString field; } cases[] = {
        {"Charge", "Charge"},
        {"Nov 14, 2023", "\"Nov 14, 2023\""},
        {"a,b", "\"a,b\""},
        {"two words", "\"two words\""},
        {"tab\tin", "\"tab\tin\""},
        {"line\nfeed", "\"line\nfeed\""},
        {"carriage\rreturn", "\"carriage\rreturn\""},
        {"14.11.2023", "14.11.2023"},
        {"say\"hi\"", "\"say\"\"hi\"\"\""},             // an inner quote alone quotes and is doubled
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"=SUM(A1:A9)", "'=SUM(A1:A9)"},
        {"+1", "'+1"},
        {"-cmd", "'-cmd"},
        {"@Echo", "'@Echo"},
        {"\tx", "\"'\tx\""},
        {"\rx", "\"'\rx\""},
        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"a=b", "a=b"},
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(quotedCSVField(c.text), c.field);
    }
    // A null input gives a null result rather than an empty string, and so does a null separator
    // on the next line.
    EXPECT_TRUE(quotedCSVField(QString()).isNull());
    EXPECT_TRUE(quotedCSVField("a b", QString()).isNull());
    // With ";" as the separator, the semicolon itself forces quoting.
    EXPECT_EQ(quotedCSVField("a;b", ";"), "\"a;b\"");
    // The export test expects these two strings as the save panel's allowed file types.
    EXPECT_EQ(csvFileExtension(), "csv");
    EXPECT_EQ(csvFileTypeIdentifier(), "public.comma-separated-values-text");
}

TEST(CSVFormat, NumbersUseAPointWhateverTheLocale)
{
    // German uses a decimal comma, so these results show that numbers always take a point and six
    // decimals. EXPECT does not abort, so the default locale is still restored on failure.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(csvNumberField(31.5), "31.500000");
    EXPECT_EQ(csvNumberField(12.34375), "12.343750");
    EXPECT_EQ(csvNumberField(-0.5), "-0.500000");
    EXPECT_EQ(csvNumberField(12345.0), "12345.000000");
    QLocale::setDefault(before);
}

// English (US) dates in UTC, whatever the machine's settings.
class HistoryCSVTest : public HistoryFixture
{
protected:
    void SetUp() override
    {
        HistoryFixture::SetUp();
        // The locale is saved before it is overridden so that TearDown can put it back.
        m_locale = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // m_tz already set TZ when the fixture was constructed, and tzset makes the C time
        // functions re-read it.
        tzset();
    }
    void TearDown() override
    {
        QLocale::setDefault(m_locale);
        // The ScopedEnv is destroyed before tzset, so the time functions pick up whatever
        // environment it leaves.
        m_tz.reset();
        tzset();
        HistoryFixture::TearDown();
    }

    // Two windows: "=Volts" (sort order 1) with the curves "Pack" and 'Cell "1"', and "Amps"
    // (sort order 0) with "In, out". Columns follow the targets' character order, not the menu's.
    void setUpHistory(ApplicationHistory &history)
    {
        // Only "Pack" and "Cell" are set to sort order 1. The CSV columns still follow the
        // targets' order, which is why "=Volts" comes before "Amps".
        QList<Entry> e = {{"pack", "=Volts", "Pack", "V"}, {"cell", "=Volts", "Cell \"1\"", "V"}, {"amps", "Amps", "In, out", "A"}};
        e[0].sortOrder = e[1].sortOrder = 1;
        // An ASSERT in a void helper returns only from the helper, and the calling test goes on.
        ASSERT_TRUE(history.setupHistoryConfiguration(configuration(e), "TESTSERIAL", nullptr));
    }

    // A tick at the next minute with the given values (NV: the dataset has nothing that minute).
    void tick(ApplicationHistory &history, double pack, double cell, double amps)
    {
        // The clock moves ahead before the values are added, so each tick lands in its own minute.
        clock().advance(60.0);
        const HistoryBuffers &b = *history.historyBuffers();
        b.value("pack")->addPresentValue(pack);
        b.value("cell")->addPresentValue(cell);
        b.value("amps")->addPresentValue(amps);
    }

    // This member initializer runs at construction, so TZ is UTC before SetUp calls tzset.
    std::unique_ptr<ScopedEnv> m_tz = std::make_unique<ScopedEnv>("TZ", "UTC");
    QLocale m_locale;
};

TEST_F(HistoryCSVTest, SmallHistoryGivesTheExactText)
{
    ApplicationHistory history;
    setUpHistory(history);
    tick(history, 12.34375, 3.5, -1.25);     // 22:14
    tick(history, 12.5, NV, -1.0);           // 22:15
    tick(history, NV, NV, NV);               // 22:16: nothing at all, no record
    tick(history, 12.0, 3.25, 0.0);          // 22:17

    // Each header is "target: label [unit]". It is quoted because of its space, and guarded
    // because "=Volts" starts with "=". A missing value is written as an empty quoted field. The
    // minute with no value in any column produces no record.
    const QString expected = QStringLiteral(
        "Time,\"'=Volts: Pack [V]\",\"'=Volts: Cell \"\"1\"\" [V]\",\"Amps: In, out [A]\"\n"
        "\"Nov 14, 2023 10:14 PM\",12.343750,3.500000,-1.250000\n"
        "\"Nov 14, 2023 10:15 PM\",12.500000,\"\",-1.000000\n"
        "\"Nov 14, 2023 10:17 PM\",12.000000,3.250000,0.000000\n");
    // Comparing std::string makes a failure print both full texts.
    EXPECT_EQ(history.historyCSVText().toStdString(), expected.toStdString());
}

// The record time in other locales: the medium date without any part of the weekday (Arabic puts
// a comma after it) and the short time without seconds (the C locale's short form has them).
TEST_F(HistoryCSVTest, RecordTimesHaveNeitherWeekdayNorSecondsInAnyLocale)
{
    const struct { QLocale locale; const char *firstRecord; } cases[] = {
        {QLocale::c(), "\"14 Nov 2023 22:14\",12.343750,3.500000,-1.250000\n"},
        {QLocale(QLocale::German, QLocale::Germany), "\"14. Nov. 2023 22:14\",12.343750,3.500000,-1.250000\n"},
        // The day first, in the locale's digits: "١٤ نوفمبر ٢٠٢٣".
        {QLocale(QLocale::Arabic, QLocale::Egypt), "\"\u0661\u0664 \u0646\u0648\u0641\u0645\u0628\u0631 \u0662\u0660\u0662\u0663 "},
    };
    ApplicationHistory history;
    setUpHistory(history);
    tick(history, 12.34375, 3.5, -1.25);     // 22:14
    for (const auto &c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        QLocale::setDefault(c.locale);
        // The text ends with a newline, so the split gives the header, one record and an empty
        // last piece.
        const QStringList records = history.historyCSVText().split(QLatin1Char('\n'));
        ASSERT_EQ(records.size(), 3);   // the header, one record, the end
        // Adding the newline back lets cases that hold a whole record also check where it ends.
        // The Arabic case only checks a prefix.
        EXPECT_TRUE((records.at(1) + QLatin1Char('\n')).startsWith(QString::fromUtf8(c.firstRecord)))
            << records.at(1).toStdString();
    }
}

TEST_F(HistoryCSVTest, ColumnsStayAlignedByTimeWhenTheirBuffersDiffer)
{
    ApplicationHistory history;
    setUpHistory(history);
    tick(history, 1, 2, 3);   // 22:14
    tick(history, 4, 5, 6);   // 22:15
    // Only the pack voltage is sampled at 22:16; the other buffers stay at 22:15, so each column
    // unrolls to other times than the last one's.
    clock().advance(60.0);
    // The other two buffers stay one minute behind, so their last row gets empty fields while pack
    // has a value.
    history.historyBuffers()->value("pack")->addPresentValue(7);

    const QString expected = QStringLiteral(
        "Time,\"'=Volts: Pack [V]\",\"'=Volts: Cell \"\"1\"\" [V]\",\"Amps: In, out [A]\"\n"
        "\"Nov 14, 2023 10:14 PM\",1.000000,2.000000,3.000000\n"
        "\"Nov 14, 2023 10:15 PM\",4.000000,5.000000,6.000000\n"
        "\"Nov 14, 2023 10:16 PM\",7.000000,\"\",\"\"\n");
    EXPECT_EQ(history.historyCSVText().toStdString(), expected.toStdString());
}

class HistoryExportTest : public HistoryCSVTest
{
protected:
    // The fakes are owned by testEnvironment, and these members only point at them.
    void SetUp() override
    {
        HistoryCSVTest::SetUp();
        m_panel = &testEnvironment.savePanel();
        m_alerts = &testEnvironment.alerts();
    }
    platform::FakeSavePanel *m_panel = nullptr;
    platform::FakeAlerts *m_alerts = nullptr;
};

TEST_F(HistoryExportTest, WindowExportCommandWritesTheChosenFile)
{
    ApplicationHistory history;
    setUpHistory(history);
    tick(history, 12.5, 3.5, -1.0);
    HistoryWindowController *amps = history.historyController("Amps");
    amps->openHistoryWindow();
    // The window is made active so that selectedHistoryWindow reports it before the export runs.
    QApplication::setActiveWindow(amps->historyWindow());
    ASSERT_EQ(history.selectedHistoryWindow(), amps->historyWindow());

    // The export command opens exactly one panel, attached to the window, with an empty name
    // field.
    amps->exportReadings(amps);
    ASSERT_EQ(m_panel->shown().size(), 1);
    const platform::FakeSavePanel::Shown &shown = m_panel->shown().first();
    EXPECT_EQ(shown.spec.prompt, "Export");
    EXPECT_EQ(shown.spec.allowedFileTypes, (QStringList{"csv", "public.comma-separated-values-text"}));
    EXPECT_TRUE(shown.spec.nameFieldStringValue.isEmpty());
    EXPECT_EQ(shown.parent, amps->historyWindow());

    const QString path = folder() + "/history.csv";
    // The folder must exist, because answering OK makes the export write there straight away.
    ASSERT_TRUE(QDir().mkpath(folder()));
    ASSERT_TRUE(m_panel->answer(platform::SavePanel::kOKResponse, path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The written file holds the UTF-8 bytes of the same text that historyCSVText returns.
    EXPECT_EQ(QString::fromUtf8(f.readAll()), history.historyCSVText());
    EXPECT_TRUE(m_alerts->shown().isEmpty());
}

TEST_F(HistoryExportTest, CancelWritesNothingAndAFailedWriteShowsAnAlert)
{
    ApplicationHistory history;
    setUpHistory(history);
    tick(history, 12.5, 3.5, -1.0);

    history.exportAllHistoryBuffers(nullptr);
    // Cancelling writes nothing and shows no alert.
    ASSERT_TRUE(m_panel->answer(platform::SavePanel::kCancelResponse));
    EXPECT_TRUE(m_alerts->shown().isEmpty());

    history.exportAllHistoryBuffers(nullptr);
    // The missing folder makes the write fail. This gives one sheet alert that names the file, and
    // the folder is not created.
    ASSERT_TRUE(m_panel->answer(platform::SavePanel::kOKResponse, folder() + "/no such folder/history.csv"));
    ASSERT_EQ(m_alerts->shown().size(), 1);
    EXPECT_TRUE(m_alerts->shown().first().isSheet);
    EXPECT_EQ(m_alerts->shown().first().alert.messageText, "The file “history.csv” could not be saved.");
    EXPECT_FALSE(m_alerts->shown().first().alert.informativeText.isEmpty());
    EXPECT_FALSE(QFile::exists(folder() + "/no such folder"));

    // Without a history (no table) there is nothing to export: no panel.
    ApplicationHistory off;
    // With no configuration there is no table, so the export opens no panel and the count stays at
    // the two from earlier.
    off.setupHistoryConfiguration(std::nullopt, "TESTSERIAL", nullptr);
    off.exportAllHistoryBuffers(nullptr);
    EXPECT_EQ(m_panel->shown().size(), 2);
}

} // namespace
