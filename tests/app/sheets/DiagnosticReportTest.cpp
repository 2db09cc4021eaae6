// The diagnostic report: what it gathers, in which order, when, and what happens on a cancelled
// panel, a failed write and values a property list cannot hold.

#include "SheetsTestSupport.h"
#include "common/TestFiles.h"

#include "app/diagnostic_report/DiagnosticReport.h"
#include "device_data/QVSMachineInfo.h"
#include "platform/SavePanel.h"
#include "platform/fake/FakeSavePanel.h"
#include "platform/core/Log.h"
#include "platform/core/PropertyList.h"
#include "platform/core/SafeFile.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QRegularExpression>

#include <cmath>

using namespace sheets_test;
using app_test::notebookBattery;
using app_test::with;

namespace {

using test_files::kSample;

// Each test gets a fresh fake save panel installed as the shared panel; TearDown removes it and
// any SafeFile failure hook so that neither leaks into the next test.
class DiagnosticReportTest : public SheetsTest
{
protected:
    void SetUp() override
    {
        // The base SetUp runs first so the folder and fakes are ready before the panel is
        // installed.
        SheetsTest::SetUp();
        auto panel = std::make_unique<platform::FakeSavePanel>();
        // The shared panel takes ownership, so only a raw pointer is kept; it stays valid until
        // TearDown resets the shared panel.
        panels = panel.get();
        platform::SavePanel::setShared(std::move(panel));
    }
    void TearDown() override
    {
        // The hook is cleared before the base TearDown, so removing the folder cannot fail through
        // a hook left over from a test.
        platform::SafeFile::setFailureHookForTesting(nullptr);
        platform::SavePanel::setShared(nullptr);
        SheetsTest::TearDown();
    }

    QString reportPath() const { return folder.filePath(QStringLiteral("report.plist")); }

    // The top-level keys of an XML property list, in the order written.
    static QStringList topLevelKeys(const QByteArray &xml)
    {
        // Only keys indented by exactly one tab match, which are the top-level keys. For example,
        // "\t<key>Battery</key>" matches but "\t\t<key>CycleCount</key>" does not.
        QStringList keys;
        static const QRegularExpression key(QStringLiteral("^\\t<key>([^<]*)</key>$"),
                                            QRegularExpression::MultilineOption);
        for (auto it = key.globalMatch(QString::fromUtf8(xml)); it.hasNext();)
            keys.append(it.next().captured(1));
        return keys;
    }


