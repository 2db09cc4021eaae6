/*
 * Drives QVSBluetoothLEDeviceMonitor against a scripted DumpBluetoothCentral. The tests check
 * three things: which calls the monitor makes on the central, which add and remove notifications
 * BluetoothNotificationRecorder captures, and which batteries the monitor keeps. Most tests build
 * fake peripherals with peripheral(), power the central on, and flush the queued callbacks with
 * deliverPending(). That runs the monitor's connect, discover, read and subscribe chain to
 * completion before any assertion. Table-driven tests create their own central and monitor per
 * case so each case starts empty. The last test instead loads peripherals from a dictionary and
 * lets the Qt event loop deliver the callbacks.
 */
#include "BluetoothNotificationRecorder.h"
#include "device_data/QVSBluetoothLEDeviceMonitor.h"
#include "platform/dump/DumpBluetoothCentral.h"
#include "platform/core/Log.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

using platform::BluetoothCentral;
using platform::BluetoothCharacteristic;
using platform::BluetoothError;
using platform::DumpBluetoothCentral;
using platform::PlistValue;
using State = platform::BluetoothCentral::State;

namespace {

// Three distinct peripheral addresses, compared against the central's call log and against removal
// and add events when the address stands in for a serial number.
const QString kA = QStringLiteral("C0:FF:EE:00:00:0A");
const QString kB = QStringLiteral("C0:FF:EE:00:00:0B");
const QString kC = QStringLiteral("C0:FF:EE:00:00:0C");
// The level characteristic, used both when building peripherals and as the target of
// sendNotification.
const QUuid kLevel = BluetoothCentral::uuid16(0x2A19);
// Property bits are combined with OR into a characteristic's properties value.
constexpr int kRead = BluetoothCharacteristic::kPropertyRead;
constexpr int kNotify = BluetoothCharacteristic::kPropertyNotify;
constexpr int kIndicate = BluetoothCharacteristic::kPropertyIndicate;

// Values for one fake peripheral; resetting an optional leaves that characteristic out entirely.
// The defaults give a complete battery: the one-byte level 0x4B shows as 75 %, model K2 becomes
// the name and S9 the serial number.
struct Values {
    std::optional<QByteArray> level = QByteArray("\x4B", 1);
    std::optional<QByteArray> model = QByteArray("K2");
    std::optional<QByteArray> serial = QByteArray("S9");
    // Without the notify or indicate bit the monitor reads the level once and does not subscribe.
    int levelProperties = kRead | kNotify;
};

// Builds a peripheral with the battery service 0x180F holding the level and the info service
// 0x180A holding model and serial; these are the two UUIDs the monitor asks for in
// discoverServices.
DumpBluetoothCentral::Peripheral peripheral(const QString &address, const Values &v = Values())
{
    DumpBluetoothCentral::Service battery{BluetoothCentral::uuid16(0x180F), {}, {}};
    if (v.level)
        battery.characteristics << DumpBluetoothCentral::Characteristic{kLevel, v.levelProperties, *v.level, {}};
    DumpBluetoothCentral::Service info{BluetoothCentral::uuid16(0x180A), {}, {}};
    if (v.model)
        info.characteristics << DumpBluetoothCentral::Characteristic{BluetoothCentral::uuid16(0x2A24), kRead, *v.model, {}};
    if (v.serial)
        info.characteristics << DumpBluetoothCentral::Characteristic{BluetoothCentral::uuid16(0x2A25), kRead, *v.serial, {}};
    // A characteristic the monitor must not read.
    info.characteristics << DumpBluetoothCentral::Characteristic{BluetoothCentral::uuid16(0x2A29), 0, QByteArray("Acme"), {}};
    return DumpBluetoothCentral::Peripheral{address, true, {battery, info}, {}};
}

class LEMonitorTest : public ::testing::Test
{
protected:
    // The monitor is built while the central is still off, so nothing happens until powerOn().
    // Members are destroyed in reverse order, so central and posted outlive the monitor that
    // refers to central.
    void SetUp() override { monitor = std::make_unique<QVSBluetoothLEDeviceMonitor>(central); }

