// The BlueZ battery source against a mock BlueZ (python3-dbusmock's bluez5 template) on a private
// bus that each test starts and ends itself; with the HID monitor and batteries on top.

#include "BluetoothNotificationRecorder.h"
#include "common/PrivateBluezBus.h"
#include "common/ScopedTestEnvironment.h"
#include "common/WaitUntil.h"
#include "device_data/QVSBluetoothHIDBattery.h"
#include "device_data/QVSBluetoothHIDeviceMonitor.h"
#include "platform/core/Log.h"
#include "platform/linux/bluetooth/BluezBatterySource.h"
#include "platform/linux/bluetooth/BluezObjects.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using platform::BluezBatterySource;
using platform::RegistryHandle;
using platform::TreeRegistry;

namespace {

// Each test gets its own private bus with one adapter, and a tree registry that holds only the
// root entry. The source hangs its device entries under that root.
class BluezBatterySourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bus = std::make_unique<PrivateBluezBus>();
        // Without a usable bus the test is skipped rather than failed, and the skip message
        // carries the bus's own reason.
        if (!bus->isRunning())
            GTEST_SKIP() << "Skipping the BlueZ tests: " << bus->skipReason().toStdString();
        // The scoped environment owns the replaced registry, so this raw pointer stays valid until
        // the fixture ends.
        registry = &testEnvironment.replace(std::make_unique<TreeRegistry>());
        registry->addEntry(0, platform::kIOServicePlane, QStringLiteral("IOPlatformExpertDevice"), QStringLiteral("Machine"));
        ASSERT_FALSE(bus->addAdapter().isEmpty()) << bus->lastError().toStdString();
    }

    // The order matters here. The monitor follows the source's entries and the source holds a
    // connection on the bus, so the monitor goes first and the bus goes last.
    void TearDown() override
    {
        monitor.reset();
        source.reset();
        bus.reset();
    }

    // Tests call this only after adding the devices that should be present at start. The source is
    // then polled until it reports that BlueZ's object list has been read.
    void startSource()
    {
        source = std::make_unique<BluezBatterySource>(*registry, bus->connection(QStringLiteral("ampervale-bluez-source")));
        ASSERT_TRUE(waitUntil([&] { return source->isReady(); })) << "BlueZ's object list never came";
    }

    // Builds a device that is known, connected and has a battery level. It uses EXPECT rather than
    // ASSERT because a gtest helper that returns a value cannot use ASSERT.
    QString connectedDeviceWithBattery(const QString &address, const QString &alias, quint8 percentage)
    {
        const QString path = bus->addDevice(address, alias);
        EXPECT_FALSE(path.isEmpty()) << bus->lastError().toStdString();
        EXPECT_TRUE(bus->setConnected(address, true)) << bus->lastError().toStdString();
        EXPECT_TRUE(bus->addBattery(path, percentage)) << bus->lastError().toStdString();
        return path;
    }

    ScopedTestEnvironment testEnvironment;
    std::unique_ptr<PrivateBluezBus> bus;
    TreeRegistry *registry = nullptr;
    std::unique_ptr<BluezBatterySource> source;
    std::unique_ptr<QVSBluetoothHIDeviceMonitor> monitor;
};

