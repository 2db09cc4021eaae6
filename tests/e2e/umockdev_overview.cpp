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
#include "platform/core/Formatter.h"
#include "platform/linux/power/LivePowerSources.h"
#include "platform/linux/machine/LiveSystemFacts.h"
#include "platform/linux/sysfs/SysfsReader.h"
#include "platform/linux/registry/LiveRegistry.h"
#include "support/QVSValueTransformer.h"
#include "support/QVSValueTransformerRegistry.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QAction>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QStyle>

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>

#include <clocale>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include <sys/inotify.h>
#include <unistd.h>

#include "common/WaitUntil.h"

#ifdef AMPERVALE_HAVE_UMOCKDEV
// GLib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <umockdev.h>
#pragma pop_macro("signals")
#endif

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
    bool connectedWithoutDetails = false;                    // the battery says an adapter is connected that no
                                                             // online supply describes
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
    // A second slot that is empty (BAT1: present=0 and nothing else, as hot-swap fuel gauges
    // publish it) takes no part: BAT0 alone, draining 37.00 of 50.00 Wh (57.00 Wh design) at
    // 14.8 W, 12.00 V measured, 11.10 V design. 37 Wh / 11.1 V = 3333.3 mAh, 50 / 11.1 = 4504.5
    // -> 4505 mAh, 57 / 11.1 = 5135.1 mAh; 3333 / 4505 = 73.99 %; health 4505 / 5135 = 87.73 %;
    // 37 Wh / 14.8 W = 2.5 h; current 14.8 W / 12 V = 1.233 A, power 12 V x 1.233 A = 14.80 W;
    // 1000 - 250 = 750 cycles left (75 %). Names and serial are BAT0's alone.
    {"empty_slot",
     {{"percentageField", "74 %"}, {"currentChargeField", "3333 mAh"}, {"fullChargeField", "4505 mAh"},
      {"designCapacityField", "5135 mAh"}, {"healthField", "88 %"}, {"cycleCountField", "250"},
      {"remainingCyclesField", "750 (75%)"}, {"deviceNameField", "01AV421"}, {"serialNumberField", "1234"},
      {"valueFieldLine3", "SMP"}, {"voltageField", "12.00 V"}, {"currentField", "-1.23 A"},
      {"powerField", "14.80 W"}, {"remainingTimeCaption", "Estimated remaining time:"},
      {"remainingTimeField", "2:30 h"}},
     false,
     {},
     "2:30 h Remaining",
     false,
     "Power Source: Battery"},
    // cycle_count 65535: a fuel gauge whose counter was never set (0xFFFF) knows no count, as 0
    // says for ACPI firmware. 1840 of 3680 mAh (50 %) of a 4000 mAh design (92 %), 0.92 A for 2 h.
    {"cycle_placeholder",
     {{"percentageField", "50 %"}, {"healthField", "92 %"}, {"cycleCountField", "unknown"},
      {"remainingCyclesField", "unknown"}, {"voltageField", "11.50 V"}, {"currentField", "-0.92 A"},
      {"powerField", "10.58 W"}, {"remainingTimeField", "2:00 h"}},
     false,
     {},
     "2:00 h Remaining",
     false,
     "Power Source: Battery"},
    // voltage_now 0 (the driver does not know it) with power_now 9.12 W: the voltage and current
    // are not known, the power is. 30.4 Wh / 9.12 W = 3.3333 h = 3:20 h; 30.4 of 45.6 Wh = 66.67 %;
    // 30.4 Wh / 11.4 V = 2666.7 mAh.
    // Two USB-C ports listed offline, as UCSI drivers list them also while they charge, and no AC
    // adapter: nothing shows the power gone, the pack charges as it says. 2.0 of 4.0 Ah at +1.5 A:
    // 1:20 h until full; 12.6 V x 1.5 A = 18.90 W. Both lights on; no supply online to describe.
    {"usbc_offline_charging",
     {{"percentageField", "50 %"}, {"currentField", "1.50 A"}, {"powerField", "18.90 W"},
      {"remainingTimeCaption", "Estimated time until full:"}, {"remainingTimeField", "1:20 h"}},
     false,
     {},
     "1:20 h Until Full",
     false,
     "Power Source: Power Adapter",
     true},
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



