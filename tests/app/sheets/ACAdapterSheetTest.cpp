// The power-adapter sheet: the description of the connected adapter, shown from registry dumps, and
// the three alerts when there is none.

#include "SheetsTestSupport.h"

#include "app/sheets/ACAdapterSheetController.h"
#include "app/sheets/InformationSheets.h"
#include "device_data/QVSMachineInfo.h"
#include "platform/core/PropertyList.h"
#include "platform/fake/FakeAlerts.h"

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>

using namespace sheets_test;
using app_test::notebookBattery;
using app_test::with;

namespace {

// The test expects a battery whose adapter carries this family code to show the family "AC".
constexpr qint64 kFamilyMains = -536723456;          // 0xE0024000 sign-extended
// The test expects this family code to show "USB-C power distribution"; both codes are passed as
// signed 64-bit values because the dump stores them that way.
constexpr qint64 kFamilyPowerDelivery = -536854518;  // 0xE000400A sign-extended

// Fixture for the adapter sheet. installAdapterDump builds a registry dump instead of using the
// fake power sources, so each case controls exactly what the adapter reports.
class ACAdapterSheetTest : public SheetsTest
{
protected:
    // Runs on a dump holding one battery on the adapter with these controller codes, and these
    // adapter details.
    void installAdapterDump(const std::optional<PlistValue::Dict> &details, qint64 familyCode, qint64 errorFlags)
    {
        // ExternalConnected set to true puts the battery on external power, which the adapter
        // sheet and the Power Adapter menu item depend on.
        PlistValue::Dict battery = with(notebookBattery(), {{"ExternalConnected", true}});
        // The class and entry name are what the registry walk matches when it finds the smart
        // battery in the dump.
        battery.insert("IOObjectClass", "AppleSmartBattery");
        battery.insert("IORegistryEntryName", "AppleSmartBattery");
        // The battery's own AdapterDetails carries only the family code and error flags; the
        // fuller description comes from the top-level ExternalPowerAdapterDetails added below.
        battery.insert("AdapterDetails", PlistValue::Dict{{"FamilyCode", familyCode}, {"ErrorFlags", errorFlags}});
        PlistValue::Dict dump{
            {"IORegistry", PlistValue::Dict{{"IOObjectClass", "IORegistryEntry"},
                                            {"IORegistryEntryName", "Root"},
                                            {"IORegistryEntryChildren", PlistValue::Array{battery}}}},
            {"PowerSources", PlistValue::Array{}},
            {"OperatingSystem", PlistValue::Dict{{"Name", "Test OS"}, {"Version", "14.0"}}},
        };
        // Leaving details empty produces a dump that has no ExternalPowerAdapterDetails key at
        // all.
        if (details)
            dump.insert("ExternalPowerAdapterDetails", *details);
        // The dump is written to the fixture's folder as an XML property list and then installed,
        // so it is read back the same way as a real dump file.
        const QString path = folder.filePath(QStringLiteral("adapter.plist"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(platform::PropertyList::write(dump, platform::PropertyList::Format::Xml));
        file.close();
        installDump(path);
        // installDump replaces the fake power sources, so adapterSources is nulled here and tests
        // on a dump must not set adapter details through it.
        adapterSources = nullptr;
    }
};

TEST_F(ACAdapterSheetTest, ShowsTheDescriptionOfADumpsAdapter)
{
    // Each case lists only the fields it checks literally; every other field is checked against
    // the battery model's own description.
    const struct {
        const char *what;
        PlistValue::Dict details;
        qint64 familyCode;
        QMap<QString, QString> expected;   // fields checked literally
    } cases[] = {
        {"full adapter details",
         {{"Manufacturer", "Apple Inc."}, {"Name", "96W USB-C Power Adapter"}, {"HwVersion", "1.0"},
          {"FwVersion", "01070053"}, {"SerialString", "C4H91234ABCD"}, {"Current", qint64(4300)},
          {"Voltage", qint64(20000)}, {"Watts", qint64(96)}, {"FamilyCode", kFamilyPowerDelivery}},
         kFamilyPowerDelivery,
         {{"PresentationName", "Apple Inc.: 96W USB-C Power Adapter"},
          {"Revision", "Hardware Version 1.0, Firmware 01070053"}, {"SerialNumber", "C4H91234ABCD"},
          {"Current", "4.3 A"}, {"Voltage", "20 V"}, {"Power", "96 W"},
          {"Family", "USB-C power distribution"}, {"Error", "-no errors-"}}},
        {"a mains adapter known by its name",
         {{"FamilyCode", kFamilyMains}, {"Name", "ADP1"}, {"Manufacturer", "<b>ACME</b> & Co"}},
         kFamilyMains,
         {{"PresentationName", "<b>ACME</b> & Co: ADP1"}, {"Family", "AC"}, {"Current", "-unknown-"}}},
        {"a USB power-delivery adapter",
         {{"FamilyCode", kFamilyPowerDelivery}, {"Voltage", qint64(20000)}, {"Current", qint64(3250)},
          {"Watts", qint64(65)}},
         kFamilyPowerDelivery,
         {{"PresentationName", "-not determinable-"}, {"Current", "3.25 A"}, {"Power", "65 W"}}},
    };
    // Each case installs a fresh dump and starts its own delegate, so no description or sheet
    // carries over from the previous case.
    for (const auto &c : cases) {
        // Error flags of 0 give the "-no errors-" text seen in the first case.
        installAdapterDump(c.details, c.familyCode, 0);
        const std::unique_ptr<ApplicationDelegate> d = startDelegate();
        // A null sender opens the sheet just as the menu command does.
        d->informationSheets().openACAdapterInfoSheet(nullptr);
        ACAdapterSheetController *sheet = d->informationSheets().acAdapterSheet();
        ASSERT_NE(sheet, nullptr) << c.what;
        EXPECT_TRUE(sheet->isSheetShown()) << c.what;
        // The sheet is attached to the overview window, and opening it must leave that window
        // visible.
        EXPECT_EQ(sheet->window()->parentWidget(), d->overviewWindow()) << c.what;
        EXPECT_TRUE(d->overviewWindow()->isVisible()) << c.what;
        // A dump that has adapter details raises no alert.
        EXPECT_TRUE(alerts->shown().isEmpty()) << c.what;

        // The sheet shows the description the battery model answers, key by key, as plain text.
        const auto description = QVSSmartBattery::localizedDescriptionOfACAdapterForBattery(d->batteryUnit());
        ASSERT_TRUE(description) << c.what;
        EXPECT_EQ(d->informationSheets().shownACAdapterDescription(), description) << c.what;
        // A key the description lacks must show "-unknown-". For example, the mains case has no
        // Current, so that field shows "-unknown-".
        for (const auto &[key, field] : ACAdapterSheetController::fieldsByKey()) {
            EXPECT_EQ(sheet->fieldText(key), description->value(key, "-unknown-")) << c.what << " " << qPrintable(key);
            // Plain text is what keeps "<b>ACME</b> & Co" from being rendered as markup in the
            // second case.
            EXPECT_EQ(sheet->window()->findChild<QLabel *>(field)->textFormat(), Qt::PlainText);
        }
        // Worked values: Current 4300 shows as "4.3 A" and 3250 as "3.25 A", and Voltage 20000
        // shows as "20 V". Without Manufacturer and Name, the presentation name is "-not
        // determinable-".
        for (auto it = c.expected.cbegin(); it != c.expected.cend(); ++it)
            EXPECT_EQ(sheet->fieldText(it.key()), it.value()) << c.what << " " << qPrintable(it.key());

        // Its button ends it.
        sheet->window()->findChild<QPushButton *>(QStringLiteral("closeButton"))->click();
        // Clicking closeButton ends the sheet without opening another alert.
        EXPECT_FALSE(sheet->isSheetShown()) << c.what;
    }
}

TEST_F(ACAdapterSheetTest, AnAdapterWithoutDetailsGivesTheAlertOfItsErrorAndKeepsTheLastDescription)
{
    // installBatteries keeps the fake power sources in place, so adapterSources can set the
    // adapter details directly.
    installBatteries({with(notebookBattery(), {{"ExternalConnected", true}})});
    const std::unique_ptr<ApplicationDelegate> d = startDelegate();
    adapterSources->details = PlistValue::Dict{{"Name", "ADP1"}, {"Watts", qint64(60)}, {"Voltage", qint64(19500)}};
    d->informationSheets().openACAdapterInfoSheet(nullptr);
    // The description shown by this first successful open is kept to check that the later failures
    // do not overwrite it.
    ASSERT_TRUE(d->informationSheets().shownACAdapterDescription());
    const QVSSmartBattery::AdapterDescription shown = *d->informationSheets().shownACAdapterDescription();
    d->informationSheets().closeACAdapterInfoSheet(nullptr);
    EXPECT_FALSE(d->informationSheets().acAdapterSheet()->isSheetShown());

    // No details at all: error 78.
    adapterSources->details = std::nullopt;
    // The sheet was closed before this open, so the alert count starts at zero.
    d->informationSheets().openACAdapterInfoSheet(nullptr);
    ASSERT_EQ(alerts->shown().size(), 1);
    const platform::FakeAlerts::Shown no = alerts->shown().last();
    // The alert is a sheet on the overview window, not a free-standing window.
    EXPECT_TRUE(no.isSheet);
    EXPECT_EQ(no.parent, d->overviewWindow());
    EXPECT_EQ(no.alert.messageText, "The operating system reports no power adapter data.");
    EXPECT_EQ(no.alert.buttons, QStringList{"OK"});
    EXPECT_FALSE(d->informationSheets().acAdapterSheet()->isSheetShown());
    // A failed open keeps the last description that was shown successfully.
    EXPECT_EQ(d->informationSheets().shownACAdapterDescription(), shown);

    // Two entries on a current version of the other platform: error 96, naming the application, the
    // system and the model. (On Linux the adapter is described by what is known.)
    setSystemVersion(QStringLiteral("14.5"));
    adapterSources->details = PlistValue::Dict{{"Watts", qint64(60)}, {"FamilyCode", kFamilyMains}};
    d->informationSheets().openACAdapterInfoSheet(nullptr);
    ASSERT_EQ(alerts->shown().size(), 2);
    const platform::AlertSpec few = alerts->shown().last().alert;
    EXPECT_EQ(few.messageText, "The operating system reports too little power adapter data on this computer.");
    const QVSMachineInfo *machine = QVSMachineInfo::sharedMachineInfo();
    // The informative text takes the operating system string and the model string from the shared
    // machine info, so the test builds its expected text from the same calls.
    EXPECT_EQ(few.informativeText,
              "Ampervale detected that the system returned too few details of the power adapter to describe it. The "
              "driver of the power adapter on this computer does not report more.\nYou are currently running "
                  + machine->localizedOperatingSystemPresentationString() + " on the model "
                  + machine->systemModelPresentationString() + ".");
    EXPECT_EQ(d->informationSheets().shownACAdapterDescription(), shown);

    // Before 10.15 two entries are described like any others.
    setSystemVersion(QStringLiteral("10.14"));
    // With 10.14 and the same two-entry details, no third alert appears and the sheet opens with
    // Watts 60 shown as "60 W".
    d->informationSheets().openACAdapterInfoSheet(nullptr);
    EXPECT_EQ(alerts->shown().size(), 2);
    EXPECT_TRUE(d->informationSheets().acAdapterSheet()->isSheetShown());
    EXPECT_EQ(d->informationSheets().acAdapterSheet()->fieldText("Power"), "60 W");
}

TEST_F(ACAdapterSheetTest, AnyOtherErrorGivesTheGeneralAlert)
{
    // The three cases are no error, code 78 in a foreign domain and POSIX code 5. All of them fall
    // through to the general alert.
    for (const std::optional<QVSError> &error :
         {std::optional<QVSError>(), std::optional<QVSError>(QVSError{QStringLiteral("OtherDomain"), 78}),
          std::optional<QVSError>(QVSError::posix(5))}) {
        // The application, system and model arguments do not appear in the general alert's
        // informative text.
        const platform::AlertSpec alert = ACAdapterSheetController::alertForError(error, "A", "OS", "M");
        EXPECT_EQ(alert.messageText, "The operating system did not return valid power adapter data.");
        EXPECT_EQ(alert.informativeText, "An unknown error occurred.");
    }
    // Only code 78 in the POSIX domain selects the no-data alert, so the domain matters as well as
    // the number.
    EXPECT_EQ(ACAdapterSheetController::alertForError(QVSError::posix(78), "A", "OS", "M").messageText,
              "The operating system reports no power adapter data.");
}

TEST_F(ACAdapterSheetTest, ThePowerAdapterItemFollowsTheAdapter)
{
    const std::unique_ptr<ApplicationDelegate> d = startDelegate();
    // A bare QAction that carries only the tag is enough for validateMenuItem to decide which item
    // it is.
    QAction probe;
    probe.setProperty("tag", int(InformationSheets::kTagPowerAdapter));
    // The fixture's default battery is not on external power, so the Power Adapter item starts out
    // disabled.
    EXPECT_FALSE(d->validateMenuItem(&probe));
    setBatteryProperty(0, "ExternalConnected", true);
    // Changing only the battery's ExternalConnected property enables the item, so it follows the
    // adapter without a restart.
    EXPECT_TRUE(d->validateMenuItem(&probe));
    EXPECT_TRUE(d->respondsToAction("openACAdapterInfoSheet:"));
    EXPECT_TRUE(d->respondsToAction("closeACAdapterInfoSheet:"));
}

} // namespace