TEST_F(BluezBatterySourceTest, ConnectedDeviceAppearsOnceItsBatteryLevelArrives)
{
    startSource();
    monitor = std::make_unique<QVSBluetoothHIDeviceMonitor>();
    BluetoothNotificationRecorder posted;

    // Known and connected, but no battery yet: nothing to show.
    const QString path = bus->addDevice(QStringLiteral("aa:bb:cc:dd:ee:01"), QStringLiteral("Travel Mouse %1 %n"));
    ASSERT_TRUE(bus->setConnected(QStringLiteral("aa:bb:cc:dd:ee:01"), true));
    // The round trip on the source's own connection gives the source a chance to handle the new
    // device first. Without it, the empty result below could merely mean the check came too early.
    ASSERT_TRUE(bus->roundTrip(QStringLiteral("ampervale-bluez-source")));
    // The address was added in lower case, but it is looked up and reported in upper case.
    EXPECT_EQ(source->entryForAddress(QStringLiteral("AA:BB:CC:DD:EE:01")), 0u);
    EXPECT_TRUE(posted.events().isEmpty());

    ASSERT_TRUE(bus->addBattery(path, 80));
    // Only the battery's arrival creates the entry. The monitor, already running, then announces
    // it as a HID device.
    ASSERT_TRUE(waitUntil([&] { return source->entryForAddress(QStringLiteral("AA:BB:CC:DD:EE:01")) != 0; }));
    EXPECT_EQ(posted.events(), QStringList{QStringLiteral("added AA:BB:CC:DD:EE:01 HID")});
    EXPECT_TRUE(posted.malformed().isEmpty());

    const auto batteries = QVSBluetoothHIDBattery::allBatteries();
    ASSERT_EQ(batteries.size(), 1);
    EXPECT_EQ(batteries[0]->deviceName(), QStringLiteral("Travel Mouse %1 %n"));   // the peer's name, verbatim
    EXPECT_EQ(batteries[0]->serialNumber(), QStringLiteral("AA:BB:CC:DD:EE:01"));
    EXPECT_DOUBLE_EQ(batteries[0]->currentCapacityPercentage(), 0.80);
    // The BlueZ battery gives only a percentage, so this battery cannot report a low level.
    EXPECT_FALSE(batteries[0]->canIndicateBatteryLow());
}

TEST_F(BluezBatterySourceTest, DevicesPresentAtStartAreListedAndFollowLevelChanges)
{
    const QString path = connectedDeviceWithBattery(QStringLiteral("AA:BB:CC:DD:EE:02"), QStringLiteral("Headphones"), 40);
    // The source starts after the device exists, so the entry comes from the initial object list
    // and not from a later change.
    startSource();
    const RegistryHandle entry = source->entryForAddress(QStringLiteral("AA:BB:CC:DD:EE:02"));
    ASSERT_NE(entry, 0u);
    EXPECT_EQ(registry->className(entry), QStringLiteral("IOBluetoothHIDDriver"));

    // The recorder must exist before the monitor, because the monitor announces devices that are
    // already present while it is being constructed.
    BluetoothNotificationRecorder posted;
    monitor = std::make_unique<QVSBluetoothHIDeviceMonitor>();
    EXPECT_EQ(posted.events(), QStringList{QStringLiteral("added AA:BB:CC:DD:EE:02 HID")});

    auto battery = QVSBluetoothHIDBattery::allBatteries().value(0);
    ASSERT_TRUE(battery);
    EXPECT_DOUBLE_EQ(battery->currentCapacityPercentage(), 0.40);

    QList<RegistryHandle> changed;
    // Collects every entry whose properties change, to show that a level change touches only this
    // device's entry.
    QObject::connect(registry, &platform::Registry::propertiesChanged, [&](RegistryHandle h) { changed << h; });
    ASSERT_TRUE(bus->updateProperties(path, QStringLiteral("org.bluez.Battery1"),
                                      {{QStringLiteral("Percentage"), QVariant::fromValue<uchar>(35)}}));
    ASSERT_TRUE(waitUntil([&] { return !changed.isEmpty(); }));
    EXPECT_EQ(changed, QList<RegistryHandle>{entry});
    EXPECT_DOUBLE_EQ(battery->currentCapacityPercentage(), 0.35);
    EXPECT_EQ(posted.events().size(), 1) << "a level change is no new device";
}