// A test of the application on the live backends over the testbed's /sys.
class LiveBackendsTest : public AppTest
{
protected:
    // Without monitorUdev no udev events are received: the values are read on each tick, the
    // supplies listed once.
    platform::LiveRegistry *installLiveBackends(bool monitorUdev = false)
    {
        registry = nullptr;
        batteryHandles.clear();
        const std::shared_ptr<platform::PowerSupplyReadings> readings =
            std::make_shared<platform::PowerSupplyReadings>(platform::SysfsReader());
        auto live = std::make_unique<platform::LiveRegistry>(readings, monitorUdev);
        platform::LiveRegistry *result = live.get();
        platform::Registry::setShared(std::move(live));
        powerSources = nullptr;
        platform::PowerSources::setShared(std::make_unique<platform::LivePowerSources>(readings));
        platform::SystemFacts::setShared(platform::createLiveSystemFacts());
        QVSSmartBattery::forgetDescriptionOfBatteryPowerSource();
        forgetMachineInfo();
        return result;
    }
};

class UmockdevOverview : public LiveBackendsTest, public ::testing::WithParamInterface<Notebook>
{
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
    const bool adapterOnline = !notebook.adapter.empty() || notebook.connectedWithoutDetails;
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
    // The charging light follows the battery.
    const auto *chargingLight = w->findChild<QLabel *>(QStringLiteral("chargingLight"));
    ASSERT_NE(chargingLight, nullptr);
    const bool charging = d->batteryUnit()->isCharging();
    EXPECT_TRUE(chargingLight->pixmap().toImage().convertToFormat(QImage::Format_ARGB32)
                == status->transformedValue(QVariant(charging)).value<QImage>().convertToFormat(QImage::Format_ARGB32))
        << "charging light " << (charging ? "off" : "on") << " while the battery " << (charging ? "charges" : "does not charge");
    if (notebook.connectedWithoutDetails) {
        EXPECT_TRUE(charging);
    }

    if (notebook.adapter.empty()) {
        EXPECT_FALSE(adapter);
        EXPECT_EQ(error.code, 78);   // no adapter online
    } else {
        ASSERT_TRUE(adapter) << error.code;
        for (const auto &[key, text] : notebook.adapter)
            EXPECT_EQ(adapter->value(QString::fromLatin1(key)), QString::fromUtf8(text)) << key;
    }
}

// Counts the files opened in umockdev's testbed below class/power_supply, from the kernel's inotify
// events (nothing in the program under test is changed to count): "<supply>/<file>" for a file of
// a supply's folder, "(list)" for a listing of class/power_supply itself. The closes are watched
// too, so that the kernel never merges two opens of one file into one event.
class SysfsOpenCounter
{
public:
    SysfsOpenCounter()
    {
        const QString folder = qEnvironmentVariable("UMOCKDEV_DIR") + QStringLiteral("/sys/class/power_supply");
        const QStringList names = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);   // before watching
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd < 0)
            return;
        watch(folder, QStringLiteral("(list)"));
        for (const QString &name : names)
            watch(QFileInfo(folder + u'/' + name).canonicalFilePath(), name);
    }
    ~SysfsOpenCounter()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isValid() const { return m_fd >= 0 && !m_names.isEmpty(); }

    // The opens since the last call.
    QMap<QString, int> take()
    {
        QMap<QString, int> opens;
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (ssize_t i = 0; i < n;) {
                const auto *e = reinterpret_cast<const inotify_event *>(buffer + i);
                i += ssize_t(sizeof(inotify_event) + e->len);
                if (!(e->mask & IN_OPEN))
                    continue;
                const QString owner = m_names.value(e->wd);
                const QString file = e->len > 0 ? QString::fromUtf8(e->name) : QString();
                if (owner == u"(list)")
                    opens[file.isEmpty() ? owner : owner + u'/' + file] += 1;   // the folder, or a supply's link
                else
                    opens[owner + u'/' + (file.isEmpty() ? QStringLiteral(".") : file)] += 1;
            }
        }
        return opens;
    }

private:
    void watch(const QString &path, const QString &name)
    {
        const int wd = inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN | IN_CLOSE_NOWRITE);
        if (wd >= 0)
            m_names.insert(wd, name);
    }

    int m_fd = -1;
    QHash<int, QString> m_names;
};

std::string describe(const QMap<QString, int> &opens)
{
    QStringList parts;
    for (auto it = opens.cbegin(); it != opens.cend(); ++it)
        parts << QStringLiteral("%1 %2x").arg(it.key()).arg(it.value());
    return parts.join(QStringLiteral(", ")).toStdString();
}