    platform::FakeSavePanel *panels = nullptr;
};

TEST_F(DiagnosticReportTest, TheSampleRegistrysReportReadsBackInOrder)
{
    installDump(kSample);
    const std::unique_ptr<ApplicationDelegate> d = startDelegate();
    QAction *item = nullptr;
    // The menu item is found by its "action" property; if several items match, the last one is
    // used.
    for (QAction *action : d->mainMenuBar()->findChildren<QAction *>())
        if (action->property("action").toString() == QLatin1String("createDiagnosticReport:"))
            item = action;
    ASSERT_NE(item, nullptr);
    d->performMenuAction(item);

    ASSERT_EQ(panels->shown().size(), 1);
    const platform::FakeSavePanel::Shown panel = panels->shown().first();
    EXPECT_EQ(panel.spec.title, "Save Diagnostic Report");
    EXPECT_EQ(panel.spec.allowedFileTypes, QStringList{"plist"});
    EXPECT_FALSE(panel.hadParent);   // application-modal
    // Answering OK with a path is what writes the report; until then the panel stays pending.
    ASSERT_TRUE(panels->answer(platform::SavePanel::kOKResponse, reportPath()));

    const QByteArray xml = test_files::readFile(reportPath());
    ASSERT_TRUE(xml.startsWith("<?xml"));
    // The check reads the raw XML because key order is lost once the file is parsed back into a
    // dictionary.
    EXPECT_EQ(topLevelKeys(xml), (QStringList{"ModelCode", "OSVersion", "Battery", "ACAdapter", "PowerSource"}));
    QString error;
    const std::optional<PlistValue> report = platform::PropertyList::readFile(reportPath(), &error);
    ASSERT_TRUE(report) << qPrintable(error);
    EXPECT_EQ(report->value("ModelCode").stringValue(), "MacBookPro15,2");
    EXPECT_EQ(report->value("OSVersion").stringValue(),
              QVSMachineInfo::sharedMachineInfo()->localizedOperatingSystemPresentationString());
    EXPECT_EQ(report->value("Battery").value("CycleCount").integer(), 212);
    EXPECT_EQ(report->value("Battery").value("Amperage").integer(), -1053);
    EXPECT_EQ(report->value("Battery").value("BatteryData").value("Qmax").arrayValue()->size(), 3);
    // The Battery entry equals the battery model's diagnostic properties as a whole, not just the
    // three values checked above.
    EXPECT_EQ(report->value("Battery"), PlistValue(*d->batteryUnit()->diagnosticProperties()));
    EXPECT_EQ(report->value("PowerSource").value("Transport Type").stringValue(), "Internal");
    EXPECT_TRUE(alerts->shown().isEmpty());
}

TEST_F(DiagnosticReportTest, TheReportHoldsTheMomentOfTheCommandAndNothingOnCancel)
{
    const std::unique_ptr<ApplicationDelegate> d = startDelegate();
    d->commands().perform(QStringLiteral("createDiagnosticReport:"), nullptr);
    // CycleCount changes after the command but before the panel is answered, yet the report still
    // holds 400. The values are gathered when the command runs.
    setBatteryProperty(0, "CycleCount", qint64(999));
    ASSERT_TRUE(panels->answer(platform::SavePanel::kOKResponse, reportPath()));
    const std::optional<PlistValue> report = platform::PropertyList::readFile(reportPath());
    ASSERT_TRUE(report);
    EXPECT_EQ(report->value("Battery").value("CycleCount").integer(), 400);
    // The test's power sources list no source and no adapter: those keys are left out.
    EXPECT_EQ(topLevelKeys(test_files::readFile(reportPath())), (QStringList{"ModelCode", "OSVersion", "Battery"}));

    // The earlier report is removed so that the cancel check proves nothing new was written.
    QFile::remove(reportPath());
    d->commands().perform(QStringLiteral("createDiagnosticReport:"), nullptr);
    ASSERT_TRUE(panels->answer(platform::SavePanel::kCancelResponse));
    EXPECT_FALSE(QFile::exists(reportPath()));
    EXPECT_TRUE(alerts->shown().isEmpty());

    // Without a battery: the machine's facts and whatever the power sources give.
    adapterSources->details = PlistValue::Dict{{"Watts", qint64(65)}};
    // With a null battery the collection skips Battery and keeps the entries that do not depend on
    // it.
    const DiagnosticReport::Entries entries = DiagnosticReport::collect(nullptr);
    QStringList keys;
    for (const auto &entry : entries)
        keys.append(entry.first);
    EXPECT_EQ(keys, (QStringList{"ModelCode", "OSVersion", "ACAdapter"}));

    // A power-source reader that answers adds its battery dictionary last.
    ScriptedReader scripted;
    // The scripted reader returns this XML fragment as the battery information. The expected
    // dictionary also holds Transport Type "Internal" next to the scripted Cycle Count.
    scripted.setBatteryInfo("<key>Cycle Count</key><integer>7</integer>\n");
    const DiagnosticReport::Entries withReader = DiagnosticReport::collect(nullptr, &scripted.reader);
    ASSERT_EQ(withReader.size(), entries.size() + 1);
    EXPECT_EQ(withReader.last().first, QStringLiteral("FullPowerSource"));
    EXPECT_EQ(withReader.last().second,
              PlistValue(PlistValue::Dict{{"Transport Type", "Internal"}, {"Cycle Count", qint64(7)}}));
}

TEST_F(DiagnosticReportTest, AFailedWriteLeavesNoFileAndShowsAnAlert)
{
    const std::unique_ptr<ApplicationDelegate> d = startDelegate();
    // The hook fails every SafeFile operation with one message, so the save fails whichever step
    // it reaches first.
    platform::SafeFile::setFailureHookForTesting([](platform::SafeFile::Operation, const QString &) {
        return QStringLiteral("The disk is full.");
    });
    d->commands().perform(QStringLiteral("createDiagnosticReport:"), nullptr);
    ASSERT_TRUE(panels->answer(platform::SavePanel::kOKResponse, reportPath()));
    EXPECT_FALSE(QFile::exists(reportPath()));
    // Hidden files are listed too, so no temporary file whose name starts with "report" may be
    // left behind.
    EXPECT_TRUE(QDir(folder.path()).entryList({"report*"}, QDir::Files | QDir::Hidden).isEmpty());
    ASSERT_EQ(alerts->shown().size(), 1);
    // The save panel has no parent, and neither does the error alert: it is not a sheet.
    EXPECT_FALSE(alerts->shown().first().isSheet);
    EXPECT_EQ(alerts->shown().first().alert.messageText, "The file “report.plist” could not be saved.");
    EXPECT_TRUE(alerts->shown().first().alert.informativeText.contains("The disk is full."));

    // A folder that does not exist fails the same way.
    platform::SafeFile::setFailureHookForTesting(nullptr);
    // With the hook cleared, the failure comes from the missing folder alone, and it adds a second
    // alert.
    d->commands().perform(QStringLiteral("createDiagnosticReport:"), nullptr);
    ASSERT_TRUE(panels->answer(platform::SavePanel::kOKResponse, folder.filePath("missing/report.plist")));
    EXPECT_EQ(alerts->shown().size(), 2);
}

TEST_F(DiagnosticReportTest, ValuesAPropertyListCannotHoldAreConvertedOrLeftOut)
{
    // Hardware texts with a zero and other control characters still give a report.
    installBatteries({with(notebookBattery(), {{"DeviceName", QStringLiteral("bq20\u0000z451")},
                                               {"Manufacturer", QStringLiteral("SMP\u0001\u001f\tX")}})});
    // The first battery is taken out of the list, so the test owns it for as long as collect and
    // write need it.
    const std::unique_ptr<QVSSmartBattery> battery = std::move(QVSSmartBattery::allBatteries().front());
    platform::LogCapture log;
    DiagnosticReport::Entries entries = DiagnosticReport::collect(battery.get());
    // The Extra entry adds values a property list cannot hold: a null value, NaN, a null inside an
    // array and a key containing NUL.
    entries.append({QStringLiteral("Extra"),
                    PlistValue(PlistValue::Dict{{"nothing", PlistValue()},
                                                {"nan", PlistValue(std::nan(""))},
                                                {"list", PlistValue::Array{PlistValue(), PlistValue(qint64(1))}},
                                                {QStringLiteral("bad\u0000key"), PlistValue(true)}})});
    // The write still succeeds: bad values are converted or dropped, not refused.
    ASSERT_TRUE(DiagnosticReport::write(reportPath(), entries));
    const std::optional<PlistValue> report = platform::PropertyList::readFile(reportPath());
    ASSERT_TRUE(report);
    EXPECT_EQ(report->value("Battery").value("DeviceName").stringValue(), QStringLiteral("bq20\uFFFDz451"));
    EXPECT_EQ(report->value("Battery").value("Manufacturer").stringValue(), QStringLiteral("SMP\uFFFD\uFFFD\tX"));
    EXPECT_EQ(report->value("Battery").value("CycleCount").integer(), 400);
    // The null and NaN entries are dropped, the array keeps only its integer, and the NUL in the
    // key becomes U+FFFD.
    EXPECT_EQ(report->value("Extra"), PlistValue(PlistValue::Dict{{"list", PlistValue::Array{PlistValue(qint64(1))}},
                                                                   {QStringLiteral("bad\uFFFDkey"), PlistValue(true)}}));
    // Each converted or dropped value is logged under its dotted path, such as "Extra.nan".
    EXPECT_TRUE(log.contains("Battery.DeviceName"));
    EXPECT_TRUE(log.contains("Extra.nothing"));
    EXPECT_TRUE(log.contains("Extra.nan"));
}

} // namespace