    // setState only queues callbacks; deliverPending() runs them so the whole chain has finished
    // when this returns.
    void powerOn()
    {
        central.setState(State::PoweredOn);
        central.deliverPending();
    }
    // description() bundles name, serial, percentage and low state, so one comparison checks them
    // all.
    QStringList batteries() const
    {
        QStringList out;
        for (const auto &b : monitor->monitoredBatteries())
            out << b->description();
        return out;
    }

    DumpBluetoothCentral central{State::PoweredOff};
    BluetoothNotificationRecorder posted;
    std::unique_ptr<QVSBluetoothLEDeviceMonitor> monitor;
};

} // namespace

// The observer runs while the add notification is posted, so its snapshot proves the battery is
// already listed with its model name at announcement time.
TEST_F(LEMonitorTest, ADeviceIsAnnouncedOnceAfterLevelModelAndSerialHaveBeenRead)
{
    central.addPeripheral(peripheral(kA));
    int batteriesWhenAnnounced = -1;
    QString nameWhenAnnounced;
    QObject owner;
    platform::NotificationCenter::defaultCenter().addObserver(
        &owner, QVSBluetoothBatteryDeviceWasAddedNotification, nullptr, [&](const platform::Notification &) {
            batteriesWhenAnnounced = int(monitor->monitoredBatteries().size());
            nameWhenAnnounced = monitor->monitoredBatteries().value(0) ? monitor->monitoredBatteries()[0]->deviceName() : QString();
        });
    powerOn();

    // Expected order: connect, one service discovery, characteristic discovery per service, reads
    // of level, model and serial, then a subscription to the level only; the 0x2A29 characteristic
    // with no properties is never read.
    EXPECT_EQ(central.calls(), (QStringList{"connect " + kA, "discoverServices " + kA + " 180F,180A",
                                            "discoverCharacteristics " + kA + " 180F", "discoverCharacteristics " + kA + " 180A",
                                            "read " + kA + " 2A19", "read " + kA + " 2A24", "read " + kA + " 2A25",
                                            "notify " + kA + " 2A19 on"}));
    EXPECT_EQ(posted.events(), QStringList{"added S9 LE"});
    EXPECT_TRUE(posted.malformed().isEmpty());
    EXPECT_EQ(batteriesWhenAnnounced, 1);
    EXPECT_EQ(nameWhenAnnounced, QStringLiteral("K2"));
    // The byte 0x4B is 75, shown as 75 % and stored as the fraction 0.75; the description shows
    // low as unknown while isBatteryLow answers false.
    EXPECT_EQ(batteries(), QStringList{"<QVSBluetoothLEBattery>: 'K2', serial 'S9', 75 % battery, low: unknown\n"});
    EXPECT_DOUBLE_EQ(monitor->monitoredBatteries()[0]->currentCapacityPercentage(), 0.75);
    EXPECT_FALSE(monitor->monitoredBatteries()[0]->isBatteryLow());
    // Once a battery exists, the periodic connection check runs every 10000 ms.
    EXPECT_EQ(monitor->connectionCheckTimer().interval(), 10000);
    EXPECT_TRUE(monitor->connectionCheckTimer().isActive());
}

