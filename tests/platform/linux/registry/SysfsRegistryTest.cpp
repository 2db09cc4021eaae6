/*
 * Drives LiveRegistry over sysfs fixture trees to check the battery entries it builds and the
 * notifications it sends. Each test runs under a scoped environment with a fake clock, which
 * decides when stored readings are read again. SysfsFixture trees are changed in place and
 * followed by handlePowerSupplyEvent calls, playing the part of udev. Recorder turns the
 * entryAdded, entryRemoved and propertiesChanged signals into readable text. Handles from lookups
 * that add references are released so totalReferenceCount can be checked for zero.
 */
#include "common/ScopedTestEnvironment.h"
#include "platform/linux/registry/LiveRegistry.h"

#include "platform/Clock.h"
#include "platform/core/Log.h"
#include "platform/linux/SysfsFixture.h"
#include "platform/fake/FakeClock.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// The scoped test environment: a fake clock for the test.
class SysfsRegistryTest : public ::testing::Test
{
protected:
    // Kept as a pointer so tests can move time past the registry's reuse window of a reading.
    void SetUp() override { m_clock = &testEnvironment.clock(); }

    ScopedTestEnvironment testEnvironment;

    static std::unique_ptr<LiveRegistry> open(const QString &root)
    {
        // A fresh registry per call, so no cached readings are carried from one tree to the next.
        return std::make_unique<LiveRegistry>(SysfsReader(root), false);
    }

    // The names of the AppleSmartBattery services, references given back.
    static std::string batteryNames(Registry &r)
    {
        QStringList names;
        // Each handle returned carries a reference, which is why every one is released below.
        const auto handles = r.matchingServices("AppleSmartBattery", false);
        EXPECT_TRUE(handles.has_value());
        // A failed match also gives an empty string, after the expectation above has flagged it.
        for (RegistryHandle h : handles.value_or(QList<RegistryHandle>())) {
            names << r.name(h);
            r.release(h);
        }
        return names.join(", ").toStdString();
    }

    FakeClock *m_clock = nullptr;
};

// Records the registry's notifications as "added BAT1, removed BAT0, changed BAT0".
struct Recorder
{
    // Names for BAT0 to BAT2 are taken up front so that a later removal, after which the entry
    // reads nothing, can still be labelled by name.
    explicit Recorder(LiveRegistry &r) : registry(r)
    {
        for (const char *n : {"BAT0", "BAT1", "BAT2"})
            names.insert(r.batteryEntry(n), n);
        // The name is read while the entry is new and still readable; the removal handler later
        // relies on it.
        QObject::connect(&r, &Registry::entryAdded, [this](RegistryHandle h) {
            names.insert(h, registry.name(h));
            events << "added " + label(h);
        });
        QObject::connect(&r, &Registry::entryRemoved, [this](RegistryHandle h) { events << "removed " + label(h); });
        QObject::connect(&r, &Registry::propertiesChanged, [this](RegistryHandle h) { events << "changed " + label(h); });
    }
    // A removed entry reads nothing any more, so its name is remembered.
    QString label(RegistryHandle h) const { return names.value(h, QString::number(h)); }
    // Events in the order the signals arrived, so a test checks both which notifications came and
    // their order.
    std::string joined() const { return events.join(", ").toStdString(); }
    void clear() { events.clear(); }

    LiveRegistry &registry;
    QHash<RegistryHandle, QString> names;
    QStringList events;
};

} // namespace