// A monitor must not add to the drain it measures (a fuel gauge such as sbs-battery answers every
// read over SMBus): over ten output ticks, with the overview shown, the tray and the warnings all
// asking, each supply of the machine has its uevent opened once a tick and nothing else; the folder
// is not listed again while udev reports no change; a peripheral's battery is not read at all.
TEST_P(UmockdevOverview, ReadsEachSupplyOnceATick)
{
    if (!qEnvironmentVariableIsSet("UMOCKDEV_DIR"))
        GTEST_SKIP() << "not running under umockdev-run";
    ASSERT_TRUE(installLiveBackends(true)->isMonitoring());

    auto d = app_test::windowTestDelegate();
    ASSERT_TRUE(d->applicationWillFinishLaunching());
    d->applicationDidFinishLaunching();
    d->updateOutputChannels();
    ASSERT_TRUE(d->overviewWindow()->isVisible());

    SysfsOpenCounter counter;
    ASSERT_TRUE(counter.isValid());
    constexpr int kTicks = 10;
    for (int tick = 0; tick < kTicks; ++tick) {
        clock->advanceMs(1000);
        d->updateOutputChannels();
    }
    const QMap<QString, int> opens = counter.take();

    QMap<QString, int> expected;
    const QString folder = qEnvironmentVariable("UMOCKDEV_DIR") + QStringLiteral("/sys/class/power_supply");
    for (const QString &name : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray uevent = platform::SysfsReader::readFile(folder + u'/' + name + QStringLiteral("/uevent")).value_or(QByteArray());
        if (!uevent.contains("POWER_SUPPLY_SCOPE=Device"))
            expected.insert(name + QStringLiteral("/uevent"), kTicks);
    }
    EXPECT_EQ(describe(opens), describe(expected)) << "opens over " << kTicks << " ticks";
    std::cout << "[ sysfs    ] " << GetParam().name << ": " << kTicks << " ticks: " << describe(opens) << '\n';
}

INSTANTIATE_TEST_SUITE_P(Notebooks, UmockdevOverview, ::testing::ValuesIn(kNotebooks),
                         [](const ::testing::TestParamInfo<Notebook> &info) { return std::string(info.param.name); });

// A pack put into the empty slot and taken out again while the program runs, as a hot-swap fuel
// gauge reports it (a change event of BAT1 with present=1 and its values, then present=0 and
// nothing else), and put in again and removed by the kernel (a remove event of BAT1): the two packs
// are one battery while both are in; once the pack is out, BAT0's own values are shown whole again.
// The overview shows the packs present from the moment the program has the event and at every
// output tick of the 3 s after it, never a blank battery in between. The events need a testbed
// this process controls: it replaces the device file's testbed (so this test runs in its own
// umockdev-run invocation).
class UmockdevSlot : public LiveBackendsTest
{
};

