/*
 * Tests the Bluetooth HID batteries and the monitor that announces HID devices on the default
 * notification centre. Most tests build a tree registry per test with one root entry and hang
 * driver or event services under it with add(). Others read a registry dump, or a sysfs tree
 * through the live registry and its HID supply source. The batteries and the monitor hold registry
 * references, so the fixture drops both before TearDown checks that every reference has been
 * returned.
 */
#include "common/ScopedTestEnvironment.h"
#include "BluetoothNotificationRecorder.h"
#include "device_data/QVSBluetoothHIDBattery.h"
#include "device_data/QVSBluetoothHIDeviceMonitor.h"
#include "platform/dump/DumpRegistry.h"
#include "platform/core/Log.h"
#include "platform/TreeRegistry.h"
#include "platform/linux/bluetooth/BluetoothHIDSupplySource.h"
#include "platform/linux/registry/LiveRegistry.h"
#include "platform/linux/SysfsFixture.h"

#include <gtest/gtest.h>

using platform::PlistValue;
using platform::RegistryHandle;
using platform::TreeRegistry;

namespace {

// The two service classes counted as Bluetooth HID devices; the tests show that other classes,
// such as AppleSmartBattery, are ignored.
const QString kDriver = QStringLiteral("IOBluetoothHIDDriver");
const QString kEventService = QStringLiteral("AppleDeviceManagementHIDEventService");

class BluetoothHIDTest : public ::testing::Test
{
protected:
    ScopedTestEnvironment testEnvironment;

    void SetUp() override
    {
        registry = &testEnvironment.replace(std::make_unique<TreeRegistry>());
        root = registry->addEntry(0, platform::kIOServicePlane, QStringLiteral("IOPlatformExpertDevice"), QStringLiteral("Notebook"));
    }
    void TearDown() override
    {
        monitor.reset();
        batteries.clear();
        // Dropping the monitor and the batteries first returns their references, so a nonzero
        // count means the code under test kept one.
        EXPECT_EQ(platform::Registry::shared().totalReferenceCount(), 0) << "unbalanced references";
    }

    RegistryHandle add(const QString &className, const PlistValue::Dict &properties)
    {
        return registry->addEntry(root, platform::kIOServicePlane, className, className, properties);
    }
    // A null percent leaves BatteryPercent out entirely, which is how these tests model a device
    // without a level.
    static PlistValue::Dict device(const QString &serial, const PlistValue &percent = PlistValue(57))
    {
        PlistValue::Dict d{{"Product", "Magic Mouse"}, {"SerialNumber", serial}};
        if (!percent.isNull())
            d.insert("BatteryPercent", percent);
        return d;
    }
    // Keeps the whole list in the fixture, so the batteries live until TearDown. It returns null
    // unless there is exactly one battery, so an extra battery fails the test.
    QVSBluetoothHIDBattery::Pointer onlyBattery()
    {
        batteries = QVSBluetoothHIDBattery::allBatteries();
        return batteries.size() == 1 ? batteries.first() : nullptr;
    }

    TreeRegistry *registry = nullptr;
    RegistryHandle root = 0;
    QList<QVSBluetoothHIDBattery::Pointer> batteries;
    std::unique_ptr<QVSBluetoothHIDeviceMonitor> monitor;
};

// A battery class that answers nothing itself.
class IncompleteBattery : public QVSBluetoothDeviceBattery
{
};

} // namespace

// ---- Batteries ------------------------------------------------------------------------------------

TEST_F(BluetoothHIDTest, OneBatteryPerSerialNumberTheDriverServiceWinning)
{
    // An event service and a driver share serial …01, yet only one battery results. It is the
    // driver's, reading 57 rather than 50.
    add(kEventService, device("AA:BB:CC:00:00:01", 50));
    const RegistryHandle driver = add(kDriver, device("AA:BB:CC:00:00:01", 57));
    // This driver and the three below each lack the level, the name or a text serial, and none of
    // them gives a battery.
    add(kDriver, device("AA:BB:CC:00:00:02", PlistValue()));                              // no level
    add(kDriver, {{"SerialNumber", "AA:BB:CC:00:00:03"}, {"BatteryPercent", 10}});         // no name
    // Serial numbers that are no text count as missing.
    add(kDriver, {{"Product", "X"}, {"SerialNumber", QByteArray("AA:BB:CC:00:00:04")}, {"BatteryPercent", 10}});
    add(kDriver, {{"Product", "Y"}, {"SerialNumber", 42}, {"BatteryPercent", 10}});

    const auto battery = onlyBattery();
    ASSERT_TRUE(battery) << batteries.size();
    EXPECT_EQ(battery->deviceEntry()->ioKitHandle(), driver);
    EXPECT_EQ(battery->deviceName(), QStringLiteral("Magic Mouse"));
    EXPECT_EQ(battery->serialNumber(), QStringLiteral("AA:BB:CC:00:00:01"));
    EXPECT_DOUBLE_EQ(battery->currentCapacityPercentage(), 0.57);
}

