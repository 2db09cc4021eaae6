/*
 * Checks that BluetoothHIDSupplySource publishes one service-plane entry per Bluetooth HID battery
 * in a sysfs fixture, and that refresh and the live registry keep those entries in step with
 * changed files. The fixture adds a root entry and records each added, removed and changed signal
 * as text: by serial number for added and changed entries, by handle for removed ones. A last test
 * checks parseHIDUevent on single uevent texts.
 */
#include "platform/linux/SysfsFixture.h"
#include "platform/linux/registry/BluetoothBatterySources.h"
#include "platform/linux/bluetooth/BluetoothHIDSupplySource.h"
#include "platform/linux/registry/LiveRegistry.h"

#include <gtest/gtest.h>

using platform::BluetoothHIDSupplySource;
using platform::PlistValue;
using platform::RegistryHandle;
using platform::SysfsReader;
using platform::TreeRegistry;

namespace {

class BluetoothHIDSupplySourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The root is added before the signals are connected, so events never records it.
        registry.addEntry(0, platform::kIOServicePlane, QStringLiteral("IOPlatformExpertDevice"), QStringLiteral("Machine"));
        QObject::connect(&registry, &platform::Registry::entryAdded, [this](RegistryHandle h) { events << "added " + serial(h); });
        // Removed entries are named by handle number, which a test compares with a handle it kept
        // from before the removal.
        QObject::connect(&registry, &platform::Registry::entryRemoved, [this](RegistryHandle h) { events << "removed " + QString::number(h); });
        QObject::connect(&registry, &platform::Registry::propertiesChanged, [this](RegistryHandle h) { events << "changed " + serial(h); });
    }

    // An entry without a string SerialNumber gives an empty string.
    QString serial(RegistryHandle h) { return registry.property(h, QStringLiteral("SerialNumber")).stringValue().value_or(QString()); }
    QStringList entryClasses()
    {
        QStringList classes;
        for (RegistryHandle h : registry.entriesInPlane(platform::kIOServicePlane))
            classes << registry.className(h);
        return classes;
    }

    // Members are built in declaration order, so the fixture is copied before the registry exists,
    // and each test gets a fresh copy.
    SysfsFixture tree{QStringLiteral("bluetooth")};
    TreeRegistry registry;
    QStringList events;
};

} // namespace

TEST_F(BluetoothHIDSupplySourceTest, BluetoothHIDBatteriesWithALevelBecomeOneEntryPerAddress)
{
    // The source scans the tree while it is constructed, so events already holds its additions
    // here.
    BluetoothHIDSupplySource source(registry, SysfsReader(tree.root()));

    // Not the keyboard (no level yet), not the USB receiver, not the tablet (no HID parent).
    EXPECT_EQ(events, (QStringList{"added AA:BB:CC:DD:EE:01", "added AA:BB:CC:DD:EE:03", "added AA:BB:CC:DD:EE:04"}));
    EXPECT_EQ(entryClasses().count(QStringLiteral("AppleDeviceManagementHIDEventService")), 3);

    const auto properties = [&](const QString &address) {
        return registry.properties(source.entryForAddress(address)).value_or(PlistValue::Dict());
    };
    EXPECT_EQ(properties(QStringLiteral("AA:BB:CC:DD:EE:01")),
              (PlistValue::Dict{{"Product", "Magic Mouse"}, {"SerialNumber", "AA:BB:CC:DD:EE:01"}, {"BatteryPercent", 57}}));
    EXPECT_EQ(properties(QStringLiteral("AA:BB:CC:DD:EE:03")),
              (PlistValue::Dict{{"Product", "MX Anywhere"},
                                {"SerialNumber", "AA:BB:CC:DD:EE:03"},
                                {"BatteryPercent", 10},
                                {"BatteryLow", true}}));
    // Two supplies of one device: the first by name counts.
    EXPECT_EQ(properties(QStringLiteral("AA:BB:CC:DD:EE:04")).value(QStringLiteral("BatteryPercent")), PlistValue(66));
}

