// End-to-end tests of the live Linux backend under umockdev: the real /sys paths (redirected by
// umockdev's preload library to a testbed) and the real libudev. Run by CTest as
//   umockdev-run -d tests/fixtures/umockdev/<notebook>.umockdev -- e2e_umockdev_live --gtest_filter=...
// Outside umockdev every test skips.

#include "common/WaitUntil.h"
#include "platform/linux/registry/LiveRegistry.h"
#include "platform/linux/power/LivePowerSources.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#ifdef AMPERVALE_HAVE_UMOCKDEV
// GLib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <umockdev.h>
#pragma pop_macro("signals")
#endif

using namespace platform;

namespace {

// umockdev-run sets UMOCKDEV_DIR for the program it runs.
bool underUmockdev()
{
    return qEnvironmentVariableIsSet("UMOCKDEV_DIR");
}

// The do/while(0) wrapper makes the macro a single statement. Since it expands inside the test
// body, GTEST_SKIP returns from the test itself.
#define SKIP_OUTSIDE_UMOCKDEV()                                                                    \
    do {                                                                                           \
        if (!underUmockdev())                                                                      \
            GTEST_SKIP() << "not running under umockdev-run";                                      \
    } while (0)

// Joins the names of the AppleSmartBattery entries with ", " and releases each handle. A failed
// lookup gives an empty string, so an expectation such as "BAT0" fails with a readable message.
std::string batteryNames(Registry &r)
{
    QStringList names;
    const auto handles = r.matchingServices("AppleSmartBattery", false);
    for (RegistryHandle h : handles.value_or(QList<RegistryHandle>())) {
        names << r.name(h);
        r.release(h);
    }
    return names.join(", ").toStdString();
}

// Takes the properties of the first matching entry only, yet releases every matching handle, so
// reference counts return to zero. An empty dictionary means no match or unreadable properties.
PlistValue::Dict batteryProperties(Registry &r, const QString &name)
{
    PlistValue::Dict result;
    const auto handles = r.matchingServices(name, true);
    for (RegistryHandle h : handles.value_or(QList<RegistryHandle>())) {
        if (result.isEmpty())
            result = r.properties(h).value_or(PlistValue::Dict());
        r.release(h);
    }
    return result;
}

} // namespace

TEST(UmockdevCharging, NotebookOnAdapterReadThroughTheLiveBackend)
{
    SKIP_OUTSIDE_UMOCKDEV();
    // One readings object is shared by the registry and by LivePowerSources further down, so both
    // read the same sysfs data.
    const auto readings = std::make_shared<PowerSupplyReadings>(SysfsReader());
    std::unique_ptr<Registry> r = createLiveRegistry(readings);
    // The cast checks that createLiveRegistry built the udev-backed registry, and only that
    // registry reports monitoring.
    auto *live = dynamic_cast<LiveRegistry *>(r.get());
    ASSERT_NE(live, nullptr);
    EXPECT_TRUE(live->isMonitoring());

    const RegistryHandle root = r->entryFromPath("IOService:/");
    EXPECT_EQ(r->className(root), "IOPlatformExpertDevice");
    EXPECT_EQ(r->property(root, "model"), PlistValue("ThinkPad X1 Carbon Gen 9"));
    EXPECT_EQ(r->property(root, "manufacturer"), PlistValue("LENOVO"));
    r->release(root);

    // The mouse's battery (scope Device) is not the system's.
    EXPECT_EQ(batteryNames(*r), "BAT0");
    const PlistValue::Dict p = batteryProperties(*r, "BAT0");
    EXPECT_EQ(p.value("Voltage"), PlistValue(16902));
    EXPECT_EQ(p.value("Amperage"), PlistValue(1827));
    EXPECT_EQ(p.value("CurrentCapacity"), PlistValue(2075));
    EXPECT_EQ(p.value("MaxCapacity"), PlistValue(3560));
    EXPECT_EQ(p.value("DesignCapacity"), PlistValue(3692));
    EXPECT_EQ(p.value("AppleRawMaxCapacity"), PlistValue(3560));
    EXPECT_EQ(p.value("CycleCount"), PlistValue(42));
    EXPECT_EQ(p.value("TimeRemaining"), PlistValue(45));
    EXPECT_EQ(p.value("ExternalConnected"), PlistValue(true));
    EXPECT_EQ(p.value("IsCharging"), PlistValue(true));
    EXPECT_EQ(p.value("BatteryInstalled"), PlistValue(true));
    EXPECT_EQ(p.value("Serial"), PlistValue("413"));
    EXPECT_EQ(p.value("AdapterDetails"),
              PlistValue(PlistValue::Dict{{"FamilyCode", PlistValue(qint64(-536723456))}, {"Name", PlistValue("AC")}}));
    EXPECT_TRUE(p.value("Temperature").isNull());
    // Every handle taken above has been released by now. A missing release in batteryNames,
    // batteryProperties or for root would show here.
    EXPECT_EQ(r->totalReferenceCount(), 0);

    LivePowerSources sources(readings);
    const auto list = sources.descriptions();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1);
    EXPECT_EQ(list->first().value("Transport Type"), PlistValue("Internal"));
    EXPECT_EQ(list->first().value("Power Source State"), PlistValue("AC Power"));
    // The percentage comes from CurrentCapacity over MaxCapacity: 2075 / 3560 = 0.583, so 58.
    EXPECT_EQ(list->first().value("Current Capacity"), PlistValue(58));
    EXPECT_EQ(list->first().value("Time to Full Charge"), PlistValue(45));
    EXPECT_EQ(sources.batteryWarningLevel(), 1);
    EXPECT_EQ(sources.externalPowerAdapterDetails(),
              (PlistValue::Dict{{"FamilyCode", PlistValue(qint64(-536723456))}, {"Name", PlistValue("AC")}}));
}