TEST_F(UmockdevSlot, APackTakenOutWhileRunningLeavesTheOtherWhole)
{
    if (!qEnvironmentVariableIsSet("UMOCKDEV_DIR"))
        GTEST_SKIP() << "not running under umockdev-run";
#ifndef AMPERVALE_HAVE_UMOCKDEV
    GTEST_SKIP() << "built without libumockdev";
#else
    UMockdevTestbed *tb = umockdev_testbed_new();
    GError *error = nullptr;
    ASSERT_TRUE(umockdev_testbed_add_from_file(tb, AMPERVALE_FIXTURES "/umockdev/empty_slot.umockdev", &error))
        << (error ? error->message : "");
    const char *bat1 = "/sys/devices/LNXSYSTM:00/LNXSYBUS:00/PNP0C0A:01/power_supply/BAT1";

    platform::LiveRegistry *live = installLiveBackends(true);
    ASSERT_TRUE(live->isMonitoring());

    auto d = app_test::windowTestDelegate();
    ASSERT_TRUE(d->applicationWillFinishLaunching());
    d->applicationDidFinishLaunching();
    QMainWindow *w = d->overviewWindow();
    const auto text = [w](const char *field) {
        const auto *label = w->findChild<QLabel *>(QString::fromLatin1(field));
        return label ? label->text().toStdString() : std::string("(no field)");
    };

    // field -> text; hand-computed in the comments.
    using Texts = std::vector<std::pair<const char *, const char *>>;
    // BAT0 alone: the empty_slot row of the table above.
    const Texts bat0 = {{"deviceNameField", "01AV421"}, {"percentageField", "74 %"},
                        {"currentChargeField", "3333 mAh"}, {"fullChargeField", "4505 mAh"},
                        {"designCapacityField", "5135 mAh"}, {"healthField", "88 %"}, {"cycleCountField", "250"},
                        {"serialNumberField", "1234"}, {"currentField", "-1.23 A"}, {"powerField", "14.80 W"},
                        {"remainingTimeField", "2:30 h"}};
    // With BAT1 in (idle, 11.10 of 22.20 Wh, 24.00 Wh design, 11.10 V design): 48.1 of 72.2 Wh =
    // 66.62 %; 48.1 Wh / 14.8 W = 3.25 h; at the one voltage 81 Wh / (81 Wh / 11.1 V) = 11.1 V:
    // 4333.3, 6504.5 -> 6505 and 7297.3 mAh; health 6505 / 7297 = 89.15 %.
    const Texts both = {{"deviceNameField", "01AV421 + 01AV422"}, {"percentageField", "67 %"},
                        {"currentChargeField", "4333 mAh"}, {"fullChargeField", "6505 mAh"},
                        {"designCapacityField", "7297 mAh"}, {"healthField", "89 %"},
                        {"serialNumberField", "1234 + 5678"}, {"remainingTimeField", "3:15 h"}};
    // Reads the overview once the program has the event (its queued work done), then at each output
    // tick of the 3 s that follow: each reading shows texts.
    const auto expectThroughout = [&](const Texts &texts, const char *when) {
        flushQueuedCalls();
        for (int tick = 0; tick <= 3; ++tick) {
            if (tick > 0) {
                clock->advanceMs(1000);
                d->updateOutputChannels();
            }
            for (const auto &[field, expected] : texts)
                EXPECT_EQ(text(field), std::string(expected)) << field << " " << when << ", " << tick << " s after";
        }
    };

    d->updateOutputChannels();
    expectThroughout(bat0, "with the slot empty at the start");

    const auto setBat1 = [&](const char *uevent) {
        umockdev_testbed_set_attribute(tb, bat1, "uevent", uevent);
        umockdev_testbed_uevent(tb, bat1, "change");
    };
    const char *bat1In = "POWER_SUPPLY_NAME=BAT1\nPOWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_STATUS=Unknown\n"
                         "POWER_SUPPLY_PRESENT=1\nPOWER_SUPPLY_CYCLE_COUNT=12\nPOWER_SUPPLY_VOLTAGE_MIN_DESIGN=11100000\n"
                         "POWER_SUPPLY_VOLTAGE_NOW=11500000\nPOWER_SUPPLY_POWER_NOW=0\n"
                         "POWER_SUPPLY_ENERGY_FULL_DESIGN=24000000\nPOWER_SUPPLY_ENERGY_FULL=22200000\n"
                         "POWER_SUPPLY_ENERGY_NOW=11100000\nPOWER_SUPPLY_MODEL_NAME=01AV422\n"
                         "POWER_SUPPLY_SERIAL_NUMBER=5678\n";
    setBat1(bat1In);
    ASSERT_TRUE(waitUntil([&] { return live->batteryEntry("BAT0+BAT1") != 0; }));
    expectThroughout(both, "with the pack put in");

    setBat1("POWER_SUPPLY_NAME=BAT1\nPOWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_PRESENT=0\n");
    ASSERT_TRUE(waitUntil([&] { return live->batteryEntry("BAT0") != 0; }));
    EXPECT_EQ(live->batteryEntry("BAT0+BAT1"), 0u);
    expectThroughout(bat0, "after the pack was taken out");
    ASSERT_NE(d->tray().statusItemController(), nullptr);
    EXPECT_EQ(d->tray().statusItemController()->remainingTimeItem()->text().toStdString(), "2:30 h Remaining");

    // In again, and gone with the kernel's remove event (a pack whose driver leaves with it).
    setBat1(bat1In);
    ASSERT_TRUE(waitUntil([&] { return live->batteryEntry("BAT0+BAT1") != 0; }));
    expectThroughout(both, "with the pack put in again");
    umockdev_testbed_uevent(tb, bat1, "remove");
    umockdev_testbed_remove_device(tb, bat1);
    ASSERT_TRUE(waitUntil([&] { return live->batteryEntry("BAT0") != 0; }));
    expectThroughout(bat0, "after the pack was removed");
    EXPECT_EQ(d->tray().statusItemController()->remainingTimeItem()->text().toStdString(), "2:30 h Remaining");

    d.reset();
    g_object_unref(tb);
#endif
}

// A pack taken out and put in again while the machine charges on its AC adapter (the
// two_packs_charging notebook: BAT0 charging at 25.2 W, BAT1 idle), as a hot-swap fuel gauge
// reports it; then both packs out with the adapter still online. The time until full follows the
// packs present from the moment the program has the event and at every output tick after it, never
// the old packs' figure and never a blank; with no pack left the "Power adapter connected" light
// stays on, and follows the adapter unplugged and plugged in again. The events need a testbed this process controls: it replaces the device file's testbed
// (so this test runs in its own umockdev-run invocation).
class UmockdevSlotCharging : public LiveBackendsTest
{
};