TEST_F(LEMonitorTest, LevelNotificationsUpdateTheReadingWithoutAnnouncements)
{
    Values indicateOnly;
    indicateOnly.levelProperties = kRead | kIndicate;
    Values readOnly;
    readOnly.levelProperties = kRead;
    readOnly.serial = QByteArray("S10");
    central.addPeripheral(peripheral(kA));
    central.addPeripheral(peripheral(kB, indicateOnly));
    central.addPeripheral(peripheral(kC, readOnly));
    platform::LogCapture log;
    powerOn();
    ASSERT_EQ(monitor->monitoredBatteries().size(), 3);
    // Only A and B are subscribed: indicate counts like notify, while C with only the read bit
    // gets a single read.
    EXPECT_EQ(log.count(QStringLiteral("info: ampervale.bluetooth: Subscribing to battery level changes of Bluetooth LE peripheral ")), 2);
    posted.clear();

    // A one-byte value is a percentage divided by 100: 0x32 is 50, giving 0.50, and 0x10 is 16,
    // giving 0.16.
    EXPECT_TRUE(central.sendNotification(kA, kLevel, QByteArray("\x32", 1)));
    EXPECT_TRUE(central.sendNotification(kB, kLevel, QByteArray("\x10", 1)));
    // sendNotification returns false when no subscription exists, so C keeps its initial reading.
    EXPECT_FALSE(central.sendNotification(kC, kLevel, QByteArray("\x10", 1))) << "no notify bit: not subscribed";
    EXPECT_DOUBLE_EQ(monitor->monitoredBatteries()[0]->currentCapacityPercentage(), 0.50);
    EXPECT_DOUBLE_EQ(monitor->monitoredBatteries()[1]->currentCapacityPercentage(), 0.16);
    // A later value that is not one byte keeps the last level.
    EXPECT_TRUE(central.sendNotification(kA, kLevel, QByteArray("\x20\x00", 2)));
    // batteryValueForPeripheral returns the raw stored byte, which stays 0x32 after the two-byte
    // value is dropped.
    EXPECT_EQ(monitor->batteryValueForPeripheral(kA), 0x32);
    // Level updates change readings silently: neither added nor removed events are posted.
    EXPECT_TRUE(posted.events().isEmpty());
}

TEST_F(LEMonitorTest, ABatteryNeedsAOneByteLevelAModelAndASerialNumber)
{
    struct Case { const char *what; Values values; qint64 storedLevel; int batteries; };
    Values noSerial;
    noSerial.serial.reset();
    Values twoBytes;
    twoBytes.level = QByteArray("\x4B\x00", 2);
    Values tooHigh;
    tooHigh.level = QByteArray("\xC8", 1);
    // Without a serial the level is stored but no battery is made; a two-byte level is not stored,
    // leaving 255, and no battery is made; 0xC8 (200) is stored as read, a battery is made and its
    // percentage is capped at 1.0.
    const Case cases[] = {
        {"no serial number", noSerial, 0x4B, 0},
        {"a two-byte level", twoBytes, 255, 0},
        {"a level above 100", tooHigh, 0xC8, 1},
    };
    // A fresh central, monitor and recorder per case keep earlier cases' batteries and events out
    // of later ones.
    for (const Case &c : cases) {
        DumpBluetoothCentral fake(State::PoweredOff);
        QVSBluetoothLEDeviceMonitor m(fake);
        BluetoothNotificationRecorder recorder;
        fake.addPeripheral(peripheral(kA, c.values));
        fake.setState(State::PoweredOn);
        fake.deliverPending();
        EXPECT_EQ(m.batteryValueForPeripheral(kA), c.storedLevel) << c.what;
        ASSERT_EQ(m.monitoredBatteries().size(), c.batteries) << c.what;
        EXPECT_EQ(recorder.events().size(), c.batteries) << c.what;
        if (c.batteries) {
            EXPECT_DOUBLE_EQ(m.monitoredBatteries()[0]->currentCapacityPercentage(), 1.0) << c.what << ": limited to full";
        }
    }
    // 255 is also the answer for an empty or unknown address, so it marks a level that is not
    // available.
    EXPECT_EQ(monitor->batteryValueForPeripheral(QString()), 255);
    EXPECT_EQ(monitor->batteryValueForPeripheral(kB), 255);
}