TEST_F(BluetoothHIDSupplySourceTest, RefreshFollowsALateLevelChangesAndRemovals)
{
    BluetoothHIDSupplySource source(registry, SysfsReader(tree.root()));
    const RegistryHandle mouse = source.entryForAddress(QStringLiteral("AA:BB:CC:DD:EE:01"));
    events.clear();

    // EE:02 gets its capacity here, so the next refresh adds it.
    tree.setAttribute(QStringLiteral("hid-aa:bb:cc:dd:ee:02-battery"), "CAPACITY", "70");   // the first report
    tree.setAttribute(QStringLiteral("hidpp_battery_0"), "CAPACITY_LEVEL", "Normal");
    tree.removeSupply(QStringLiteral("hid-aa:bb:cc:dd:ee:01-battery"));
    source.refresh();

    // One refresh reports the removal first (by the handle kept earlier), then the new device,
    // then the changed one.
    EXPECT_EQ(events, (QStringList{"removed " + QString::number(mouse), "added AA:BB:CC:DD:EE:02", "changed AA:BB:CC:DD:EE:03"}));
    EXPECT_EQ(registry.property(source.entryForAddress(QStringLiteral("AA:BB:CC:DD:EE:03")), QStringLiteral("BatteryLow")),
              PlistValue(false));
    events.clear();
    // A second refresh with no file changed must emit nothing.
    source.refresh();
    EXPECT_TRUE(events.isEmpty()) << "nothing changed, nothing announced";
}

TEST_F(BluetoothHIDSupplySourceTest, TheLiveRegistryAppliesPowerSupplyEventsToTheHIDBatteries)
{
    platform::LiveRegistry live(SysfsReader(tree.root()), false);
    platform::attachBluetoothBatterySources(live);
    const auto hidEntries = [&] {
        int n = 0;
        for (RegistryHandle h : live.entriesInPlane(platform::kIOServicePlane))
            n += live.className(h) == u"AppleDeviceManagementHIDEventService";
        return n;
    };
    EXPECT_EQ(hidEntries(), 3);
    tree.setAttribute(QStringLiteral("hid-aa:bb:cc:dd:ee:02-battery"), "CAPACITY", "70");
    // The "change" event for that supply's name makes the live registry rescan, so the count goes
    // from 3 to 4 once the capacity is set.
    live.handlePowerSupplyEvent(QStringLiteral("change"), QStringLiteral("hid-aa:bb:cc:dd:ee:02-battery"));
    EXPECT_EQ(hidEntries(), 4);
}

TEST(BluetoothHIDSupplySource, ReadsTheBusAndUniqueIdOfAHIDUevent)
{
    // bus holds the expected bus, or nullopt where no device may be parsed; uniq holds the
    // expected unique id.
    struct Case { QByteArray text; std::optional<quint32> bus; QString uniq; };
    // The cases accept \r\n line endings and an empty HID_UNIQ. They give no device for a missing
    // HID_ID, an HID_ID with one field, a non-numeric field, and empty text.
    const Case cases[] = {
        {"DRIVER=hid-generic\nHID_ID=0005:0000046D:0000B01A\nHID_UNIQ=aa:bb:cc:dd:ee:ff\n", 5, "aa:bb:cc:dd:ee:ff"},
        {"HID_ID=0003:0000046D:0000C52B\r\nHID_UNIQ=\r\n", 3, ""},
        {"HID_UNIQ=aa:bb:cc:dd:ee:ff\n", std::nullopt, ""},
        {"HID_ID=0005\nHID_UNIQ=aa:bb:cc:dd:ee:ff\n", std::nullopt, ""},
        {"HID_ID=zz:1:2\n", std::nullopt, ""},
        {"", std::nullopt, ""},
    };
    for (const Case &c : cases) {
        const auto device = BluetoothHIDSupplySource::parseHIDUevent(c.text);
        // Checking presence first keeps the later dereference of c.bus valid.
        ASSERT_EQ(device.has_value(), c.bus.has_value()) << c.text.constData();
        if (device) {
            EXPECT_EQ(device->bus, *c.bus) << c.text.constData();
            EXPECT_EQ(device->uniqueId, c.uniq) << c.text.constData();
        }
    }
}