TEST_F(SysfsRegistryTest, ChargeStyleBatteryUnderTheMachineEntry)
{
    auto r = open(SysfsFixture::path("charge"));
    const RegistryHandle root = r->entryFromPath("IOService:/");
    ASSERT_NE(root, 0u);
    EXPECT_EQ(r->className(root), "IOPlatformExpertDevice");
    EXPECT_EQ(r->name(root), "ThinkPad X1 Carbon Gen 9");
    EXPECT_EQ(r->property(root, "model"), PlistValue("ThinkPad X1 Carbon Gen 9"));
    EXPECT_EQ(r->property(root, "manufacturer"), PlistValue("LENOVO"));
    EXPECT_EQ(r->property(root, "board-id"), PlistValue("20XWCTO1WW"));

    // One battery in the charge fixture, so exactly one handle is expected.
    const auto batteries = r->matchingServices("AppleSmartBattery", false);
    ASSERT_TRUE(batteries);
    ASSERT_EQ(batteries->size(), 1);
    const RegistryHandle b = batteries->first();
    EXPECT_EQ(r->name(b), "BAT0");
    EXPECT_TRUE(r->conformsTo(b, "IOService"));
    // parent() hands back a reference of its own, released below, apart from the one held by root.
    const RegistryHandle parent = r->parent(b, kIOServicePlane);
    EXPECT_EQ(parent, root);
    r->release(parent);

    // Voltage and Amperage come from microvolts and microamps divided by 1000; Power is their
    // product rounded, 11.734 V times 1.523 A being 17.8709 W, which gives 17871 mW.
    const PlistValue::Dict expected = {
        {"Voltage", 11734},
        {"Amperage", -1523},
        {"CurrentCapacity", 3421},
        {"MaxCapacity", 5131},
        {"AppleRawCurrentCapacity", 3421},
        {"AppleRawMaxCapacity", 5131},
        {"DesignCapacity", 5800},
        {"CycleCount", 187},
        {"Temperature", 3044},
        {"TimeRemaining", 135},
        {"ManufactureDate", 21102},
        {"ExternalConnected", false},      // the Mains supply is offline
        {"ExternalChargeCapable", false},
        {"Power", 17871},                  // 1.523 A x 11.734 V
        {"IsCharging", false},
        {"FullyCharged", false},
        {"BatteryInstalled", true},
        {"Manufacturer", "SMP"},
        {"DeviceName", "5B10W13930"},
        {"Serial", "1234"},
    };
    const auto props = r->properties(b);
    ASSERT_TRUE(props);
    // On a mismatch the whole dict is printed, so every differing key shows at once.
    EXPECT_EQ(*props, expected) << PlistValue(*props).description().toStdString();
    r->release(b);
    r->release(root);
    // Every reference taken above (root, the battery, its parent) has been given back.
    EXPECT_EQ(r->totalReferenceCount(), 0);
}

TEST_F(SysfsRegistryTest, EnergyStyleBatteryWithAdapterOnline)
{
    auto r = open(SysfsFixture::path("energy"));
    EXPECT_EQ(batteryNames(*r), "BAT1");
    // batteryEntry is never released here, yet the count stays zero, so it adds no reference.
    const RegistryHandle b = r->batteryEntry("BAT1");
    EXPECT_EQ(r->property(b, "Voltage"), PlistValue(16800));
    EXPECT_EQ(r->property(b, "Amperage"), PlistValue(1500));
    EXPECT_EQ(r->property(b, "CurrentCapacity"), PlistValue(1700));
    EXPECT_EQ(r->property(b, "MaxCapacity"), PlistValue(3400));
    EXPECT_EQ(r->property(b, "DesignCapacity"), PlistValue(3701));
    // No cycle count in this fixture: a missing number reads as -1, not as an absent key.
    EXPECT_EQ(r->property(b, "CycleCount"), PlistValue(-1));
    EXPECT_EQ(r->property(b, "TimeRemaining"), PlistValue(62));
    EXPECT_EQ(r->property(b, "ExternalConnected"), PlistValue(true));
    EXPECT_EQ(r->property(b, "IsCharging"), PlistValue(true));
    EXPECT_EQ(r->property(b, "AdapterDetails"),
              PlistValue(PlistValue::Dict{{"FamilyCode", PlistValue(qint64(-536723456))}, {"Name", PlistValue("ADP1")}}));
    // These keys vanish when unknown instead of reading -1, unlike the numeric battery values
    // above.
    for (const char *absent : {"Temperature", "ManufactureDate", "Serial"})
        EXPECT_TRUE(r->property(b, absent).isNull()) << absent;
    EXPECT_EQ(r->totalReferenceCount(), 0);
}