TEST(UmockdevDischarging, NotebookOnBatteryReadThroughTheLiveBackend)
{
    SKIP_OUTSIDE_UMOCKDEV();
    const auto readings = std::make_shared<PowerSupplyReadings>(SysfsReader());
    std::unique_ptr<Registry> r = createLiveRegistry(readings);
    EXPECT_EQ(batteryNames(*r), "BAT0");
    const PlistValue::Dict p = batteryProperties(*r, "BAT0");
    EXPECT_EQ(p.value("Voltage"), PlistValue(11520));
    // The amperage is negative while the battery discharges. After the adapter event in the events
    // test, the same pack reads +1250.
    EXPECT_EQ(p.value("Amperage"), PlistValue(-1250));
    EXPECT_EQ(p.value("CurrentCapacity"), PlistValue(990));
    EXPECT_EQ(p.value("MaxCapacity"), PlistValue(3960));
    EXPECT_EQ(p.value("DesignCapacity"), PlistValue(4400));
    EXPECT_EQ(p.value("CycleCount"), PlistValue(311));
    EXPECT_EQ(p.value("Temperature"), PlistValue(3037));
    EXPECT_EQ(p.value("TimeRemaining"), PlistValue(48));
    EXPECT_EQ(p.value("ManufactureDate"), PlistValue(20322));
    EXPECT_EQ(p.value("ExternalConnected"), PlistValue(false));
    EXPECT_EQ(p.value("IsCharging"), PlistValue(false));
    EXPECT_EQ(p.value("Manufacturer"), PlistValue("SANYO"));
    EXPECT_EQ(p.value("DeviceName"), PlistValue("bq20z451"));
    // No adapter is online in this fixture, so the battery carries no adapter details and
    // externalPowerAdapterDetails below is empty.
    EXPECT_FALSE(p.contains("AdapterDetails"));
    // Without DMI facts the machine entry still exists.
    const RegistryHandle root = r->entryFromPath("IOService:/");
    EXPECT_EQ(r->name(root), "IOPlatformExpertDevice");
    r->release(root);

    LivePowerSources sources(readings);
    const auto list = sources.descriptions();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1);
    EXPECT_EQ(list->first().value("Power Source State"), PlistValue("Battery Power"));
    EXPECT_EQ(list->first().value("Time to Empty"), PlistValue(48));
    EXPECT_EQ(list->first().value("BatteryHealth"), PlistValue("Good"));
    EXPECT_EQ(sources.batteryWarningLevel(), 2);   // capacity level Low, on battery
    EXPECT_FALSE(sources.externalPowerAdapterDetails());
}

#ifdef AMPERVALE_HAVE_UMOCKDEV
namespace {

// The sysfs paths of the fixture's battery and adapter, as the testbed addresses them.
constexpr const char *kBat0 = "/sys/devices/LNXSYSTM:00/LNXSYBUS:00/PNP0C0A:00/power_supply/BAT0";
constexpr const char *kAc = "/sys/devices/LNXSYSTM:00/LNXSYBUS:00/PNP0A08:00/device:1f/PNP0C09:00/ACPI0003:00/power_supply/AC";

} // namespace
#endif