TEST_F(BluetoothHIDTest, ChargeIsTheLivePercentLimitedToAFraction)
{
    const RegistryHandle h = add(kDriver, device("AA:BB:CC:00:00:01"));
    const auto battery = onlyBattery();
    ASSERT_TRUE(battery);
    struct Case { PlistValue percent; double fraction; };
    // The percent is read again on every call and turned into a fraction limited to 0..1. So 120
    // gives 1.0 and -5 gives 0.0, and a string, a boolean or no value also gives 0.0.
    const Case cases[] = {{57, 0.57}, {120, 1.0}, {-5, 0.0}, {0, 0.0}, {100, 1.0}, {"80", 0.0}, {true, 0.0}, {PlistValue(), 0.0}};
    for (const Case &c : cases) {
        registry->setProperty(h, "BatteryPercent", c.percent);
        EXPECT_DOUBLE_EQ(battery->currentCapacityPercentage(), c.fraction) << c.percent.description().toStdString();
    }
    // Once the entry is gone, the battery still answers, reading 0.0.
    registry->removeEntry(h);
    EXPECT_DOUBLE_EQ(battery->currentCapacityPercentage(), 0.0) << "a device that left reads empty";
}

TEST_F(BluetoothHIDTest, LowFlagAndDescription)
{
    PlistValue::Dict withLow = device("AA:BB:CC:00:00:01");
    // Having the key at all, even set to false, is what lets the device indicate a low battery.
    withLow.insert("BatteryLow", false);
    const RegistryHandle h = add(kDriver, withLow);
    auto battery = onlyBattery();
    ASSERT_TRUE(battery);
    EXPECT_TRUE(battery->canIndicateBatteryLow());
    EXPECT_EQ(battery->description(),
              QStringLiteral("<QVSBluetoothHIDBattery>: 'Magic Mouse', serial 'AA:BB:CC:00:00:01', 57 % battery, low: NO\n"));
    registry->setProperty(h, "BatteryLow", true);
    EXPECT_TRUE(battery->isBatteryLow());
    EXPECT_TRUE(battery->description().endsWith(QStringLiteral("low: YES\n")));
    registry->setProperty(h, "BatteryLow", 1);
    EXPECT_FALSE(battery->isBatteryLow()) << "only a boolean counts";

    registry->removeEntry(h);
    // Without "BatteryLow" the device cannot tell; a name from the device stays plain text.
    add(kDriver, {{"Product", "%1 %n %@ %s <b>"}, {"SerialNumber", "%2"}, {"BatteryPercent", 49.5}});
    battery = onlyBattery();
    ASSERT_TRUE(battery);
    EXPECT_FALSE(battery->canIndicateBatteryLow());
    EXPECT_FALSE(battery->isBatteryLow());
    EXPECT_EQ(battery->description(),
              QStringLiteral("<QVSBluetoothHIDBattery>: '%1 %n %@ %s <b>', serial '%2', 49 % battery, low: unknown\n"));
}

TEST_F(BluetoothHIDTest, TheBaseClassLogsImplementationErrors)
{
    platform::LogCapture log;
    // This subclass overrides nothing. Each base method returns its default and logs one critical
    // line naming the override it lacks.
    IncompleteBattery battery;
    EXPECT_EQ(battery.currentCapacityPercentage(), 0.0);
    EXPECT_FALSE(battery.isBatteryLow());
    EXPECT_EQ(log.count(QStringLiteral("critical: ampervale.bluetooth: Implementation error: -currentCapacityPercentage must be overridden by subclass.")), 1);
    EXPECT_EQ(log.count(QStringLiteral("critical: ampervale.bluetooth: Implementation error: -isBatteryLow must be overridden by subclass.")), 1);
}