TEST_F(UmockdevSlotCharging, TheTimeUntilFullFollowsAPackAtEveryTick)
{
    if (!qEnvironmentVariableIsSet("UMOCKDEV_DIR"))
        GTEST_SKIP() << "not running under umockdev-run";
#ifndef AMPERVALE_HAVE_UMOCKDEV
    GTEST_SKIP() << "built without libumockdev";
#else
    UMockdevTestbed *tb = umockdev_testbed_new();
    GError *error = nullptr;
    ASSERT_TRUE(umockdev_testbed_add_from_file(tb, AMPERVALE_FIXTURES "/umockdev/two_packs_charging.umockdev", &error))
        << (error ? error->message : "");
    const char *bat0 = "/sys/devices/LNXSYSTM:00/LNXSYBUS:00/PNP0C0A:00/power_supply/BAT0";
    const char *bat1 = "/sys/devices/LNXSYSTM:00/LNXSYBUS:00/PNP0C0A:01/power_supply/BAT1";
    const QString bat0In = QString::fromUtf8(platform::SysfsReader::readFile(
        qEnvironmentVariable("UMOCKDEV_DIR") + QStringLiteral("/sys/class/power_supply/BAT0/uevent")).value_or(QByteArray()));
    const QString bat1In = QString::fromUtf8(platform::SysfsReader::readFile(
        qEnvironmentVariable("UMOCKDEV_DIR") + QStringLiteral("/sys/class/power_supply/BAT1/uevent")).value_or(QByteArray()));
    ASSERT_TRUE(bat0In.contains(QStringLiteral("POWER_SUPPLY_STATUS=Charging"))) << bat0In.toStdString();
    ASSERT_TRUE(bat1In.contains(QStringLiteral("POWER_SUPPLY_NAME=BAT1"))) << bat1In.toStdString();

    platform::LiveRegistry *live = installLiveBackends(true);
    ASSERT_TRUE(live->isMonitoring());
    auto d = app_test::windowTestDelegate();
    ASSERT_TRUE(d->applicationWillFinishLaunching());
    d->applicationDidFinishLaunching();
    QMainWindow *w = d->overviewWindow();
    const auto text = [w](const char *field) {
        const auto *label = w->findChild<QLabel *>(QString::fromLatin1(field));
        return label ? label->text().toStdString() : std::string("(no field)");
    };
    const QVSValueTransformer *status = QVSValueTransformerRegistry::valueTransformerForName(
        QStringLiteral("QVSBoolToStatusTransformer"));
    ASSERT_NE(status, nullptr);
    const QImage lit = status->transformedValue(QVariant(true)).value<QImage>().convertToFormat(QImage::Format_ARGB32);
    const auto adapterLightOn = [&] {
        const auto *light = w->findChild<QLabel *>(QStringLiteral("adapterLight"));
        return light && light->pixmap().toImage().convertToFormat(QImage::Format_ARGB32) == lit;
    };

    // Reads the time once the program has the event (its queued work done), then at each output
    // tick of the 11 s that follow (longer than any copy of the power source is kept): each reading
    // shows time, the adapter's light on (off where adapterOnline says the adapter is unplugged).
    const auto expectThroughout = [&](const char *time, const char *when, bool adapterOnline = true) {
        flushQueuedCalls();
        for (int tick = 0; tick <= 11; ++tick) {
            if (tick > 0) {
                clock->advanceMs(1000);
                d->updateOutputChannels();
            }
            if (time) {
                EXPECT_EQ(text("remainingTimeCaption"), "Estimated time until full:") << when << ", " << tick << " s after";
                EXPECT_EQ(text("remainingTimeField"), time) << when << ", " << tick << " s after";
            }
            EXPECT_EQ(adapterLightOn(), adapterOnline) << when << ", " << tick << " s after";
        }
    };
    const auto setUevent = [&](const char *device, const QString &uevent) {
        umockdev_testbed_set_attribute(tb, device, "uevent", uevent.toUtf8().constData());
        umockdev_testbed_uevent(tb, device, "change");
    };
    const QString bat1Out = QStringLiteral("POWER_SUPPLY_NAME=BAT1\nPOWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_PRESENT=0\n");
    const QString bat0Out = QStringLiteral("POWER_SUPPLY_NAME=BAT0\nPOWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_PRESENT=0\n");

    // Both packs: 31.76 Wh missing at 25.2 W, 1:16 h (the two_packs_charging row above).
    d->updateOutputChannels();
    expectThroughout("1:16 h", "with both packs in");

    // BAT0 alone: 22.80 - 14.00 = 8.80 Wh missing at 25.2 W = 0.349 h, 0:21 h.
    setUevent(bat1, bat1Out);
    ASSERT_TRUE(waitUntil([&] { return live->batteryEntry("BAT0") != 0; }));
    expectThroughout("0:21 h", "after BAT1 was taken out");

    setUevent(bat1, bat1In);
    ASSERT_TRUE(waitUntil([&] { return live->batteryEntry("BAT0+BAT1") != 0; }));
    expectThroughout("1:16 h", "with BAT1 put in again");

    // Both out, the machine on its adapter: no battery, the adapter's light on.
    setUevent(bat1, bat1Out);
    ASSERT_TRUE(waitUntil([&] { return live->batteryEntry("BAT0") != 0; }));
    setUevent(bat0, bat0Out);
    ASSERT_TRUE(waitUntil([&] { return live->batteryEntry("BAT0+BAT1") != 0; }));
    expectThroughout(nullptr, "with both packs out");
    EXPECT_EQ(d->batteryUnit(), nullptr);

    // With no pack in, the adapter unplugged and plugged in again: the light follows it from the
    // next output tick on.
    const char *ac = "/sys/devices/LNXSYSTM:00/LNXSYBUS:00/PNP0A08:00/device:1f/PNP0C09:00/ACPI0003:00/power_supply/AC";
    const auto setOnline = [&](bool online) {
        umockdev_testbed_set_attribute(tb, ac, "online", online ? "1" : "0");
        setUevent(ac, QStringLiteral("POWER_SUPPLY_NAME=AC\nPOWER_SUPPLY_TYPE=Mains\nPOWER_SUPPLY_ONLINE=%1\n").arg(online ? 1 : 0));
        clock->advanceMs(1000);
        d->updateOutputChannels();
    };
    setOnline(false);
    expectThroughout(nullptr, "with both packs out and the adapter unplugged", false);
    setOnline(true);
    expectThroughout(nullptr, "with both packs out and the adapter plugged in again");
    EXPECT_EQ(d->batteryUnit(), nullptr);

    // A pack in again: its time at once.
    setUevent(bat0, bat0In);
    ASSERT_TRUE(waitUntil([&] { return live->batteryEntry("BAT0") != 0; }));
    expectThroughout("0:21 h", "with BAT0 put in again");

    d.reset();
    g_object_unref(tb);
#endif
}