// Events need a testbed this process controls: it replaces the device file's testbed (so this test
// runs in its own umockdev-run invocation) and starts from the discharging notebook.
TEST(UmockdevEvents, AddChangeAndRemoveArriveThroughUdev)
{
    SKIP_OUTSIDE_UMOCKDEV();
#ifndef AMPERVALE_HAVE_UMOCKDEV
    GTEST_SKIP() << "built without libumockdev";
#else
    // The testbed is created in this process and loaded with the discharging fixture. The error
    // text is streamed only when add_from_file filled it in.
    UMockdevTestbed *tb = umockdev_testbed_new();
    GError *error = nullptr;
    ASSERT_TRUE(umockdev_testbed_add_from_file(tb, AMPERVALE_FIXTURES "/umockdev/discharging.umockdev", &error))
        << (error ? error->message : "");

    LiveRegistry r;
    ASSERT_TRUE(r.isMonitoring());
    QStringList events;
    // BAT0's handle is named before any event, so its later removal can still be printed.
    QHash<RegistryHandle, QString> names{{r.batteryEntry("BAT0"), "BAT0"}};   // removed entries read nothing
    QObject::connect(&r, &Registry::entryAdded, [&](RegistryHandle h) {
        names.insert(h, r.name(h));
        events << "added " + names.value(h);
    });
    QObject::connect(&r, &Registry::entryRemoved, [&](RegistryHandle h) { events << "removed " + names.value(h); });
    QObject::connect(&r, &Registry::propertiesChanged, [&](RegistryHandle h) { events << "changed " + names.value(h); });
    auto joined = [&] { return events.join(", ").toStdString(); };

    // The adapter is plugged in.
    umockdev_testbed_set_attribute(tb, kAc, "online", "1");
    umockdev_testbed_set_property(tb, kAc, "POWER_SUPPLY_ONLINE", "1");
    umockdev_testbed_set_attribute(tb, kBat0, "status", "Charging");
    umockdev_testbed_set_property(tb, kBat0, "POWER_SUPPLY_STATUS", "Charging");
    umockdev_testbed_uevent(tb, kAc, "change");
    ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }));
    EXPECT_EQ(joined(), "changed BAT0");
    EXPECT_EQ(r.property(r.batteryEntry("BAT0"), "ExternalConnected"), PlistValue(true));
    EXPECT_EQ(r.property(r.batteryEntry("BAT0"), "Amperage"), PlistValue(1250));
    events.clear();

    // A second pack arrives and leaves: while both are there they are one battery.
    gchar *bat1 = umockdev_testbed_add_device(tb, "power_supply", "BAT1", nullptr, "type", "Battery", nullptr,
                                              "POWER_SUPPLY_TYPE", "Battery", "POWER_SUPPLY_STATUS", "Full",
                                              "POWER_SUPPLY_CHARGE_FULL", "2000000", "POWER_SUPPLY_CHARGE_NOW",
                                              "2000000", nullptr);
    // Adding BAT1 replaces the BAT0 entry with a combined BAT0+BAT1 entry. BAT1's CHARGE_FULL is
    // 2000000 µAh, which is 2000 mAh, so MaxCapacity is 3960 + 2000.
    ASSERT_TRUE(waitUntil([&] { return events.size() >= 2; }));
    EXPECT_EQ(joined(), "removed BAT0, added BAT0+BAT1");
    EXPECT_EQ(r.property(r.batteryEntry("BAT0+BAT1"), "MaxCapacity"), PlistValue(3960 + 2000));
    events.clear();

    // The remove uevent is sent while the device still exists in the testbed, and only then is the
    // device removed.
    umockdev_testbed_uevent(tb, bat1, "remove");
    umockdev_testbed_remove_device(tb, bat1);
    ASSERT_TRUE(waitUntil([&] { return events.size() >= 2; }));
    EXPECT_EQ(joined(), "removed BAT0+BAT1, added BAT0");
    // Once the pack is gone, no entry has the combined name, so batteryEntry gives 0.
    EXPECT_EQ(r.batteryEntry("BAT0+BAT1"), 0u);
    // bat1 is the sysfs path string returned by add_device, freed with g_free. The testbed is
    // released last.
    g_free(bat1);
    g_object_unref(tb);
#endif
}