TEST_F(LEMonitorTest, AnUnusableSerialNumberFallsBackToThePeripheralsAddress)
{
    Values nonAscii;
    // Non-ASCII bytes make the serial unusable, so the peripheral's address becomes the serial
    // number; the non-ASCII model gives an empty device name.
    nonAscii.serial = QByteArray("S\xC3\xA9", 3);
    nonAscii.model = QByteArray("\xC3\xA9");
    central.addPeripheral(peripheral(kA, nonAscii));
    powerOn();
    ASSERT_EQ(monitor->monitoredBatteries().size(), 1);
    EXPECT_EQ(monitor->monitoredBatteries()[0]->serialNumber(), kA);
    EXPECT_TRUE(monitor->monitoredBatteries()[0]->deviceName().isEmpty()) << "a model that is no ASCII names nothing";

    // An empty serial value (which a peripheral's read never delivers, see below) does the same.
    const QVSBluetoothLEDeviceMonitor::DataSet empty{{"2A19", QByteArray("\x10", 1)}, {"2A24", "M"}, {"2A25", QByteArray("")}};
    monitor->updateOrCreateBatteryForPeripheral(kB, &empty);
    // A null data set creates no battery, which is why the events list only A and B.
    monitor->updateOrCreateBatteryForPeripheral(kC, nullptr);
    EXPECT_EQ(posted.events(), (QStringList{"added " + kA + " LE", "added " + kB + " LE"}));
    EXPECT_TRUE(posted.malformed().isEmpty());

    // Removals carry the same serial number as the announcement.
    central.dropConnection(kA);
    // The removal reuses the stored fallback serial, so listeners can pair it with the earlier
    // add.
    EXPECT_EQ(posted.events().last(), "removed " + kA + " LE");
}

TEST_F(LEMonitorTest, DisconnectRemovesTheBatteryAndLetsTheCheckConnectAgain)
{
    Values noSerial;
    noSerial.serial.reset();
    central.addPeripheral(peripheral(kA));
    central.addPeripheral(peripheral(kB, noSerial));
    powerOn();
    posted.clear();
    platform::LogCapture log;

    // B never became a battery because its serial was missing, so dropping it posts nothing.
    central.dropConnection(kB);
    EXPECT_TRUE(posted.events().isEmpty()) << "no battery, no removal";
    // A disconnect with an error logs the error text once as critical and clears A's battery, its
    // candidate entry and its stored level.
    central.dropConnection(kA, BluetoothError{7, QStringLiteral("Connection timed out")});
    EXPECT_EQ(posted.events(), QStringList{"removed S9 LE"});
    EXPECT_TRUE(monitor->monitoredBatteries().isEmpty());
    EXPECT_TRUE(monitor->candidatePeripherals().isEmpty());
    EXPECT_EQ(monitor->batteryValueForPeripheral(kA), 255);
    EXPECT_EQ(log.count(QStringLiteral("critical: ampervale.bluetooth: Disconnecting monitored Bluetooth peripheral: Connection timed out")), 1);

    // With A no longer a candidate, the next check connects it again and a new add follows the
    // earlier removal.
    central.clearCalls();
    monitor->checkForAddedSysConnectedPeripherals();
    central.deliverPending();
    EXPECT_TRUE(central.calls().contains("connect " + kA));
    EXPECT_EQ(posted.events(), (QStringList{"removed S9 LE", "added S9 LE"}));
}

TEST_F(LEMonitorTest, SwitchingBluetoothOffRemovesAndAnnouncesEveryBattery)
{
    Values other;
    other.serial = QByteArray("S10");
    central.addPeripheral(peripheral(kA));
    central.addPeripheral(peripheral(kB, other));
    powerOn();
    ASSERT_EQ(monitor->monitoredBatteries().size(), 2);
    posted.clear();

    // Powering off removes every battery at once, without deliverPending, posting one removal each
    // in the order they were added.
    central.setState(State::PoweredOff);
    EXPECT_TRUE(monitor->monitoredBatteries().isEmpty());
    EXPECT_TRUE(monitor->candidatePeripherals().isEmpty());
    EXPECT_EQ(monitor->batteryValueForPeripheral(kA), 255);
    EXPECT_EQ(posted.events(), (QStringList{"removed S9 LE", "removed S10 LE"}));

    central.clearCalls();
    // While off, the check makes no calls and the timer stays stopped; powering on rebuilds both
    // batteries and restarts the timer.
    monitor->checkForAddedSysConnectedPeripherals();
    EXPECT_TRUE(central.calls().isEmpty()) << "no check while off";
    EXPECT_FALSE(monitor->connectionCheckTimer().isActive()) << "no wake-ups while off";
    powerOn();
    EXPECT_EQ(monitor->monitoredBatteries().size(), 2);
    EXPECT_TRUE(monitor->connectionCheckTimer().isActive());
}