// The overview of the energy notebook (the row "energy" above) under LANG=ar_EG.UTF-8 and
// LANG=fa_IR.UTF-8: every number in the locale's digits and decimal separator, every percentage
// with the locale's percent sign, the cycle count included; and no Latin digit or "%" in any
// label of the overview, the sheets or the tray menu, except the hardware's own texts (names,
// serial numbers). CTest runs each locale under its own LANG (see umockdev.cmake).
// ar_EG: digits U+0660.., decimal separator U+066B, percent sign U+066A, each run of digits and the
// percent sign followed by a left-to-right mark U+200E (in the place of the locale's Arabic letter
// mark: the values run left to right); fa_IR: digits U+06F0.., decimal separator U+066B, percent
// sign U+066A.
const Notebook kLocales[] = {
    {"ar_EG",
     {{"percentageField", "\u0665\u0660\u200E \u066A\u200E"}, {"currentChargeField", "\u0662\u0665\u0660\u0660\u200E mAh"},
      {"fullChargeField", "\u0665\u0660\u0660\u0660\u200E mAh"}, {"designCapacityField", "\u0665\u0662\u0660\u0660\u200E mAh"},
      {"healthField", "\u0669\u0666\u200E \u066A\u200E"}, {"cycleCountField", "\u0668\u0667\u200E"},
      {"remainingCyclesField", "\u0669\u0661\u0663\u200E (\u0669\u0661\u200E\u066A\u200E)"},
      {"temperatureField", "\u0663\u0661\u200E\u2103"}, {"voltageField", "\u0668\u066B\u0662\u0665\u200E V"},
      {"currentField", "\u0662\u066B\u0660\u0660\u200E A"}, {"powerField", "\u0661\u0666\u066B\u0665\u0660\u200E W"}},
     false,
     {}},
    {"fa_IR",
     {{"percentageField", "\u06F5\u06F0 \u066A"}, {"currentChargeField", "\u06F2\u06F5\u06F0\u06F0 mAh"},
      {"fullChargeField", "\u06F5\u06F0\u06F0\u06F0 mAh"}, {"designCapacityField", "\u06F5\u06F2\u06F0\u06F0 mAh"},
      {"healthField", "\u06F9\u06F6 \u066A"}, {"cycleCountField", "\u06F8\u06F7"},
      {"remainingCyclesField", "\u06F9\u06F1\u06F3 (\u06F9\u06F1\u066A)"},
      {"temperatureField", "\u06F3\u06F1\u2103"}, {"voltageField", "\u06F8\u066B\u06F2\u06F5 V"},
      {"currentField", "\u06F2\u066B\u06F0\u06F0 A"}, {"powerField", "\u06F1\u06F6\u066B\u06F5\u06F0 W"}},
     false,
     {}},
};

