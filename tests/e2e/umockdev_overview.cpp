// The overview window on the live Linux backend, end to end: notebooks described by umockdev
// device files (tests/fixtures/umockdev) are read through the real /sys paths, and the window shows
// what their hardware reports, the not-available text where it reports nothing. One case per
// device file; CTest runs each under its own umockdev-run (see umockdev.cmake), so the filter
// picks the case that matches the loaded file. Outside umockdev every case skips.

#include "../app/AppTestSupport.h"

#include "app/ApplicationDelegate.h"
#include "app/tray/TrayFeature.h"
#include "../app/WindowTestDelegate.h"
#include "app/common/ElidingLabel.h"
#include "app/sheets/InformationSheets.h"
#include "app/tray/StatusItemController.h"
#include "device_data/QVSSmartBattery.h"
#include "platform/linux/LivePowerSources.h"
#include "platform/linux/LiveSystemFacts.h"
#include "platform/linux/SysfsReader.h"
#include "platform/linux/LiveRegistry.h"
#include "support/QVSValueTransformer.h"
#include "support/QVSValueTransformerRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QAction>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMainWindow>

#include <string>
#include <utility>
#include <vector>

using namespace app_test;

namespace {

struct Notebook
{
    const char *name;                                        // the device file, without ".umockdev"
    std::vector<std::pair<const char *, const char *>> texts;   // overview field -> text
    bool cells;                                              // whether the Cells box shows
    std::vector<std::pair<const char *, const char *>> adapter; // description key -> text; empty: none
    const char *trayTimeLine = nullptr;                      // the tray menu's time line; null: not checked
    bool onAdapterPowerOnly = false;                         // isRunningOnACPowerOnly
    const char *trayPowerSourceLine = nullptr;               // the tray menu's power-source line; null: not checked
};

// "unknown" is the battery fields' not-available text, "Unknown" that of the machine and the
// battery's manufacturer and date lines.
const Notebook kNotebooks[] = {
    {"acpi_charge",
     {{"computerModelField", "Latitude 5420"}, {"computerManufacturerField", "Dell Inc."},
      {"computerProductionField", "Unknown"}, {"percentageField", "70 %"}, {"currentChargeField", "2205 mAh"},
      {"fullChargeField", "3150 mAh"}, {"designCapacityField", "3500 mAh"}, {"healthField", "90 %"},
      {"cycleCountField", "unknown"}, {"remainingCyclesField", "unknown"}, {"valueFieldLine3", "SMP"},
      {"valueFieldLine4", "Unknown"}, {"serialNumberField", "unknown"}, {"deviceNameField", "DELL 1VX1H1A"},
      {"temperatureField", "unknown"}, {"voltageField", "12.10 V"}, {"currentField", "-1.40 A"},
      {"powerField", "16.94 W"}, {"remainingTimeField", "1:35 h"}},
     false,
     {}},
    {"energy",
     {{"computerModelField", "Jupiter"}, {"computerManufacturerField", "Valve"}, {"percentageField", "50 %"},
      {"currentChargeField", "2500 mAh"}, {"fullChargeField", "5000 mAh"}, {"designCapacityField", "5200 mAh"},
      {"healthField", "96 %"}, {"cycleCountField", "87"}, {"remainingCyclesField", "913 (91%)"},
      {"valueFieldLine3", "SUNWODA"}, {"valueFieldLine4", "6/9/22"}, {"serialNumberField", "2204A1B2C3"},
      {"temperatureField", "31\u2103"}, {"voltageField", "8.25 V"}, {"currentField", "2.00 A"},
      {"powerField", "16.50 W"}},
     false,
     {{"PresentationName", "ACAD"}, {"Status", "connected"}, {"Family", "AC"}, {"Power", "-unknown-"}}},
    {"percentage",
     {{"percentageField", "64 %"}, {"currentChargeField", "unknown"}, {"fullChargeField", "unknown"},
      {"designCapacityField", "unknown"}, {"healthField", "unknown"}, {"cycleCountField", "unknown"},
      {"temperatureField", "unknown"}, {"voltageField", "unknown"}, {"currentField", "unknown"},
      {"powerField", "unknown"}, {"serialNumberField", "unknown"}, {"deviceNameField", "bq27z561"}},
     false,
     {}},
    // Two packs in energy: BAT0 22.8 of 22.8 Wh idle, BAT1 33.3 of 66.6 Wh at 11.5 W. 56.1 of 89.4 Wh
    // is 62.75 %; 56.1 Wh / 11.5 W = 4.878 h = 4:53 h. The design charges 24 Wh / 11.4 V + 72 Wh /
    // 11.1 V = 2105.26 + 6486.49 = 8591.75 mAh set the one voltage 96 Wh / 8591.75 mAh = 11.1735 V:
    // 56.1 Wh -> 5020.8 mAh, 89.4 Wh -> 8001.1 mAh.
    {"two_packs",
     {{"computerModelField", "20L7002AUS"}, {"computerManufacturerField", "LENOVO"}, {"percentageField", "63 %"},
      {"currentChargeField", "5021 mAh"}, {"fullChargeField", "8001 mAh"}, {"designCapacityField", "8592 mAh"},
      {"healthField", "93 %"},
      {"cycleCountField", "120"}, {"deviceNameField", "01AV421 + 01AV422"}, {"serialNumberField", "4711 + 815"},
      {"voltageField", "11.50 V"}, {"currentField", "-1.00 A"}, {"powerField", "11.50 W"},
      {"remainingTimeField", "4:53 h"}},
     false,
     {}},
    // Two packs whose measured and design voltages differ (BAT0 11.46 V design, 12.45 V measured,
    // idle at 20.00 of 22.80 Wh; BAT1 10.8 V design, 11.2 V measured, 45.27 of 68.23 Wh at 9.5 W).
    // Level: 65.27 / 91.03 Wh = 71.70 %. Time: 65.27 Wh / 9.5 W = 6.8705 h = 6:52 h. The one voltage:
    // 96 Wh / (24 / 11.46 + 72 / 10.8 = 8761.09 mAh) = 10.9577 V: 65.27 Wh -> 5956.5 mAh, 91.03 Wh ->
    // 8307.3 mAh, 96 Wh -> 8761 mAh. Current: 9.5 W / 11.2 V = 0.848 A; power 11.2 V x 0.848 A = 9.50 W.
    // (Adding mAh at each pack's design voltage read 5937 of 8308 mAh, 71 % and 5937 / 848 = 7:00 h.)
    {"two_packs_draining",
     {{"percentageField", "72 %"}, {"currentChargeField", "5957 mAh"}, {"fullChargeField", "8307 mAh"},
      {"designCapacityField", "8761 mAh"}, {"voltageField", "11.20 V"}, {"currentField", "-0.85 A"},
      {"powerField", "9.50 W"}, {"remainingTimeCaption", "Estimated remaining time:"},
      {"remainingTimeField", "6:52 h"}},
     false,
     {},
     "6:52 h Remaining",
     false,
     "Power Source: Battery"},
    // The same packs on the adapter, BAT0 (14.00 of 22.80 Wh) charging at 25.2 W, BAT1 idle:
    // (22.80 - 14.00) + (68.23 - 45.27) = 31.76 Wh missing / 25.2 W = 1.2603 h = 1:16 h; 59.27 of
    // 91.03 Wh = 65.11 %. Current 25.2 W / 12.6 V = 2.00 A. (Adding mAh read 1:27 h.)
    {"two_packs_charging",
     {{"percentageField", "65 %"}, {"currentChargeField", "5409 mAh"}, {"voltageField", "12.60 V"},
      {"currentField", "2.00 A"}, {"powerField", "25.20 W"}, {"remainingTimeCaption", "Estimated time until full:"},
      {"remainingTimeField", "1:16 h"}},
     false,
     {{"PresentationName", "AC"}, {"Status", "connected"}, {"Family", "AC"}},
     "1:16 h Until Full",
     false,
     "Power Source: Power Adapter"},
    {"adapters",
     {{"percentageField", "50 %"}, {"currentField", "2.00 A"}, {"cycleCountField", "42"}},
     false,
     {{"PresentationName", "ucsi-source-psy-USBC000:001"}, {"Status", "connected"},
      {"Family", "USB-C power distribution"}, {"Voltage", "20 V"}, {"Current", "3.25 A"}, {"Power", "65 W"}}},
    // A USB-C charger weaker than the draw: the battery drains (31.5 Wh at 22.5 W, 1.4 hours to
    // empty) with the charger online. The charger is connected (its light, its sheet); the time
    // counts down to empty, on battery power.
    {"weak_charger",
     {{"percentageField", "57 %"}, {"remainingTimeCaption", "Estimated remaining time:"},
      {"remainingTimeField", "1:24 h"}},
     false,
     {{"PresentationName", "ucsi-source-psy-USBC000:001"}, {"Status", "connected"}, {"Power", "15 W"}},
     "1:24 h Remaining",
     false,
     "Power Source: Battery"},
    // Held at a charge limit: AC online, "Not charging" at 40 of 50 Wh (80 %, the end threshold).
    // It will not get full: no time, not 0:00 h.
    {"charge_limit",
     {{"percentageField", "80 %"}, {"remainingTimeCaption", "Estimated time until full:"},
      {"remainingTimeField", "---"}, {"powerField", "0.00 W"}},
     false,
     {{"PresentationName", "AC"}, {"Status", "connected"}, {"Family", "AC"}},
     "---",
     true,
     "Power Source: Power Adapter"},
    // voltage_now 0 (the driver does not know it) with power_now 9.12 W: the voltage and current
    // are not known, the power is. 30.4 Wh / 9.12 W = 3.3333 h = 3:20 h; 30.4 of 45.6 Wh = 66.67 %;
    // 30.4 Wh / 11.4 V = 2666.7 mAh.
    {"zero_voltage",
     {{"percentageField", "67 %"}, {"currentChargeField", "2667 mAh"}, {"voltageField", "unknown"},
      {"currentField", "unknown"}, {"powerField", "9.12 W"}, {"remainingTimeField", "3:20 h"}},
     false,
     {},
     "3:20 h Remaining",
     false,
     "Power Source: Battery"},
};

void PrintTo(const Notebook &notebook, std::ostream *out)
{
    *out << notebook.name;
}



class UmockdevOverview : public AppTest, public ::testing::WithParamInterface<Notebook>
{
protected:
    // The live backends over the testbed's /sys (no udev events: the values are read once).
    void installLiveBackends()
    {
        registry = nullptr;
        batteryHandles.clear();
        platform::Registry::setShared(std::make_unique<platform::LiveRegistry>(platform::SysfsReader(), false));
        powerSources = nullptr;
        platform::PowerSources::setShared(std::make_unique<platform::LivePowerSources>());
        platform::SystemFacts::setShared(platform::createLiveSystemFacts());
        QVSSmartBattery::forgetDescriptionOfBatteryPowerSource();
        forgetMachineInfo();
    }
};

TEST_P(UmockdevOverview, ShowsWhatTheHardwareReports)
{
    if (!qEnvironmentVariableIsSet("UMOCKDEV_DIR"))
        GTEST_SKIP() << "not running under umockdev-run";
    const Notebook &notebook = GetParam();
    installLiveBackends();
    auto d = app_test::windowTestDelegate();
    ASSERT_TRUE(d->applicationWillFinishLaunching());
    ASSERT_NE(d->batteryUnit(), nullptr);
    d->applicationDidFinishLaunching();
    d->updateOutputChannels();
    QMainWindow *w = d->overviewWindow();
    ASSERT_TRUE(w->isVisible());

    for (const auto &[field, text] : notebook.texts) {
        const auto *label = w->findChild<QLabel *>(QString::fromLatin1(field));
        ASSERT_NE(label, nullptr) << field;
        EXPECT_EQ(label->text().toStdString(), std::string(text)) << field;
    }
    EXPECT_EQ(w->findChild<QGroupBox *>("cellsBox")->isVisible(), notebook.cells);
    EXPECT_EQ(d->batteryUnit()->isRunningOnACPowerOnly(), notebook.onAdapterPowerOnly);
    if (notebook.trayTimeLine) {
        ASSERT_NE(d->tray().statusItemController(), nullptr);
        EXPECT_EQ(d->tray().statusItemController()->remainingTimeItem()->text().toStdString(),
                  std::string(notebook.trayTimeLine));
    }
    if (notebook.trayPowerSourceLine) {
        ASSERT_NE(d->tray().statusItemController(), nullptr);
        EXPECT_EQ(d->tray().statusItemController()->powerSourceItem()->text().toStdString(),
                  std::string(notebook.trayPowerSourceLine));
    }

    // An online adapter lights the overview's adapter light and enables Battery > Power Adapter...
    const bool adapterOnline = !notebook.adapter.empty();
    const auto *light = w->findChild<QLabel *>(QStringLiteral("adapterLight"));
    ASSERT_NE(light, nullptr);
    const QVSValueTransformer *status = QVSValueTransformerRegistry::valueTransformerForName(
        QStringLiteral("QVSBoolToStatusTransformer"));
    ASSERT_NE(status, nullptr);
    const QImage lit = status->transformedValue(QVariant(adapterOnline)).value<QImage>();
    EXPECT_TRUE(light->pixmap().toImage().convertToFormat(QImage::Format_ARGB32)
                == lit.convertToFormat(QImage::Format_ARGB32))
        << "adapter light " << (adapterOnline ? "off" : "on") << " with the adapter " << (adapterOnline ? "online" : "offline");
    QAction adapterItem;
    adapterItem.setProperty("tag", int(InformationSheets::kTagPowerAdapter));
    EXPECT_EQ(d->validateMenuItem(&adapterItem), adapterOnline);

    // Kept for a reviewer: the window as a user of this notebook sees it.
    const QString folder = QStringLiteral(AMPERVALE_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->grab().save(folder + QStringLiteral("/OverviewWindow-%1.png").arg(QString::fromLatin1(notebook.name))));

    QVSError error;
    const auto adapter = QVSSmartBattery::localizedDescriptionOfACAdapterForBattery(d->batteryUnit(), &error);
    if (notebook.adapter.empty()) {
        EXPECT_FALSE(adapter);
        EXPECT_EQ(error.code, 78);   // no adapter online
    } else {
        ASSERT_TRUE(adapter) << error.code;
        for (const auto &[key, text] : notebook.adapter)
            EXPECT_EQ(adapter->value(QString::fromLatin1(key)), QString::fromUtf8(text)) << key;
    }
}

INSTANTIATE_TEST_SUITE_P(Notebooks, UmockdevOverview, ::testing::ValuesIn(kNotebooks),
                         [](const ::testing::TestParamInfo<Notebook> &info) { return std::string(info.param.name); });

} // namespace
