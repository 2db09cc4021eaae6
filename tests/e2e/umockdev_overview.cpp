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
#include "app/tray/StatusItemController.h"
#include "device_data/QVSSmartBattery.h"
#include "platform/linux/LivePowerSources.h"
#include "platform/linux/LiveSystemFacts.h"
#include "platform/linux/SysfsReader.h"
#include "platform/linux/LiveRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>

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
    {"two_packs",
     {{"computerModelField", "20L7002AUS"}, {"computerManufacturerField", "LENOVO"}, {"percentageField", "62 %"},
      {"currentChargeField", "5000 mAh"}, {"fullChargeField", "8000 mAh"}, {"designCapacityField", "8591 mAh"},
      {"healthField", "93 %"},
      {"cycleCountField", "120"}, {"deviceNameField", "01AV421 + 01AV422"}, {"serialNumberField", "4711 + 815"},
      {"voltageField", "11.50 V"}, {"currentField", "-1.00 A"}, {"powerField", "11.50 W"},
      {"remainingTimeField", "5:00 h"}},
     false,
     {}},
    {"adapters",
     {{"percentageField", "50 %"}, {"currentField", "2.00 A"}, {"cycleCountField", "42"}},
     false,
     {{"PresentationName", "ucsi-source-psy-USBC000:001"}, {"Status", "connected"},
      {"Family", "USB-C power distribution"}, {"Voltage", "20 V"}, {"Current", "3.25 A"}, {"Power", "65 W"}}},
    // A USB-C charger weaker than the draw: the battery drains (31.5 Wh at 22.5 W, 1.4 hours to
    // empty) with the charger online.
    {"weak_charger",
     {{"percentageField", "57 %"}, {"remainingTimeCaption", "Estimated remaining time:"},
      {"remainingTimeField", "1:24 h"}},
     false,
     {{"PresentationName", "ucsi-source-psy-USBC000:001"}, {"Status", "connected"}, {"Power", "15 W"}},
     "1:24 h Remaining",
     false},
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
        EXPECT_EQ(label->text(), QString::fromUtf8(text)) << field;
    }
    EXPECT_EQ(w->findChild<QGroupBox *>("cellsBox")->isVisible(), notebook.cells);
    EXPECT_EQ(d->batteryUnit()->isRunningOnACPowerOnly(), notebook.onAdapterPowerOnly);
    if (notebook.trayTimeLine) {
        ASSERT_NE(d->tray().statusItemController(), nullptr);
        EXPECT_EQ(d->tray().statusItemController()->remainingTimeItem()->text(), QString::fromUtf8(notebook.trayTimeLine));
    }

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