// Labels that show the hardware's or the machine's own texts, which may hold Latin digits.
bool showsHardwareText(const QLabel *label)
{
    static const QStringList names = {
        QStringLiteral("serialNumberField"), QStringLiteral("deviceNameField"), QStringLiteral("computerModelField"),
        QStringLiteral("computerManufacturerField"), QStringLiteral("valueFieldLine3")};
    return names.contains(label->objectName());
}

bool hasLatinDigitOrPercent(const QString &text)
{
    for (QChar c : text) {
        if ((c >= u'0' && c <= u'9') || c == u'%')
            return true;
    }
    return false;
}

class UmockdevLocale : public UmockdevOverview
{
protected:
    // Why the case does not run here: outside umockdev, under another LANG, or where the locale is
    // not installed; empty when it runs (the locale then made the default).
    std::string whyNotHere()
    {
        if (!qEnvironmentVariableIsSet("UMOCKDEV_DIR"))
            return "not running under umockdev-run";
        const QString lang = QString::fromLatin1(GetParam().name) + QStringLiteral(".UTF-8");
        if (qEnvironmentVariable("LANG") != lang)
            return "runs under LANG=" + lang.toStdString();
        // The application's locale is the C library's, set from LANG when the program starts.
        const char *cLocale = std::setlocale(LC_ALL, nullptr);
        if (!cLocale || QByteArray(cLocale) == "C" || QByteArray(cLocale) == "POSIX")
            return lang.toStdString() + " is not installed (scripts/install-deps.sh generates it)";
        QLocale::setDefault(QLocale::system());
        return {};
    }
};

TEST_P(UmockdevLocale, OneDigitSystemAndOnePercentSign)
{
    if (const std::string why = whyNotHere(); !why.empty())
        GTEST_SKIP() << why;
    const Notebook &param = GetParam();
    ASSERT_EQ(QLocale().name().toStdString(), std::string(param.name));

    installLiveBackends();
    auto d = app_test::windowTestDelegate();
    ASSERT_TRUE(d->applicationWillFinishLaunching());
    d->applicationDidFinishLaunching();
    d->updateOutputChannels();
    QMainWindow *w = d->overviewWindow();
    for (const auto &[field, text] : param.texts) {
        const auto *label = w->findChild<QLabel *>(QString::fromLatin1(field));
        ASSERT_NE(label, nullptr) << field;
        EXPECT_EQ(label->text().toStdString(), std::string(text)) << field;
    }

    // Every label of the overview and of the sheets that open on it, and the tray menu.
    d->informationSheets().openMaxCapacityHelp(nullptr);
    d->informationSheets().openACAdapterInfoSheet(nullptr);
    QCoreApplication::processEvents();
    int seen = 0;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        for (const QLabel *label : top->findChildren<QLabel *>()) {
            if (!label->isVisible() || label->text().isEmpty() || showsHardwareText(label))
                continue;
            ++seen;
            EXPECT_FALSE(hasLatinDigitOrPercent(label->text()))
                << top->objectName().toStdString() << " " << label->objectName().toStdString() << ": "
                << label->text().toStdString();
        }
    }
    EXPECT_GT(seen, 20);
    ASSERT_NE(d->tray().statusItemController(), nullptr);
    for (const QAction *item : d->tray().statusItemController()->menu()->actions()) {
        EXPECT_FALSE(hasLatinDigitOrPercent(item->text())) << "tray menu: " << item->text().toStdString();
    }
}

// Whether text holds a letter of a right-to-left script (a name in Arabic), which keeps its own
// order inside a left-to-right line; digits, signs and marks are no letters.
bool hasRightToLeftLetters(const QString &text)
{
    for (const char32_t c : text.toUcs4()) {
        const QChar::Direction direction = QChar::direction(c);
        if (QChar::isLetter(c) && (direction == QChar::DirR || direction == QChar::DirAL))
            return true;
    }
    return false;
}

// The first and last columns in which image differs from background ("none" when none does).
std::string inkColumns(const QImage &image, const QImage &background)
{
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixel(x, y) != background.pixel(x, y)) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return first < 0 ? std::string("none") : std::to_string(first) + ".." + std::to_string(last);
}

