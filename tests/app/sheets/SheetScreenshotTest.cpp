// Every sheet on the sample registry, as a user sees it: screenshots kept under the build folder's
// screenshots/ for a reviewer, and every text fits its field. The sample has no failing battery and
// no adapter, so those two sheets are taken on the sample with a failure status and an adapter.

#include "SheetsTestSupport.h"

#include "app/sheets/ACAdapterSheetController.h"
#include "app/sheets/BatteryFailureDetailSheetController.h"
#include "app/sheets/ChargeStrategySheetController.h"
#include "app/sheets/InformationSheets.h"
#include "app/sheets/LongTermSheetController.h"
#include "app/sheets/MaxCapacitySheetController.h"
#include "common/TestFiles.h"
#include "platform/dump/DumpFile.h"
#include "platform/core/PropertyList.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMainWindow>

using namespace sheets_test;

namespace {

using test_files::kSample;

// Screenshots each information sheet the app opens, and checks that no visible, non-wrapping label
// is narrower than its text. The sample registry drives three sheets. An edited copy of it drives
// the failure-detail and adapter sheets: the edited dump is written to an XML plist in the
// fixture's folder and installed. save() grabs a shown sheet's dialog into the build tree. It then
// measures every label against its text, so each sheet must still be open when save() runs.
class SheetScreenshotTest : public SheetsTest
{
protected:
    // The sample with its battery failing and a power adapter connected.
    void installFailingSampleOnTheAdapter()
    {
        // The dump is loaded as a plain dictionary so entries can be edited and written back as a
        // new file.
        PlistValue::Dict dump = platform::DumpFile::load(kSample).contents();
        PlistValue *entry = &dump["IORegistry"];
        // Each pass follows the first child, so the battery must be the first child at every
        // level; the assertion below stops the test if it is not.
        for (int level = 0; level < 3; ++level)   // root, platform expert, battery manager, battery
            entry = &(*(*entry->dict())["IORegistryEntryChildren"].array())[0];
        PlistValue::Dict &battery = *entry->dict();
        ASSERT_EQ(battery.value("IOObjectClass").stringValue(), "AppleSmartBattery");
        // Both values are inserted as they stand; the test only checks that the failure sheet
        // lists three descriptions.
        battery.insert("PermanentFailureStatus", qint64(0x0C01));
        battery.insert("ExternalConnected", true);
        battery.insert("AdapterDetails", PlistValue::Dict{{"FamilyCode", qint64(-536854518)}, {"ErrorFlags", qint64(0)}});
        // The adapter details sit at the top of the dump, beside the registry; its 96 watts is
        // what the adapter sheet shows as "96 W".
        dump.insert("ExternalPowerAdapterDetails",
                    PlistValue::Dict{{"Manufacturer", "Apple Inc."}, {"Name", "96W USB-C Power Adapter"},
                                     {"HwVersion", "1.0"}, {"FwVersion", "01070053"}, {"SerialString", "C4H91234ABCD"},
                                     {"Current", qint64(4300)}, {"Voltage", qint64(20000)}, {"Watts", qint64(96)}});
        const QString path = folder.filePath(QStringLiteral("failing.plist"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // XML is used so installDump reads this file like any stored dump.
        file.write(platform::PropertyList::write(PlistValue(dump), platform::PropertyList::Format::Xml));
        file.close();
        installDump(path);
    }

    void save(SheetController *sheet, const QString &name)
    {
        ASSERT_NE(sheet, nullptr) << qPrintable(name);
        QDialog *window = sheet->window();
        ASSERT_TRUE(window->isVisible()) << qPrintable(name);
        // The dialog takes its size hint first, and pending events are processed, so the grab
        // shows the laid-out sheet.
        window->adjustSize();
        QCoreApplication::processEvents();
        const QString folderPath = QStringLiteral(AMPERVALE_BINARY_DIR "/screenshots");
        // mkpath also succeeds when the folder already exists.
        ASSERT_TRUE(QDir().mkpath(folderPath));
        ASSERT_TRUE(window->grab().toImage().save(folderPath + QLatin1Char('/') + name + QStringLiteral(".png")));
        for (const QLabel *label : window->findChildren<QLabel *>()) {
            // Word-wrapping labels break their lines instead of overflowing, so only single-line
            // text is measured.
            if (!label->isVisible() || label->text().isEmpty() || label->wordWrap())
                continue;
            // For example, a label 80 px wide holding text that needs 95 px fails, naming the
            // sheet and the label.
            EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()))
                << qPrintable(name) << " " << qPrintable(label->objectName());
        }
    }
};

TEST_F(SheetScreenshotTest, EverySheetOnTheSampleRegistry)
{
    installDump(kSample);
    {
        const std::unique_ptr<ApplicationDelegate> d = startDelegate();
        d->overviewWindow()->resize(620, 600);
        InformationSheets &sheets = d->informationSheets();

        d->informationSheets().openChargeLevelHelp(nullptr);
        ASSERT_NE(sheets.chargeStrategySheet(), nullptr);
        // The expected text includes its leading spaces exactly.
        EXPECT_EQ(sheets.chargeStrategySheet()->batteryReserveField()->text(), "  200 mAh");
        save(sheets.chargeStrategySheet(), QStringLiteral("ChargeStrategySheet"));
        sheets.chargeStrategySheet()->closeSheet();

        d->informationSheets().openBatteryLongTermSheet(nullptr);
        ASSERT_NE(sheets.longTermSheet(), nullptr);
        EXPECT_EQ(sheets.longTermSheet()->window()->findChild<QLabel *>("timeFullChargeField")->text(),
                  "7 charge operations before");
        save(sheets.longTermSheet(), QStringLiteral("LongTermSheet"));
        sheets.longTermSheet()->closeSheet();

        d->informationSheets().openMaxCapacityHelp(nullptr);
        // No null check precedes this call because save() checks for a null sheet itself.
        save(sheets.maxCapacitySheet(), QStringLiteral("MaxCapacitySheet"));
        sheets.maxCapacitySheet()->closeSheet();
    }

    installFailingSampleOnTheAdapter();
    // A fresh controller is needed to read the newly installed failing dump.
    const std::unique_ptr<ApplicationDelegate> d = startDelegate();
    d->informationSheets().openBatteryFailureDetailSheet(nullptr);
    ASSERT_NE(d->informationSheets().failureDetailSheet(), nullptr);
    EXPECT_EQ(d->informationSheets().failureDetailSheet()->failureDescriptions().size(), 3);
    save(d->informationSheets().failureDetailSheet(), QStringLiteral("BatteryFailureDetailSheet"));
    d->informationSheets().failureDetailSheet()->closeSheet();

    d->informationSheets().openACAdapterInfoSheet(nullptr);
    ASSERT_NE(d->informationSheets().acAdapterSheet(), nullptr);
    EXPECT_EQ(d->informationSheets().acAdapterSheet()->fieldText("Power"), "96 W");
    // This sheet is left open; it goes away with the controller at the end of the test.
    save(d->informationSheets().acAdapterSheet(), QStringLiteral("ACAdapterSheet"));
}

} // namespace