TEST_F(SysfsRegistryTest, SparseBatteryIsStillABatteryAndPeripheralsAreNot)
{
    auto sparse = open(SysfsFixture::path("sparse"));
    EXPECT_EQ(batteryNames(*sparse), "BAT0");
    const auto props = sparse->properties(sparse->batteryEntry("BAT0"));
    ASSERT_TRUE(props);
    for (const char *key : {"Voltage", "Amperage", "CurrentCapacity", "MaxCapacity", "CycleCount"})
        EXPECT_EQ(props->value(key), PlistValue(-1)) << key;
    // "Not charging" alone counts as connected, even with no adapter supply in the tree.
    EXPECT_EQ(props->value("ExternalConnected"), PlistValue(true));   // "Not charging", no adapter known
    EXPECT_EQ(props->value("BatteryInstalled"), PlistValue(true));

    auto hid = open(SysfsFixture::path("hid"));
    EXPECT_EQ(batteryNames(*hid), "");
    // With no DMI files the root entry takes the class name as its name.
    EXPECT_EQ(hid->name(hid->rootEntry(kIOServicePlane)), "IOPlatformExpertDevice");   // no DMI in the tree

    // A root that does not exist still answers the match successfully, with no batteries.
    auto none = open(SysfsFixture::path("does-not-exist"));
    EXPECT_EQ(batteryNames(*none), "");
}

TEST_F(SysfsRegistryTest, BadValuesAreLoggedOnceAndReadAsUnknown)
{
    // Captures the log from here on, so the counts below hold only for this registry.
    LogCapture log;
    auto r = open(SysfsFixture::path("bad"));
    const RegistryHandle b = r->batteryEntry("BAT0");
    ASSERT_NE(b, 0u);
    EXPECT_EQ(r->property(b, "Voltage"), PlistValue(-1));
    EXPECT_EQ(r->property(b, "Amperage"), PlistValue(-1));
    EXPECT_EQ(r->property(b, "CurrentCapacity"), PlistValue(-1));
    EXPECT_EQ(r->property(b, "MaxCapacity"), PlistValue(-1));
    // DesignCapacity still reads while the other charge values fail, so one bad attribute does not
    // void the rest.
    EXPECT_EQ(r->property(b, "DesignCapacity"), PlistValue(4000));
    EXPECT_EQ(r->property(b, "CycleCount"), PlistValue(-1));
    EXPECT_TRUE(r->property(b, "Temperature").isNull());
    EXPECT_TRUE(r->property(b, "DeviceName").isNull());
    for (const char *key : {"voltage_now", "current_now", "charge_full", "charge_now", "cycle_count", "temp"})
        EXPECT_EQ(log.count(QString::fromLatin1(key) + " "), 1) << key;
    EXPECT_EQ(log.count("not KEY=VALUE"), 1);
    EXPECT_EQ(log.count("control characters"), 1);

    // Read again later: the same bad values are not logged again.
    m_clock->advanceMs(5000);
    EXPECT_EQ(r->property(b, "Voltage"), PlistValue(-1));
    EXPECT_EQ(log.count("voltage_now "), 1);
}

TEST_F(SysfsRegistryTest, PropertiesAreReadAgainEachTickWithoutNotification)
{
    SysfsFixture tree("charge");
    auto r = open(tree.root());
    Recorder rec(*r);
    const RegistryHandle b = r->batteryEntry("BAT0");
    EXPECT_EQ(r->property(b, "Voltage"), PlistValue(11734));

    // One reading serves half a second: every read of one tick, none of the next (a second on).
    tree.setAttribute("BAT0", "VOLTAGE_NOW", "11000000");
    // 499 ms is still inside the stored reading, so the file's new value is not seen yet.
    m_clock->advanceMs(499);
    EXPECT_EQ(r->property(b, "Voltage"), PlistValue(11734));   // within the reading
    // At exactly 500 ms the reading is stale: 11000000 µV reads as 11000 mV.
    m_clock->advanceMs(1);
    EXPECT_EQ(r->property(b, "Voltage"), PlistValue(11000));
    EXPECT_EQ(r->properties(b)->value("Voltage"), PlistValue(11000));
    // Reads that find new values send no notification; only events do.
    EXPECT_EQ(rec.joined(), "");

    // An event after the read still announces the change the read already stored.
    r->handlePowerSupplyEvent("change", "BAT0");
    EXPECT_EQ(rec.joined(), "changed BAT0");
}