// Reads every line of plain text that the visible windows show and compares it, as the label draws
// it, with the same text set as a left-to-right line: the characters in the order written (a bidi
// override; a text with letters of a right-to-left script keeps their order), from the edge the
// label's alignment names in a left-to-right window, on the label's own background. Answers how
// many labels it read.
int expectEveryLabelLeftToRight(const char *when)
{
    int seen = 0;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        for (QLabel *label : top->findChildren<QLabel *>()) {
            const QString text = label->text();
            if (!label->isVisible() || text.isEmpty() || !label->pixmap().isNull() || label->buddy()
                || label->textFormat() == Qt::RichText
                || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)))
                continue;
            const auto *eliding = qobject_cast<const ElidingLabel *>(label);
            if (eliding && eliding->isElided())
                continue;   // a text cut is the window tests' concern
            ++seen;
            const QImage shown = label->grab().toImage();
            label->setText(QString());
            const QImage background = label->grab().toImage();
            label->setText(text);

            QImage expected = background;
            QPainter painter(&expected);
            painter.setFont(label->font());
            const int margin = label->margin();
            QRect area = label->contentsRect().adjusted(margin, margin, -margin, -margin);
            const Qt::Alignment align = QStyle::visualAlignment(Qt::LeftToRight, label->alignment());
            int indent = label->indent();
            if (indent < 0 && label->frameWidth() > 0)
                indent = label->fontMetrics().horizontalAdvance(u'x') / 2 - margin;
            if (indent > 0) {
                if (align & Qt::AlignLeft)
                    area.setLeft(area.left() + indent);
                if (align & Qt::AlignRight)
                    area.setRight(area.right() - indent);
                if (align & Qt::AlignTop)
                    area.setTop(area.top() + indent);
                if (align & Qt::AlignBottom)
                    area.setBottom(area.bottom() - indent);
            }
            QStringList lines = text.split(u'\n');
            if (!hasRightToLeftLetters(text)) {
                for (QString &line : lines)
                    line = QChar(0x202D) + line + QChar(0x202C);   // left-to-right override ... pop
            }
            label->style()->drawItemText(&painter, area,
                                         int(align) | Qt::TextForceLeftToRight | (label->wordWrap() ? Qt::TextWordWrap : 0),
                                         label->palette(), label->isEnabled(), lines.join(u'\n'), label->foregroundRole());
            painter.end();

            QStringList codes;
            for (const char32_t c : text.toUcs4())
                codes << QStringLiteral("%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
            EXPECT_TRUE(shown == expected)
                << when << ": " << top->objectName().toStdString() << " " << label->objectName().toStdString()
                << " \"" << text.toStdString() << "\" (U+" << codes.join(QStringLiteral(" U+")).toStdString()
                << ") is drawn in the columns " << inkColumns(shown, background) << ", a left-to-right line in "
                << inkColumns(expected, background);
        }
    }
    return seen;
}

// One direction per window: under Arabic and Persian digits, percent and minus signs, every label
// of the overview and of the sheets that open on it runs left to right and keeps to the edge its
// neighbours keep to (the minus before the number, the unit after it), whatever marks the locale
// puts in its numbers; with the battery charging, and draining (a negative current).
TEST_P(UmockdevLocale, EveryLabelRunsLeftToRight)
{
    if (const std::string why = whyNotHere(); !why.empty())
        GTEST_SKIP() << why;
    installLiveBackends();
    auto d = app_test::windowTestDelegate();
    ASSERT_TRUE(d->applicationWillFinishLaunching());
    d->applicationDidFinishLaunching();
    d->updateOutputChannels();
    d->informationSheets().openMaxCapacityHelp(nullptr);
    d->informationSheets().openACAdapterInfoSheet(nullptr);
    QCoreApplication::processEvents();
    EXPECT_GT(expectEveryLabelLeftToRight("charging"), 20);

    // The pack drains beside the adapter (the testbed's own file, put back at the end).
    QFile uevent(qEnvironmentVariable("UMOCKDEV_DIR") + QStringLiteral("/sys/class/power_supply/BAT1/uevent"));
    ASSERT_TRUE(uevent.open(QIODevice::ReadOnly));
    const QByteArray charging = uevent.readAll();
    uevent.close();
    QByteArray draining = charging;
    draining.replace("POWER_SUPPLY_STATUS=Charging", "POWER_SUPPLY_STATUS=Discharging");
    ASSERT_NE(draining, charging);
    const auto write = [&uevent](const QByteArray &content) {
        return uevent.open(QIODevice::WriteOnly | QIODevice::Truncate) && uevent.write(content) == content.size()
               && (uevent.close(), true);
    };
    ASSERT_TRUE(write(draining));
    clock->advanceMs(1000);
    d->updateOutputChannels();
    QCoreApplication::processEvents();
    const auto *current = d->overviewWindow()->findChild<QLabel *>(QStringLiteral("currentField"));
    ASSERT_NE(current, nullptr);
    EXPECT_TRUE(current->text().startsWith(platform::Format::leftToRight(QLocale().negativeSign())))
        << current->text().toStdString();
    EXPECT_GT(expectEveryLabelLeftToRight("draining"), 20);
    EXPECT_TRUE(write(charging));
}

INSTANTIATE_TEST_SUITE_P(Locales, UmockdevLocale, ::testing::ValuesIn(kLocales),
                         [](const ::testing::TestParamInfo<Notebook> &info) { return std::string(info.param.name); });

} // namespace