TEST_F(BluetoothHIDTest, ForceObserverUpdateAnnouncesBothValuesInOrder)
{
    add(kDriver, device("AA:BB:CC:00:00:01"));
    const auto battery = onlyBattery();
    ASSERT_TRUE(battery);
    QStringList announced;
    // Both signals feed one list, so the check covers their interleaving and not just their count.
    QObject::connect(battery.get(), &QVSBluetoothDeviceBattery::willChangeValueForKey, [&](const QString &k) { announced << "will " + k; });
    QObject::connect(battery.get(), &QVSBluetoothDeviceBattery::didChangeValueForKey, [&](const QString &k) { announced << "did " + k; });
    battery->forceObserverUpdate();
    EXPECT_EQ(announced, (QStringList{"will currentCapacityPercentage", "did currentCapacityPercentage", "will isBatteryLow",
                                      "did isBatteryLow"}));
}

// ---- The HID monitor ---------------------------------------------------------------------------------

TEST_F(BluetoothHIDTest, MonitorAnnouncesPresentDevicesDuringCreationAndLaterOnesAsTheyComeAndGo)
{
    add(kDriver, device("AA:BB:CC:00:00:01"));
    // A driver without a level still counts as a device for the monitor, though it gives no
    // battery.
    const RegistryHandle second = add(kDriver, device("AA:BB:CC:00:00:02", PlistValue()));   // no battery: still a device
    BluetoothNotificationRecorder posted;
    monitor = std::make_unique<QVSBluetoothHIDeviceMonitor>();
    EXPECT_EQ(posted.events(), (QStringList{"added AA:BB:CC:00:00:01 HID", "added AA:BB:CC:00:00:02 HID"}));

    posted.clear();
    // After creation, each change is announced as it happens and in order; an event service alone
    // also counts as a device.
    add(kDriver, device("AA:BB:CC:00:00:03"));
    add(kEventService, device("AA:BB:CC:00:00:04"));
    registry->removeEntry(second);
    EXPECT_EQ(posted.events(), (QStringList{"added AA:BB:CC:00:00:03 HID", "added AA:BB:CC:00:00:04 HID",
                                            "removed AA:BB:CC:00:00:02 HID"}));
    EXPECT_TRUE(posted.malformed().isEmpty());
    // Serials are followed in arrival order, and the removed …02 is dropped.
    EXPECT_EQ(monitor->followedSerialNumbers(),
              (QStringList{"AA:BB:CC:00:00:01", "AA:BB:CC:00:00:03", "AA:BB:CC:00:00:04"}));
}

TEST_F(BluetoothHIDTest, MonitorIgnoresServicesWithoutATextSerialNumberAndOtherClasses)
{
    // Here the monitor exists before the recorder, so only later arrivals and removals could be
    // recorded, and none should be.
    monitor = std::make_unique<QVSBluetoothHIDeviceMonitor>();
    BluetoothNotificationRecorder posted;
    // These entries are ignored both on arrival and on removal: an empty serial, a byte-array
    // serial, no serial at all, and a class that is neither service.
    const QList<RegistryHandle> ignored{
        add(kDriver, device(QString())),
        add(kDriver, {{"Product", "Y"}, {"SerialNumber", QByteArray("AA:BB")}, {"BatteryPercent", 10}}),
        add(kDriver, {{"Product", "Z"}}),
        add(QStringLiteral("AppleSmartBattery"), device("AA:BB:CC:00:00:09")),
    };
    for (RegistryHandle h : ignored)
        registry->removeEntry(h);
    EXPECT_TRUE(posted.events().isEmpty()) << posted.events().join(", ").toStdString();
}

TEST_F(BluetoothHIDTest, ADeviceWithTwoServicesIsOneDevice)
{
    // A serial stays followed while either of its services remains. Adding the driver after the
    // event service announces nothing new, and removing the event service while the driver stays
    // posts no removal.
    const RegistryHandle event = add(kEventService, device("AA:BB:CC:00:00:01"));
    BluetoothNotificationRecorder posted;
    monitor = std::make_unique<QVSBluetoothHIDeviceMonitor>();
    const RegistryHandle driver = add(kDriver, device("AA:BB:CC:00:00:01"));
    registry->removeEntry(event);
    EXPECT_EQ(posted.events(), QStringList{"added AA:BB:CC:00:00:01 HID"});
    registry->removeEntry(driver);
    EXPECT_EQ(posted.events(), (QStringList{"added AA:BB:CC:00:00:01 HID", "removed AA:BB:CC:00:00:01 HID"}));
}