TEST_F(SysfsRegistryTest, UdevEventsBecomeNotifications)
{
    SysfsFixture tree("charge");
    auto r = open(tree.root());
    Recorder rec(*r);

    // A change that changes nothing announces nothing; unknown actions are ignored.
    r->handlePowerSupplyEvent("change", "BAT0");
    // An unknown action is dropped without reading the tree.
    r->handlePowerSupplyEvent("bind", "BAT0");
    EXPECT_EQ(rec.joined(), "");

    // The adapter is plugged in: the battery's ExternalConnected and AdapterDetails change.
    tree.setAttribute("AC", "ONLINE", "1");
    tree.setAttribute("BAT0", "STATUS", "Charging");
    // The event names the adapter, but the notification is for the battery whose properties depend
    // on it.
    r->handlePowerSupplyEvent("change", "AC");
    EXPECT_EQ(rec.joined(), "changed BAT0");
    const RegistryHandle bat0 = r->batteryEntry("BAT0");
    EXPECT_EQ(r->property(bat0, "ExternalConnected"), PlistValue(true));
    EXPECT_EQ(r->property(bat0, "IsCharging"), PlistValue(true));
    // The fixture's current_now is still negative; only STATUS changed, and the sign now follows
    // charging.
    EXPECT_EQ(r->property(bat0, "Amperage"), PlistValue(1523));
    EXPECT_EQ(r->property(bat0, "AdapterDetails").value("FamilyCode"), PlistValue(qint64(-536723456)));
    rec.clear();

    // A second battery arrives, then a peripheral's battery (which is no entry): the two packs
    // are one battery from now on, and the single pack's entry gives way to it.
    tree.copySupplyFrom("energy", "BAT1");
    r->handlePowerSupplyEvent("add", "BAT1");
    tree.copySupplyFrom("hid", "hid-11:22:33:44:55:66-battery");
    r->handlePowerSupplyEvent("add", "hid-11:22:33:44:55:66-battery");
    // Two add events give a single removal and a single addition; the peripheral's add gives
    // nothing at all.
    EXPECT_EQ(rec.joined(), "removed BAT0, added BAT0+BAT1");
    EXPECT_EQ(batteryNames(*r), "BAT0+BAT1");
    EXPECT_EQ(r->property(r->batteryEntry("BAT0+BAT1"), "ExternalConnected"), PlistValue(true));
    rec.clear();

    // The first battery leaves; a held handle stays valid and reads nothing.
    const auto held = r->matchingServices("AppleSmartBattery", false);
    ASSERT_TRUE(held);
    const RegistryHandle both = r->batteryEntry("BAT0+BAT1");
    tree.removeSupply("BAT0");
    r->handlePowerSupplyEvent("remove", "BAT0");
    EXPECT_EQ(rec.joined(), "removed BAT0+BAT1, added BAT1");
    EXPECT_EQ(batteryNames(*r), "BAT1");
    // A handle to a removed entry stays valid but reads null, and properties() gives nullopt
    // rather than an empty dict.
    EXPECT_TRUE(r->property(both, "Voltage").isNull());
    EXPECT_FALSE(r->properties(both));
    // Only the matchingServices references need giving back; batteryEntry added none.
    for (RegistryHandle h : *held)
        r->release(h);
    EXPECT_EQ(r->totalReferenceCount(), 0);

    // A remove event for a supply that is still there changes nothing.
    rec.clear();
    // The supply still exists in the tree, so the event is checked against the tree and ignored.
    r->handlePowerSupplyEvent("remove", "BAT1");
    EXPECT_EQ(rec.joined(), "");
}

TEST_F(SysfsRegistryTest, TwoPacksAreOneBatteryThatFollowsTheAdapter)
{
    SysfsFixture tree("energy");
    // Copying the charge fixture's BAT0 into the energy tree gives two packs before the registry
    // opens.
    tree.copySupplyFrom("charge", "BAT0");
    platform::LogCapture log;
    auto r = open(tree.root());
    EXPECT_EQ(batteryNames(*r), "BAT0+BAT1");
    EXPECT_TRUE(log.contains("are presented as one battery"));
    Recorder rec(*r);
    const RegistryHandle both = r->batteryEntry("BAT0+BAT1");
    // The Recorder only pre-seeds single pack names, so the combined name is added by hand.
    rec.names.insert(both, "BAT0+BAT1");
    tree.removeSupply("ADP1");
    // Removing the adapter changes the combined battery, which now has no AdapterDetails.
    r->handlePowerSupplyEvent("remove", "ADP1");
    EXPECT_EQ(rec.joined(), "changed BAT0+BAT1");
    EXPECT_TRUE(r->property(both, "AdapterDetails").isNull());
}