TEST_F(BluezBatterySourceTest, DisconnectAndRemovalPostTheRemovedNotification)
{
    connectedDeviceWithBattery(QStringLiteral("AA:BB:CC:DD:EE:03"), QStringLiteral("Keyboard"), 90);
    const QString second = connectedDeviceWithBattery(QStringLiteral("AA:BB:CC:DD:EE:04"), QStringLiteral("Pen"), 20);
    startSource();
    BluetoothNotificationRecorder posted;
    monitor = std::make_unique<QVSBluetoothHIDeviceMonitor>();
    ASSERT_EQ(posted.events().size(), 2);
    posted.clear();

    // Disconnecting alone is enough: the device stays known to BlueZ, yet its entry goes and its
    // removal is posted.
    ASSERT_TRUE(bus->setConnected(QStringLiteral("AA:BB:CC:DD:EE:03"), false));
    ASSERT_TRUE(waitUntil([&] { return posted.events().size() == 1; }));
    EXPECT_EQ(posted.events(), QStringList{QStringLiteral("removed AA:BB:CC:DD:EE:03 HID")});
    EXPECT_EQ(source->entryForAddress(QStringLiteral("AA:BB:CC:DD:EE:03")), 0u);

    // Removing the second device from BlueZ entirely also posts its removal, which leaves no
    // batteries at all.
    ASSERT_TRUE(bus->removeDevice(second));
    ASSERT_TRUE(waitUntil([&] { return posted.events().size() == 2; }));
    EXPECT_EQ(posted.events().at(1), QStringLiteral("removed AA:BB:CC:DD:EE:04 HID"));
    EXPECT_TRUE(QVSBluetoothHIDBattery::allBatteries().isEmpty());
    EXPECT_TRUE(posted.malformed().isEmpty());
}

// Two adapters report the same address, each connected and with a battery. The source keeps one
// entry per address, so there is one driver service and one announcement.
TEST_F(BluezBatterySourceTest, AnAddressSeenOnTwoAdaptersHasOneEntry)
{
    ASSERT_FALSE(bus->addAdapter(QStringLiteral("hci1")).isEmpty()) << bus->lastError().toStdString();
    connectedDeviceWithBattery(QStringLiteral("AA:BB:CC:DD:EE:05"), QStringLiteral("Speaker"), 60);
    const QString other = bus->addDevice(QStringLiteral("AA:BB:CC:DD:EE:05"), QStringLiteral("Speaker"), QStringLiteral("hci1"));
    ASSERT_TRUE(bus->setConnected(QStringLiteral("AA:BB:CC:DD:EE:05"), true, QStringLiteral("hci1")));
    ASSERT_TRUE(bus->addBattery(other, 60));
    startSource();
    BluetoothNotificationRecorder posted;
    monitor = std::make_unique<QVSBluetoothHIDeviceMonitor>();
    EXPECT_EQ(posted.events(), QStringList{QStringLiteral("added AA:BB:CC:DD:EE:05 HID")});
    // The handles in the returned list are released below, one by one, after the count is checked.
    auto drivers = registry->matchingServices(QStringLiteral("IOBluetoothHIDDriver"), false);
    ASSERT_TRUE(drivers);
    EXPECT_EQ(drivers->size(), 1);
    for (RegistryHandle h : *drivers)
        registry->release(h);
}

} // namespace

// The connection never connected. Each source is still ready at once and adds nothing, and the
// missing bus is logged only once for the two sources together.
TEST(BluezBatterySource, WithoutASystemBusHasNoDevicesAndLogsOneLine)
{
    ScopedTestEnvironment testEnvironment;
    TreeRegistry *registry = &testEnvironment.replace(std::make_unique<TreeRegistry>());
    registry->addEntry(0, platform::kIOServicePlane, QStringLiteral("IOPlatformExpertDevice"), QStringLiteral("Machine"));
    // Clears the record of reports already made. Otherwise a report made in an earlier test could
    // keep this test's count at zero.
    platform::BluezObjects::resetReportsForTesting();

    platform::LogCapture log;
    const QDBusConnection noBus(QStringLiteral("ampervale-no-such-bus"));
    ASSERT_FALSE(noBus.isConnected());
    BluezBatterySource first(*registry, noBus);
    BluezBatterySource second(*registry, noBus);
    // Lets any work the two sources queued run before the checks.
    QCoreApplication::processEvents();

    EXPECT_TRUE(first.isReady());
    EXPECT_EQ(registry->entriesInPlane(platform::kIOServicePlane).size(), 1) << "only the root";
    EXPECT_EQ(log.count(QStringLiteral("no D-Bus system bus")), 1);
}