TEST_F(LEMonitorTest, ThePeriodicCheckConnectsOnlyPeripheralsThatAreNotCandidates)
{
    central.addPeripheral(peripheral(kA));
    central.addPeripheral(peripheral(kB));
    powerOn();
    central.clearCalls();
    // A and B are already candidates, so the check has nothing to connect.
    monitor->checkForAddedSysConnectedPeripherals();
    EXPECT_TRUE(central.calls().isEmpty());

    central.addPeripheral(peripheral(kC));
    monitor->checkForAddedSysConnectedPeripherals();
    // Only the peripheral that is not yet a candidate is connected.
    EXPECT_EQ(central.calls(), QStringList{"connect " + kC});
    // Candidates keep insertion order: A, B, then C.
    EXPECT_EQ(monitor->candidatePeripherals(), (QStringList{kA, kB, kC}));
}

TEST_F(LEMonitorTest, ThePeriodicCheckNoticesADeviceSwappedForAnother)
{
    // A stays a candidate (its link never reported a disconnect) while the system drops it;
    // C arrives: the counts are equal, the sets are not.
    DumpBluetoothCentral::Peripheral away = peripheral(kA);
    central.addPeripheral(away);
    central.addPeripheral(peripheral(kB));
    // Without deliverPending the connect requests never complete, so A and B both stay candidates.
    central.setState(State::PoweredOn);   // connect requests stay unanswered
    central.setSystemConnected(kA, false);
    central.addPeripheral(peripheral(kC));
    central.clearCalls();
    // Candidates are A and B while system-connected peripherals are B and C; the counts are both
    // 2, so only a set comparison finds C, and only C is connected.
    monitor->checkForAddedSysConnectedPeripherals();
    EXPECT_EQ(central.calls(), QStringList{"connect " + kC});
}

TEST_F(LEMonitorTest, DiscoveryAndReadFailuresAreLoggedAndGiveNoBattery)
{
    struct Case { const char *what; std::function<void(DumpBluetoothCentral::Peripheral &)> breakIt; QString logged; };
    // Each case breaks one step: service discovery, characteristic discovery of the info service,
    // the level read, or the model value emptied. Each failure must be logged exactly once as
    // critical and must leave no battery.
    const Case cases[] = {
        {"services", [](auto &p) { p.servicesError = {3, "boom"}; },
         "critical: ampervale.bluetooth: Could not discover battery service of Bluetooth peripheral: boom"},
        {"characteristics", [](auto &p) { p.services[1].characteristicsError = {4, "gone"}; },
         "critical: ampervale.bluetooth: Could not discover characteristics of Bluetooth peripheral: gone"},
        {"read", [](auto &p) { p.services[0].characteristics[0].readError = {5, "denied"}; },
         "critical: ampervale.bluetooth: Could not update characteristic value of Bluetooth peripheral: denied"},
        {"empty value", [](auto &p) { p.services[1].characteristics[0].value.clear(); },
         "critical: ampervale.bluetooth: Bluetooth peripheral C0:FF:EE:00:00:0A tried to submit an empty value when updating a characteristic."},
    };
    for (const Case &c : cases) {
        DumpBluetoothCentral fake(State::PoweredOff);
        QVSBluetoothLEDeviceMonitor m(fake);
        DumpBluetoothCentral::Peripheral p = peripheral(kA);
        c.breakIt(p);
        fake.addPeripheral(p);
        // The capture starts after the peripheral is added, so it counts only what the monitor
        // logs during its run.
        platform::LogCapture log;
        fake.setState(State::PoweredOn);
        fake.deliverPending();
        // On a mismatch the whole captured log is printed to show what was logged instead.
        EXPECT_EQ(log.count(c.logged), 1) << c.what << "\n" << log.messages().join('\n').toStdString();
        EXPECT_TRUE(m.monitoredBatteries().isEmpty()) << c.what;
    }
    // The fixture's recorder exists through all cases yet sees no add event from any of them.
    EXPECT_TRUE(posted.events().isEmpty());
}