TEST(BluetoothHIDDump, ARegistryDumpGivesItsDevicesAndBatteries)
{
    const platform::DumpFile dump = platform::DumpFile::load(QStringLiteral(AMPERVALE_FIXTURES "/bluetooth/hid-devices.plist"));
    // The dump must have a registry section; otherwise this test would check an empty registry.
    ASSERT_TRUE(dump.covers(QStringLiteral("IORegistry")));
    ScopedTestEnvironment testEnvironment;
    testEnvironment.replace(platform::createDumpRegistry(dump));
    {
        BluetoothNotificationRecorder posted;
        QVSBluetoothHIDeviceMonitor monitor;
        EXPECT_EQ(posted.events(), (QStringList{"added AA:BB:CC:00:00:01 HID", "added AA:BB:CC:00:00:02 HID"}));

        // An empty serial number is still text: listed, though never announced.
        QStringList listed;
        for (const auto &battery : QVSBluetoothHIDBattery::allBatteries())
            listed << battery->description();
        // Batteries are listed in the dump's order. The device with the empty serial gives a
        // battery but is not among the two announcements above.
        EXPECT_EQ(listed, (QStringList{
                              "<QVSBluetoothHIDBattery>: 'Nameless', serial '', 20 % battery, low: unknown\n",
                              "<QVSBluetoothHIDBattery>: 'Magic Keyboard', serial 'AA:BB:CC:00:00:01', 57 % battery, low: NO\n"}));
    }
}

TEST(BluetoothHIDSysfs, KernelBatteriesAreAnnouncedWhenTheirLevelAppearsAndWhenTheyGo)
{
    SysfsFixture tree(QStringLiteral("bluetooth"));
    ScopedTestEnvironment testEnvironment;
    platform::LiveRegistry *registry =
        &testEnvironment.replace(std::make_unique<platform::LiveRegistry>(platform::SysfsReader(tree.root()), false));
    // The supply source puts the tree's HID power supplies into the live registry. The tree is
    // changed first, and refresh() is called before the events are checked.
    platform::BluetoothHIDSupplySource source(*registry, registry->reader());
    {
        BluetoothNotificationRecorder posted;
        QVSBluetoothHIDeviceMonitor monitor;
        // Device …02 is not announced at first; it appears only after its CAPACITY attribute is
        // set below.
        EXPECT_EQ(posted.events(), (QStringList{"added AA:BB:CC:DD:EE:01 HID", "added AA:BB:CC:DD:EE:03 HID",
                                                "added AA:BB:CC:DD:EE:04 HID"}));
        posted.clear();

        // Setting …02's capacity and removing the hidpp_battery_0 supply come out on refresh() as
        // …03's removal, posted before …02's addition.
        tree.setAttribute(QStringLiteral("hid-aa:bb:cc:dd:ee:02-battery"), "CAPACITY", "35");
        tree.removeSupply(QStringLiteral("hidpp_battery_0"));
        source.refresh();
        EXPECT_EQ(posted.events(), (QStringList{"removed AA:BB:CC:DD:EE:03 HID", "added AA:BB:CC:DD:EE:02 HID"}));

        QStringList listed;
        for (const auto &battery : QVSBluetoothHIDBattery::allBatteries())
            listed << battery->description();
        EXPECT_EQ(listed, (QStringList{
                              "<QVSBluetoothHIDBattery>: 'Magic Mouse', serial 'AA:BB:CC:DD:EE:01', 57 % battery, low: unknown\n",
                              "<QVSBluetoothHIDBattery>: 'Compact Keyboard', serial 'AA:BB:CC:DD:EE:02', 35 % battery, low: unknown\n",
                              "<QVSBluetoothHIDBattery>: 'Trackball', serial 'AA:BB:CC:DD:EE:04', 66 % battery, low: unknown\n"}));
    }
}