TEST_F(LEMonitorTest, NamesFromPeersStayPlainText)
{
    Values hostile;
    // Format specifiers and markup in model and serial must come through verbatim in the
    // description and the added event, not be treated as format patterns or markup.
    hostile.model = QByteArray("%1 %n %s <b>%@</b>");
    hostile.serial = QByteArray("%2%%");
    central.addPeripheral(peripheral(kA, hostile));
    powerOn();
    EXPECT_EQ(batteries(), QStringList{"<QVSBluetoothLEBattery>: '%1 %n %s <b>%@</b>', serial '%2%%', 75 % battery, low: unknown\n"});
    EXPECT_EQ(posted.events(), QStringList{"added %2%% LE"});
}

TEST(LEMonitorDump, ADumpsBluetoothDictionaryDrivesTheMonitorThroughTheEventLoop)
{
    // The level byte 0x2A is 42, which the description shows as 42 %.
    const PlistValue::Dict characteristics180F{{"2A19", PlistValue::Dict{{"Properties", 18}, {"Value", QByteArray("\x2A", 1)}}}};
    const PlistValue::Dict characteristics180A{{"2A24", PlistValue::Dict{{"Value", "Ear Buds"}}},
                                               {"2A25", PlistValue::Dict{{"Value", QByteArray("EB-1")}}}};
    // The lowercase address is read back in uppercase, as the isSubscribed check shows. The entry
    // with a numeric Address and the one with an unknown service key are expected to account for
    // the two logged messages.
    const PlistValue bluetooth = PlistValue::Dict{
        {"LEPeripherals",
         PlistValue::Array{
             PlistValue::Dict{{"Address", "c0:ff:ee:00:00:01"},
                              {"Services", PlistValue::Dict{{"180F", characteristics180F}, {"180A", characteristics180A}}}},
             PlistValue::Dict{{"Address", 5}},                                             // skipped
             PlistValue::Dict{{"Address", "C0:FF:EE:00:00:02"}, {"Services", PlistValue::Dict{{"xyz", 1}}}},
         }},
    };
    platform::LogCapture log;
    auto central = DumpBluetoothCentral::fromDump(bluetooth);
    EXPECT_EQ(log.count(QStringLiteral("DumpBluetoothCentral: ")), 2);
    // With auto delivery the central posts its callbacks through the event loop instead of waiting
    // for deliverPending.
    central->setAutoDeliver(true);
    BluetoothNotificationRecorder posted;
    QVSBluetoothLEDeviceMonitor monitor(*central);
    // Emitting stateChanged once starts the monitor, as the first state announcement of a live
    // central would.
    emit central->stateChanged();   // the first state, as the live central announces it

    QElapsedTimer timer;
    timer.start();
    // The event loop spins until a battery appears or 5000 ms pass, so a stalled chain fails the
    // assertion instead of hanging.
    while (monitor.monitoredBatteries().isEmpty() && timer.elapsed() < 5000)
        QCoreApplication::processEvents();
    ASSERT_EQ(monitor.monitoredBatteries().size(), 1);
    EXPECT_EQ(monitor.monitoredBatteries()[0]->description(),
              QStringLiteral("<QVSBluetoothLEBattery>: 'Ear Buds', serial 'EB-1', 42 % battery, low: unknown\n"));
    EXPECT_EQ(posted.events(), QStringList{"added EB-1 LE"});
    EXPECT_TRUE(central->isSubscribed(QStringLiteral("C0:FF:EE:00:00:01"), kLevel));
}
