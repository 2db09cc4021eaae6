#include "platform/linux/power/PowerSupplyMapping.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

using platform::PlistValue;
using platform::PowerSupply;
using platform::PowerSupplyMapping;
using platform::Uevent;

namespace {

PowerSupply supply(const QString &name, const QByteArray &uevent)
{
    return PowerSupply(name, Uevent::parse(uevent));
}

PowerSupply battery(const QByteArray &lines)
{
    return supply("BAT0", "POWER_SUPPLY_TYPE=Battery\n" + lines);
}

PowerSupply mains(bool online)
{
    return supply("AC", QByteArray("POWER_SUPPLY_TYPE=Mains\nPOWER_SUPPLY_ONLINE=") + (online ? "1" : "0"));
}

// A USB-C port as UCSI drivers list it, offline also while it charges the machine.
PowerSupply ucsiPort(int port, bool online = false)
{
    return supply(QStringLiteral("ucsi-source-psy-USBC000:00%1").arg(port),
                  QByteArray("POWER_SUPPLY_TYPE=USB\nPOWER_SUPPLY_USB_TYPE=C [PD] PD_PPS\nPOWER_SUPPLY_ONLINE=")
                      + (online ? "1" : "0"));
}

PlistValue::Dict props(const QByteArray &lines, QList<PowerSupply> others = {})
{
    const PowerSupply b = battery(lines);
    others.prepend(b);
    return PowerSupplyMapping::batteryProperties(b, others);
}

} // namespace

TEST(PowerSupplyMapping, IntegerKeysInRegistryUnits)
{
    struct Case { const char *uevent; const char *key; qint64 expected; };
    const Case cases[] = {
        {"POWER_SUPPLY_VOLTAGE_NOW=11734600\nPOWER_SUPPLY_VOLTAGE_AVG=12000000", "Voltage", 11735},
        {"POWER_SUPPLY_VOLTAGE_AVG=12000000", "Voltage", 12000},
        // Amperage: sign by status; firmwares report unsigned values
        {"POWER_SUPPLY_STATUS=Discharging\nPOWER_SUPPLY_CURRENT_NOW=1523000", "Amperage", -1523},
        {"POWER_SUPPLY_STATUS=Discharging\nPOWER_SUPPLY_CURRENT_NOW=-1523000", "Amperage", -1523},
        {"POWER_SUPPLY_STATUS=Charging\nPOWER_SUPPLY_CURRENT_NOW=-2000000", "Amperage", 2000},
        {"POWER_SUPPLY_STATUS=Full\nPOWER_SUPPLY_CURRENT_NOW=-12000", "Amperage", -12},
        {"POWER_SUPPLY_STATUS=Discharging\nPOWER_SUPPLY_CURRENT_AVG=800000", "Amperage", -800},
        {"POWER_SUPPLY_STATUS=Charging\nPOWER_SUPPLY_POWER_NOW=25200000\nPOWER_SUPPLY_VOLTAGE_NOW=16800000",
         "Amperage", 1500},
        {"POWER_SUPPLY_STATUS=Discharging\nPOWER_SUPPLY_POWER_NOW=25200000", "Amperage", -1},   // no voltage
        // charge-style capacities
        {"POWER_SUPPLY_CHARGE_NOW=3420500", "CurrentCapacity", 3421},
        {"POWER_SUPPLY_CHARGE_NOW=3420500", "AppleRawCurrentCapacity", 3421},
        {"POWER_SUPPLY_CHARGE_FULL=5131000", "MaxCapacity", 5131},
        {"POWER_SUPPLY_CHARGE_FULL=5131000", "AppleRawMaxCapacity", 5131},
        {"POWER_SUPPLY_CHARGE_FULL_DESIGN=5800000", "DesignCapacity", 5800},
        // energy-style capacities at voltage_min_design, else voltage_now
        {"POWER_SUPPLY_ENERGY_NOW=26180000\nPOWER_SUPPLY_VOLTAGE_MIN_DESIGN=15400000\nPOWER_SUPPLY_VOLTAGE_NOW=16800000",
         "CurrentCapacity", 1700},
        {"POWER_SUPPLY_ENERGY_FULL=52360000\nPOWER_SUPPLY_VOLTAGE_MIN_DESIGN=15400000", "MaxCapacity", 3400},
        {"POWER_SUPPLY_ENERGY_FULL_DESIGN=57000000\nPOWER_SUPPLY_VOLTAGE_MIN_DESIGN=15400000", "DesignCapacity", 3701},
        {"POWER_SUPPLY_ENERGY_FULL=50400000\nPOWER_SUPPLY_VOLTAGE_NOW=16800000", "MaxCapacity", 3000},
        {"POWER_SUPPLY_ENERGY_FULL=50400000", "MaxCapacity", -1},               // no voltage to convert at
        {"POWER_SUPPLY_CHARGE_FULL=4000000\nPOWER_SUPPLY_ENERGY_FULL=50400000\nPOWER_SUPPLY_VOLTAGE_NOW=16800000",
         "MaxCapacity", 4000},                                                   // charge wins
        {"POWER_SUPPLY_CYCLE_COUNT=187", "CycleCount", 187},
        {"POWER_SUPPLY_CYCLE_COUNT=0", "CycleCount", -1},                      // ACPI's "not known"
        {"POWER_SUPPLY_CYCLE_COUNT=65535", "CycleCount", -1},                  // an unset fuel gauge counter
        {"POWER_SUPPLY_CYCLE_COUNT=65534", "CycleCount", 65534},
        {"POWER_SUPPLY_CYCLE_COUNT=-3", "CycleCount", -1},
        // a battery that reports only a percentage: that share of the full charge, else unknown
        {"POWER_SUPPLY_CAPACITY=40\nPOWER_SUPPLY_CHARGE_FULL=5000000", "CurrentCapacity", 2000},
        {"POWER_SUPPLY_CAPACITY=40\nPOWER_SUPPLY_ENERGY_FULL=50400000\nPOWER_SUPPLY_VOLTAGE_NOW=16800000",
         "CurrentCapacity", 1200},
        {"POWER_SUPPLY_CAPACITY=40", "CurrentCapacity", -1},
        {"POWER_SUPPLY_CAPACITY=40", "MaxCapacity", -1},
        {"POWER_SUPPLY_CAPACITY=140\nPOWER_SUPPLY_CHARGE_FULL=5000000", "CurrentCapacity", -1},
        {"POWER_SUPPLY_TEMP=312", "Temperature", 3044},
        {"POWER_SUPPLY_TEMP=-50", "Temperature", 2682},
        // 2021-03-14: 14 | 3 << 5 | 41 << 9
        {"POWER_SUPPLY_MANUFACTURE_YEAR=2021\nPOWER_SUPPLY_MANUFACTURE_MONTH=3\nPOWER_SUPPLY_MANUFACTURE_DAY=14",
         "ManufactureDate", 21102},
        {"POWER_SUPPLY_MANUFACTURE_YEAR=2017\nPOWER_SUPPLY_MANUFACTURE_MONTH=1\nPOWER_SUPPLY_MANUFACTURE_DAY=15",
         "ManufactureDate", 0x4A2F},
        // TimeRemaining: the kernel's estimate, else charge / current, else energy / power
        {"POWER_SUPPLY_STATUS=Discharging\nPOWER_SUPPLY_TIME_TO_EMPTY_NOW=7290", "TimeRemaining", 122},
        {"POWER_SUPPLY_STATUS=Charging\nPOWER_SUPPLY_TIME_TO_FULL_NOW=5400\nPOWER_SUPPLY_TIME_TO_EMPTY_NOW=60",
         "TimeRemaining", 90},
        {"POWER_SUPPLY_STATUS=Discharging\nPOWER_SUPPLY_CHARGE_NOW=3420500\nPOWER_SUPPLY_CURRENT_NOW=1523000",
         "TimeRemaining", 135},
        {"POWER_SUPPLY_STATUS=Charging\nPOWER_SUPPLY_ENERGY_NOW=26180000\nPOWER_SUPPLY_ENERGY_FULL=52360000\n"
         "POWER_SUPPLY_POWER_NOW=25200000", "TimeRemaining", 62},
        {"POWER_SUPPLY_STATUS=Discharging\nPOWER_SUPPLY_ENERGY_NOW=25200000\nPOWER_SUPPLY_CURRENT_NOW=1000000\n"
         "POWER_SUPPLY_VOLTAGE_NOW=12600000", "TimeRemaining", 120},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.uevent);
        const PlistValue v = props(c.uevent).value(QString::fromLatin1(c.key));
        ASSERT_TRUE(v.isInteger()) << v.description().toStdString();
        EXPECT_EQ(v.integer(), c.expected);
    }
}

TEST(PowerSupplyMapping, KeysWithoutTheirSourceAreAbsent)
{
    struct Case { const char *uevent; const char *key; };
    const Case cases[] = {
        {"", "DesignCapacity"},
        {"", "Temperature"},
        {"", "ManufactureDate"},
        {"POWER_SUPPLY_MANUFACTURE_YEAR=2021\nPOWER_SUPPLY_MANUFACTURE_MONTH=3", "ManufactureDate"},
        {"POWER_SUPPLY_MANUFACTURE_YEAR=1975\nPOWER_SUPPLY_MANUFACTURE_MONTH=3\nPOWER_SUPPLY_MANUFACTURE_DAY=1",
         "ManufactureDate"},   // before the packed form's first year
        {"POWER_SUPPLY_STATUS=Full\nPOWER_SUPPLY_TIME_TO_EMPTY_NOW=600", "TimeRemaining"},
        {"POWER_SUPPLY_STATUS=Discharging\nPOWER_SUPPLY_CHARGE_NOW=3000000", "TimeRemaining"},   // no rate
        {"POWER_SUPPLY_STATUS=Discharging\nPOWER_SUPPLY_CHARGE_NOW=3000000\nPOWER_SUPPLY_CURRENT_NOW=0",
         "TimeRemaining"},
        {"POWER_SUPPLY_STATUS=Discharging\nPOWER_SUPPLY_CHARGE_NOW=3000000\nPOWER_SUPPLY_CURRENT_NOW=1",
         "TimeRemaining"},     // beyond a week: a rate of noise
        {"POWER_SUPPLY_STATUS=Charging\nPOWER_SUPPLY_CHARGE_NOW=3000000\nPOWER_SUPPLY_CHARGE_FULL=2000000\n"
         "POWER_SUPPLY_CURRENT_NOW=1000000", "TimeRemaining"},   // fuller than full
        {"POWER_SUPPLY_MANUFACTURER=", "Manufacturer"},
        {"", "DeviceName"},
        {"POWER_SUPPLY_SERIAL_NUMBER=   ", "Serial"},
        {"", "AdapterDetails"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " from " + c.uevent);
        EXPECT_FALSE(props(c.uevent).contains(QString::fromLatin1(c.key)));
    }
}

TEST(PowerSupplyMapping, SparseBatteryStillHasTheEightRequiredKeys)
{
    const PlistValue::Dict d = props("");
    for (const char *key : {"Voltage", "Amperage", "CurrentCapacity", "MaxCapacity", "CycleCount"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(d.value(QString::fromLatin1(key)), PlistValue(-1));
    }
    EXPECT_EQ(d.value("ExternalConnected"), PlistValue(false));
    EXPECT_EQ(d.value("IsCharging"), PlistValue(false));
    EXPECT_EQ(d.value("BatteryInstalled"), PlistValue(true));   // the kernel did not say otherwise
    EXPECT_EQ(d.value("AppleRawCurrentCapacity"), PlistValue(-1));
}

TEST(PowerSupplyMapping, BooleansAndTexts)
{
    PlistValue::Dict d = props("POWER_SUPPLY_STATUS=Charging\nPOWER_SUPPLY_PRESENT=1\n"
                               "POWER_SUPPLY_MANUFACTURER=SMP\nPOWER_SUPPLY_MODEL_NAME=5B10W13930\n"
                               "POWER_SUPPLY_SERIAL_NUMBER=  1234 \n");
    EXPECT_EQ(d.value("IsCharging"), PlistValue(true));
    EXPECT_EQ(d.value("FullyCharged"), PlistValue(false));
    EXPECT_EQ(d.value("BatteryInstalled"), PlistValue(true));
    EXPECT_EQ(d.value("Manufacturer"), PlistValue("SMP"));
    EXPECT_EQ(d.value("DeviceName"), PlistValue("5B10W13930"));
    EXPECT_EQ(d.value("Serial"), PlistValue("1234"));

    d = props("POWER_SUPPLY_STATUS=Full\nPOWER_SUPPLY_PRESENT=0\n");
    EXPECT_EQ(d.value("IsCharging"), PlistValue(false));
    EXPECT_EQ(d.value("FullyCharged"), PlistValue(true));
    EXPECT_EQ(d.value("BatteryInstalled"), PlistValue(false));
}

TEST(PowerSupplyMapping, ExternalConnectedFromAdaptersElseFromStatus)
{
    // connected: "ExternalConnected"; powered: "ExternalChargeCapable" (the adapter runs the machine).
    struct Case { const char *status; QList<PowerSupply> others; bool connected; bool powered; };
    const PowerSupply usbOnline = supply("usb", "POWER_SUPPLY_TYPE=USB\nPOWER_SUPPLY_ONLINE=1");
    const PowerSupply deviceUsb = supply("dev", "POWER_SUPPLY_TYPE=USB\nPOWER_SUPPLY_SCOPE=Device\nPOWER_SUPPLY_ONLINE=1");
    const Case cases[] = {
        {"Unknown", {mains(true)}, true, true},
        {"Charging", {mains(false)}, false, false},     // an adapter exists and is offline: it decides
        {"Not charging", {mains(false), usbOnline}, true, true},
        {"Discharging", {mains(false), usbOnline}, true, false},   // a charger weaker than the draw
        {"Discharging", {mains(true)}, true, false},
        {"Charging", {}, true, true},
        {"Full", {}, true, true},
        {"Not charging", {}, true, true},
        {"Discharging", {}, false, false},
        {"Unknown", {}, false, false},
        {"Full", {deviceUsb}, true, true},              // a peripheral's supply is no adapter
        // USB ports listed offline show nothing (UCSI lists them so while they charge): the status
        // decides as with no supply listed; an AC adapter listed offline shows the power gone.
        {"Charging", {ucsiPort(1), ucsiPort(2)}, true, true},
        {"Not charging", {ucsiPort(1)}, true, true},
        {"Discharging", {ucsiPort(1), ucsiPort(2)}, false, false},
        {"Unknown", {ucsiPort(1)}, false, false},
        {"Charging", {mains(false), ucsiPort(1), ucsiPort(2)}, false, false},
        {"Charging", {mains(false), ucsiPort(1, true)}, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        const PlistValue::Dict d = props(QByteArray("POWER_SUPPLY_STATUS=") + c.status, c.others);
        EXPECT_EQ(d.value("ExternalConnected"), PlistValue(c.connected));
        EXPECT_EQ(d.value("ExternalChargeCapable"), PlistValue(c.powered));
    }
}

TEST(PowerSupplyMapping, PowerWithoutAVoltage)
{
    // voltage_now 0 is a driver's "not known": no voltage, no current from the power, but the power.
    const PlistValue::Dict d = props("POWER_SUPPLY_STATUS=Discharging\nPOWER_SUPPLY_VOLTAGE_NOW=0\n"
                                     "POWER_SUPPLY_POWER_NOW=9120000\nPOWER_SUPPLY_ENERGY_NOW=30400000\n");
    EXPECT_EQ(d.value("Voltage"), PlistValue(-1));
    EXPECT_EQ(d.value("Amperage"), PlistValue(-1));
    EXPECT_EQ(d.value("Power"), PlistValue(9120));
    EXPECT_EQ(d.value("TimeRemaining"), PlistValue(200));   // 30.4 Wh / 9.12 W
    // A voltage_avg stands in for the missing voltage_now.
    const PlistValue::Dict avg = props("POWER_SUPPLY_STATUS=Discharging\nPOWER_SUPPLY_VOLTAGE_NOW=0\n"
                                       "POWER_SUPPLY_VOLTAGE_AVG=11400000\nPOWER_SUPPLY_POWER_NOW=9120000\n");
    EXPECT_EQ(avg.value("Voltage"), PlistValue(11400));
    EXPECT_EQ(avg.value("Amperage"), PlistValue(-800));
    EXPECT_EQ(avg.value("Power"), PlistValue(9120));
}

TEST(PowerSupplyMapping, AdapterDetailsFromTheOnlineSupplyThatTellsTheMost)
{
    EXPECT_FALSE(PowerSupplyMapping::adapterDetails({mains(false)}));
    EXPECT_FALSE(PowerSupplyMapping::adapterDetails({battery("POWER_SUPPLY_ONLINE=1")}));

    auto d = PowerSupplyMapping::adapterDetails({mains(true)});
    ASSERT_TRUE(d);
    EXPECT_EQ(*d, (PlistValue::Dict{{"FamilyCode", PlistValue(qint64(-536723456))}, {"Name", PlistValue("AC")}}));

    const PowerSupply pd = supply("ucsi", "POWER_SUPPLY_TYPE=USB\nPOWER_SUPPLY_ONLINE=1\n"
                                          "POWER_SUPPLY_USB_TYPE=C [PD] PD_PPS\n"
                                          "POWER_SUPPLY_VOLTAGE_NOW=20000000\nPOWER_SUPPLY_CURRENT_MAX=3250000\n"
                                          "POWER_SUPPLY_CURRENT_NOW=1000000\nPOWER_SUPPLY_MANUFACTURER=ACME\n"
                                          "POWER_SUPPLY_MODEL_NAME=65W USB-C\nPOWER_SUPPLY_SERIAL_NUMBER=C0FFEE\n");
    d = PowerSupplyMapping::adapterDetails({mains(false), pd});
    ASSERT_TRUE(d);
    EXPECT_EQ(d->value("FamilyCode"), PlistValue(qint64(-536854518)));
    EXPECT_EQ(d->value("Voltage"), PlistValue(20000));
    EXPECT_EQ(d->value("Current"), PlistValue(3250));
    EXPECT_EQ(d->value("Watts"), PlistValue(65));
    EXPECT_EQ(d->value("Manufacturer"), PlistValue("ACME"));
    EXPECT_EQ(d->value("Name"), PlistValue("65W USB-C"));
    EXPECT_EQ(d->value("SerialString"), PlistValue("C0FFEE"));

    // An older kernel's USB_PD type; voltage from voltage_max, current from current_now.
    d = PowerSupplyMapping::adapterDetails({supply("pd", "POWER_SUPPLY_TYPE=USB_PD\nPOWER_SUPPLY_ONLINE=1\n"
                                                        "POWER_SUPPLY_VOLTAGE_MAX=15000000\nPOWER_SUPPLY_CURRENT_NOW=-3000000")});
    ASSERT_TRUE(d);
    EXPECT_EQ(d->value("FamilyCode"), PlistValue(qint64(-536854518)));
    EXPECT_EQ(d->value("Voltage"), PlistValue(15000));
    EXPECT_EQ(d->value("Current"), PlistValue(3000));
    EXPECT_EQ(d->value("Watts"), PlistValue(45));

    // A plain USB charging port: no family code Linux can tell, no numbers: only its name.
    d = PowerSupplyMapping::adapterDetails({supply("usb", "POWER_SUPPLY_TYPE=USB\nPOWER_SUPPLY_ONLINE=1\n"
                                                          "POWER_SUPPLY_USB_TYPE=[DCP] SDP")});
    ASSERT_TRUE(d);
    EXPECT_EQ(*d, (PlistValue::Dict{{"Name", PlistValue("usb")}}));

    // Mains and USB PD online together: the one that reports voltage and current is described,
    // whichever comes first by name.
    d = PowerSupplyMapping::adapterDetails({mains(true), pd});
    ASSERT_TRUE(d);
    EXPECT_EQ(d->value("FamilyCode"), PlistValue(qint64(-536854518)));
    EXPECT_EQ(d->value("Watts"), PlistValue(65));

    // The battery carries the same details while the adapter is online.
    const PlistValue::Dict b = props("POWER_SUPPLY_STATUS=Charging", {mains(false), pd});
    EXPECT_EQ(b.value("AdapterDetails").value("Watts"), PlistValue(65));
}

TEST(PowerSupplyMapping, PowerSourceDescription)
{
    const PowerSupply b = battery("POWER_SUPPLY_STATUS=Charging\nPOWER_SUPPLY_CAPACITY=25\n"
                                  "POWER_SUPPLY_TIME_TO_FULL_NOW=5400\nPOWER_SUPPLY_PRESENT=1\n");
    PlistValue::Dict d = PowerSupplyMapping::powerSourceDescription(b, {b, mains(true)});
    EXPECT_EQ(d.value("Name"), PlistValue("BAT0"));
    EXPECT_EQ(d.value("Type"), PlistValue("InternalBattery"));
    EXPECT_EQ(d.value("Transport Type"), PlistValue("Internal"));
    EXPECT_EQ(d.value("Power Source State"), PlistValue("AC Power"));
    EXPECT_EQ(d.value("Current Capacity"), PlistValue(25));
    EXPECT_EQ(d.value("Max Capacity"), PlistValue(100));
    EXPECT_EQ(d.value("Is Charging"), PlistValue(true));
    EXPECT_EQ(d.value("Is Present"), PlistValue(true));
    EXPECT_EQ(d.value("Time to Full Charge"), PlistValue(90));
    EXPECT_EQ(d.value("Time to Empty"), PlistValue(-1));
    EXPECT_FALSE(d.contains("BatteryHealth"));
    EXPECT_FALSE(d.contains("BatteryHealthCondition"));

    // Percent from the charges when capacity is missing; estimated times; on battery.
    const PowerSupply e = battery("POWER_SUPPLY_STATUS=Discharging\nPOWER_SUPPLY_CHARGE_NOW=1000000\n"
                                  "POWER_SUPPLY_CHARGE_FULL=4000000\nPOWER_SUPPLY_CURRENT_NOW=500000\n");
    d = PowerSupplyMapping::powerSourceDescription(e, {e, mains(false)});
    EXPECT_EQ(d.value("Power Source State"), PlistValue("Battery Power"));
    EXPECT_EQ(d.value("Current Capacity"), PlistValue(25));
    EXPECT_EQ(d.value("Time to Empty"), PlistValue(120));
    EXPECT_EQ(d.value("Time to Full Charge"), PlistValue(-1));

    // Estimated time to full while charging; nothing known gives -1 and no percentage.
    const PowerSupply c = battery("POWER_SUPPLY_STATUS=Charging\nPOWER_SUPPLY_CHARGE_NOW=1000000\n"
                                  "POWER_SUPPLY_CHARGE_FULL=4000000\nPOWER_SUPPLY_CURRENT_NOW=1500000\n");
    EXPECT_EQ(PowerSupplyMapping::powerSourceDescription(c, {c}).value("Time to Full Charge"), PlistValue(120));
    const PowerSupply s = battery("");
    d = PowerSupplyMapping::powerSourceDescription(s, {s});
    EXPECT_FALSE(d.contains("Current Capacity"));
    EXPECT_EQ(d.value("Time to Full Charge"), PlistValue(-1));
    EXPECT_EQ(d.value("Is Present"), PlistValue(true));
}

TEST(PowerSupplyMapping, HealthTextsForTheKernelsHealth)
{
    struct Case { const char *health; const char *batteryHealth; const char *condition; };
    const Case cases[] = {
        {"Good", "Good", nullptr},
        {"Dead", "Check Battery", "Permanent Battery Failure"},
        {"Overheat", "Check Battery", "Check Battery"},
        {"Over voltage", "Check Battery", "Check Battery"},
        {"Unspecified failure", "Check Battery", "Check Battery"},
        {"Cold", "Check Battery", "Check Battery"},
        {"Watchdog timer expire", "Check Battery", "Check Battery"},
        {"Safety timer expire", "Check Battery", "Check Battery"},
        {"Over current", "Check Battery", "Check Battery"},
        {"Calibration required", "Check Battery", "Check Battery"},
        {"Unknown", nullptr, nullptr},
        {"Warm", nullptr, nullptr},
        {"Cool", nullptr, nullptr},
        {"Hot", nullptr, nullptr},
        {"Something new", nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.health);
        const PowerSupply b = battery(QByteArray("POWER_SUPPLY_HEALTH=") + c.health);
        const PlistValue::Dict d = PowerSupplyMapping::powerSourceDescription(b, {b});
        EXPECT_EQ(d.value("BatteryHealth"), c.batteryHealth ? PlistValue(c.batteryHealth) : PlistValue());
        EXPECT_EQ(d.value("BatteryHealthCondition"), c.condition ? PlistValue(c.condition) : PlistValue());
    }
}

TEST(PowerSupplyMapping, WarningLevelOnlyOnBattery)
{
    struct Case { const char *status; const char *level; QList<PowerSupply> others; int expected; };
    const Case cases[] = {
        {"Discharging", "Critical", {mains(false)}, 3},
        {"Discharging", "Low", {mains(false)}, 2},
        {"Discharging", "Normal", {mains(false)}, 1},
        {"Discharging", nullptr, {}, 1},
        {"Charging", "Critical", {mains(true)}, 1},
        {"Not charging", "Low", {}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.status) + " " + (c.level ? c.level : "-"));
        QByteArray text = QByteArray("POWER_SUPPLY_STATUS=") + c.status;
        if (c.level)
            text += QByteArray("\nPOWER_SUPPLY_CAPACITY_LEVEL=") + c.level;
        QList<PowerSupply> all = c.others;
        all.prepend(battery(text));
        EXPECT_EQ(PowerSupplyMapping::batteryWarningLevel(all), c.expected);
    }
    EXPECT_EQ(PowerSupplyMapping::batteryWarningLevel({}), 1);
    // A peripheral's critical battery is no reason to warn.
    EXPECT_EQ(PowerSupplyMapping::batteryWarningLevel(
                  {supply("hid", "POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_SCOPE=Device\n"
                                 "POWER_SUPPLY_STATUS=Discharging\nPOWER_SUPPLY_CAPACITY_LEVEL=Critical")}),
              1);
    // Two packs: an empty one beside a full one is no reason to warn; both low are.
    const auto pack = [](const char *name, const char *level) {
        return supply(name, QByteArray("POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_STATUS=Discharging\n"
                                       "POWER_SUPPLY_CAPACITY_LEVEL=") + level);
    };
    EXPECT_EQ(PowerSupplyMapping::batteryWarningLevel({pack("BAT0", "Full"), pack("BAT1", "Critical")}), 1);
    EXPECT_EQ(PowerSupplyMapping::batteryWarningLevel({pack("BAT0", "Low"), pack("BAT1", "Critical")}), 2);
    // An empty slot has no say: the one pack's critical level warns.
    const PowerSupply emptySlot = supply("BAT1", "POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_PRESENT=0\n");
    EXPECT_EQ(PowerSupplyMapping::batteryWarningLevel({pack("BAT0", "Critical"), emptySlot}), 3);
}

// An empty slot (present=0 and nothing else, as hot-swap fuel gauges publish it) takes no part: the
// battery is the other pack's, whole, under its own name. Only when no slot holds a pack are the
// slots the battery, not present.
TEST(PowerSupplyMapping, AnEmptySlotTakesNoPart)
{
    const PowerSupply bat0 = supply("BAT0", "POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_STATUS=Discharging\n"
                                            "POWER_SUPPLY_PRESENT=1\nPOWER_SUPPLY_VOLTAGE_NOW=12000000\n"
                                            "POWER_SUPPLY_CURRENT_NOW=1250000\nPOWER_SUPPLY_CHARGE_FULL_DESIGN=5000000\n"
                                            "POWER_SUPPLY_CHARGE_FULL=4600000\nPOWER_SUPPLY_CHARGE_NOW=3404000\n"
                                            "POWER_SUPPLY_CYCLE_COUNT=250\nPOWER_SUPPLY_MODEL_NAME=01AV421\n"
                                            "POWER_SUPPLY_SERIAL_NUMBER=1234\n");
    const PowerSupply emptySlot = supply("BAT1", "POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_PRESENT=0\n");
    const QList<PowerSupply> all{mains(false), bat0, emptySlot};
    const QList<PowerSupply> batteries = PowerSupplyMapping::systemBatteries(all);
    ASSERT_EQ(batteries.size(), 1);
    EXPECT_EQ(PowerSupplyMapping::presentedBatteryName(batteries), "BAT0");
    const PlistValue::Dict d = PowerSupplyMapping::presentedBatteryProperties(batteries, all);
    EXPECT_EQ(d, PowerSupplyMapping::batteryProperties(bat0, all));
    const std::pair<const char *, PlistValue> expected[] = {
        {"CurrentCapacity", PlistValue(3404)}, {"MaxCapacity", PlistValue(4600)},
        {"DesignCapacity", PlistValue(5000)},  {"Amperage", PlistValue(-1250)},
        {"TimeRemaining", PlistValue(163)},    // 3404 mAh at 1.25 A = 2.72 h
        {"BatteryInstalled", PlistValue(true)}, {"DeviceName", PlistValue("01AV421")},
        {"Serial", PlistValue("1234")},
    };
    for (const auto &[key, value] : expected)
        EXPECT_EQ(d.value(key), value) << key;
    const PlistValue::Dict source = PowerSupplyMapping::presentedPowerSourceDescription(batteries, all);
    EXPECT_EQ(source.value("Name"), PlistValue("BAT0"));
    EXPECT_EQ(source.value("Current Capacity"), PlistValue(74));   // 3404 of 4600 mAh
    EXPECT_EQ(source.value("Time to Empty"), PlistValue(163));

    // Every slot empty: the machine still has its battery, not present.
    const PowerSupply emptyFirst = supply("BAT0", "POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_PRESENT=0\n");
    const QList<PowerSupply> none = PowerSupplyMapping::systemBatteries({mains(true), emptyFirst, emptySlot});
    EXPECT_EQ(PowerSupplyMapping::presentedBatteryName(none), "BAT0+BAT1");
    EXPECT_EQ(PowerSupplyMapping::presentedBatteryProperties(none, {}).value("BatteryInstalled"), PlistValue(false));
}

TEST(PowerSupplyMapping, TwoPacksAreOneBattery)
{
    // One pack idle at 100 %, the other draining: ThinkPads empty the external pack first.
    const PowerSupply bat0 = supply("BAT0", "POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_STATUS=Unknown\n"
                                            "POWER_SUPPLY_VOLTAGE_NOW=12600000\nPOWER_SUPPLY_CURRENT_NOW=0\n"
                                            "POWER_SUPPLY_CHARGE_FULL_DESIGN=2000000\nPOWER_SUPPLY_CHARGE_FULL=1900000\n"
                                            "POWER_SUPPLY_CHARGE_NOW=1900000\nPOWER_SUPPLY_CYCLE_COUNT=120\n"
                                            "POWER_SUPPLY_TEMP=300\nPOWER_SUPPLY_MODEL_NAME=01AV421\n"
                                            "POWER_SUPPLY_SERIAL_NUMBER=11\n");
    const PowerSupply bat1 = supply("BAT1", "POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_STATUS=Discharging\n"
                                            "POWER_SUPPLY_VOLTAGE_NOW=11000000\nPOWER_SUPPLY_CURRENT_NOW=1200000\n"
                                            "POWER_SUPPLY_CHARGE_FULL_DESIGN=6000000\nPOWER_SUPPLY_CHARGE_FULL=5600000\n"
                                            "POWER_SUPPLY_CHARGE_NOW=2800000\nPOWER_SUPPLY_CYCLE_COUNT=300\n"
                                            "POWER_SUPPLY_MODEL_NAME=01AV430\n");
    const QList<PowerSupply> all{mains(false), bat0, bat1};
    const QList<PowerSupply> batteries = PowerSupplyMapping::systemBatteries(all);
    ASSERT_EQ(batteries.size(), 2);
    EXPECT_EQ(PowerSupplyMapping::presentedBatteryName(batteries), "BAT0+BAT1");
    EXPECT_EQ(PowerSupplyMapping::presentedBatteryName({bat1}), "BAT1");
    EXPECT_EQ(PowerSupplyMapping::presentedBatteryProperties({bat1}, all), PowerSupplyMapping::batteryProperties(bat1, all));

    const PlistValue::Dict d = PowerSupplyMapping::presentedBatteryProperties(batteries, all);
    const std::pair<const char *, PlistValue> expected[] = {
        {"CurrentCapacity", PlistValue(4700)},   // 1900 + 2800
        {"MaxCapacity", PlistValue(7500)},
        {"DesignCapacity", PlistValue(8000)},
        {"Voltage", PlistValue(11000)},          // the draining pack's
        {"Amperage", PlistValue(-1200)},         // 11 V x -1.2 A at 11 V
        {"TimeRemaining", PlistValue(235)},      // 4700 mAh at 1.2 A
        {"IsCharging", PlistValue(false)},
        {"FullyCharged", PlistValue(false)},
        {"CycleCount", PlistValue(120)},         // the first pack's, as its temperature
        {"Temperature", PlistValue(3032)},
        {"DeviceName", PlistValue("01AV421 + 01AV430")},
        {"Serial", PlistValue("11 + BAT1")},
    };
    for (const auto &[key, value] : expected)
        EXPECT_EQ(d.value(key), value) << key;

    const PlistValue::Dict source = PowerSupplyMapping::presentedPowerSourceDescription(batteries, all);
    EXPECT_EQ(source.value("Name"), PlistValue("BAT0+BAT1"));
    EXPECT_EQ(source.value("Current Capacity"), PlistValue(63));   // 4700 of 7500 mAh
    EXPECT_EQ(source.value("Time to Empty"), PlistValue(235));
    EXPECT_EQ(source.value("Time to Full Charge"), PlistValue(-1));
}

TEST(PowerSupplyMapping, TwoPacksReportingEnergyAddUpInEnergy)
{
    // Measured and design voltages differ: BAT0 idle at 20.00 of 22.80 Wh (design 24 Wh at 11.46 V),
    // BAT1 draining 9.5 W at 11.2 V, 45.27 of 68.23 Wh (design 72 Wh at 10.8 V), beside a charger
    // weaker than the draw.
    const PowerSupply bat0 = supply("BAT0", "POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_STATUS=Unknown\n"
                                            "POWER_SUPPLY_VOLTAGE_MIN_DESIGN=11460000\nPOWER_SUPPLY_VOLTAGE_NOW=12450000\n"
                                            "POWER_SUPPLY_POWER_NOW=0\nPOWER_SUPPLY_ENERGY_FULL_DESIGN=24000000\n"
                                            "POWER_SUPPLY_ENERGY_FULL=22800000\nPOWER_SUPPLY_ENERGY_NOW=20000000\n");
    const PowerSupply bat1 = supply("BAT1", "POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_STATUS=Discharging\n"
                                            "POWER_SUPPLY_VOLTAGE_MIN_DESIGN=10800000\nPOWER_SUPPLY_VOLTAGE_NOW=11200000\n"
                                            "POWER_SUPPLY_POWER_NOW=9500000\nPOWER_SUPPLY_ENERGY_FULL_DESIGN=72000000\n"
                                            "POWER_SUPPLY_ENERGY_FULL=68230000\nPOWER_SUPPLY_ENERGY_NOW=45270000\n");
    const PowerSupply usb = supply("usb", "POWER_SUPPLY_TYPE=USB\nPOWER_SUPPLY_ONLINE=1");
    const QList<PowerSupply> all{bat0, bat1, usb};
    const PlistValue::Dict d = PowerSupplyMapping::presentedBatteryProperties({bat0, bat1}, all);
    // One voltage: 96 Wh / (24 Wh / 11.46 V + 72 Wh / 10.8 V = 8761.09 mAh) = 10.9577 V.
    const std::pair<const char *, PlistValue> expected[] = {
        {"CurrentCapacity", PlistValue(5957)},   // 65.27 Wh / 10.9577 V
        {"MaxCapacity", PlistValue(8307)},       // 91.03 Wh
        {"DesignCapacity", PlistValue(8761)},    // the packs' design charges
        {"Voltage", PlistValue(11200)},
        {"Amperage", PlistValue(-848)},          // 9.5 W / 11.2 V
        {"Power", PlistValue(9500)},
        {"TimeRemaining", PlistValue(412)},      // 65.27 Wh / 9.5 W = 6.87 h
        {"ExternalConnected", PlistValue(true)},
        {"ExternalChargeCapable", PlistValue(false)},
    };
    for (const auto &[key, value] : expected)
        EXPECT_EQ(d.value(key), value) << key;
    // 65.27 of 91.03 Wh.
    EXPECT_EQ(PowerSupplyMapping::presentedPowerSourceDescription({bat0, bat1}, all).value("Current Capacity"),
              PlistValue(72));
}

TEST(PowerSupplyMapping, PlatformExpertFromDmi)
{
    // Without a product name the family names the model.
    EXPECT_EQ(PowerSupplyMapping::platformExpertProperties({{"product_family", "ThinkPad X1"}}).value("model"),
              PlistValue("ThinkPad X1"));
    const PlistValue::Dict d = PowerSupplyMapping::platformExpertProperties(
        {{"product_name", "ThinkPad X1"}, {"sys_vendor", "LENOVO"}, {"board_name", "20XW"}, {"bios_date", "x"}});
    EXPECT_EQ(d, (PlistValue::Dict{{"model", PlistValue("ThinkPad X1")},
                                   {"manufacturer", PlistValue("LENOVO")},
                                   {"board-id", PlistValue("20XW")}}));
    EXPECT_TRUE(PowerSupplyMapping::platformExpertProperties({}).isEmpty());
}

// With no adapter online nothing charges the battery: whatever current flows drains it, whatever
// the status says ("Not charging" or "Unknown" with 5 W flowing, a "Charging" left over from the
// adapter). Everything drawn from the sign follows: the current, the sign of the power the packs add
// up, the time (to empty), the charging flag, and the power source's times. One row per form the
// kernel reports the flow in (current_now, current_avg, power_now) and the capacity in (energy,
// charge), single packs and two; the last rows keep an online adapter, where the driver's sign and
// the status decide as before.
TEST(PowerSupplyMapping, WithoutAnOnlineAdapterACurrentIsADischarge)
{
    const PowerSupply usbOffline = supply("usb", "POWER_SUPPLY_TYPE=USB\nPOWER_SUPPLY_ONLINE=0");
    const auto pack = [](const char *name, const QByteArray &lines) {
        return supply(name, "POWER_SUPPLY_TYPE=Battery\n" + lines);
    };
    // 20 of 40 Wh at 8 V with 5 W flowing: 0.625 A, 4 h to empty.
    const QByteArray energy5W = "POWER_SUPPLY_VOLTAGE_NOW=8000000\nPOWER_SUPPLY_POWER_NOW=5000000\n"
                                "POWER_SUPPLY_ENERGY_NOW=20000000\nPOWER_SUPPLY_ENERGY_FULL=40000000\n";
    // 1240 of 2480 mAh at 8.06 V with 0.62 A flowing: 5.00 W, 2 h to empty.
    const QByteArray charge620mA = "POWER_SUPPLY_VOLTAGE_NOW=8060000\nPOWER_SUPPLY_CURRENT_NOW=620000\n"
                                   "POWER_SUPPLY_CHARGE_NOW=1240000\nPOWER_SUPPLY_CHARGE_FULL=2480000\n";
    // 2.0 of 4.0 Ah at 8 V with 1.5 A flowing: 12 W, 1:20 h to full as to empty.
    const QByteArray charge1500mA = "POWER_SUPPLY_VOLTAGE_NOW=8000000\nPOWER_SUPPLY_CURRENT_NOW=1500000\n"
                                    "POWER_SUPPLY_CHARGE_NOW=2000000\nPOWER_SUPPLY_CHARGE_FULL=4000000\n";
    const QByteArray idleEnergy = "POWER_SUPPLY_STATUS=Unknown\nPOWER_SUPPLY_VOLTAGE_NOW=8000000\n"
                                  "POWER_SUPPLY_POWER_NOW=0\nPOWER_SUPPLY_ENERGY_NOW=20000000\n"
                                  "POWER_SUPPLY_ENERGY_FULL=40000000\n";
    const QByteArray idleCharge = "POWER_SUPPLY_STATUS=Unknown\nPOWER_SUPPLY_VOLTAGE_NOW=8060000\n"
                                  "POWER_SUPPLY_CURRENT_NOW=0\nPOWER_SUPPLY_CHARGE_NOW=1240000\n"
                                  "POWER_SUPPLY_CHARGE_FULL=2480000\n";
    struct Case
    {
        const char *what;
        QList<PowerSupply> all;
        qint64 amperage;      // mA
        qint64 power;         // mW, as shown (without a sign)
        qint64 minutes;       // TimeRemaining; -1: absent
        bool charging;        // IsCharging, and the power source's "Is Charging"
        qint64 toEmpty;       // the power source's "Time to Empty"
        qint64 toFull;        // the power source's "Time to Full Charge"
    };
    const Case cases[] = {
        {"Not charging, power_now, energy", {mains(false), pack("BAT0", "POWER_SUPPLY_STATUS=Not charging\n" + energy5W)},
         -625, 5000, 240, false, 240, -1},
        {"Not charging, current_now, charge", {mains(false), pack("BAT0", "POWER_SUPPLY_STATUS=Not charging\n" + charge620mA)},
         -620, 4997, 120, false, 120, -1},
        {"Not charging, current_avg, charge",
         {mains(false), pack("BAT0", "POWER_SUPPLY_STATUS=Not charging\nPOWER_SUPPLY_VOLTAGE_NOW=8060000\n"
                                     "POWER_SUPPLY_CURRENT_AVG=620000\nPOWER_SUPPLY_CHARGE_NOW=1240000\n")},
         -620, 4997, 120, false, 120, -1},
        // A USB port listed offline shows nothing (UCSI drivers list their ports so while they
        // charge): "Not charging" says the machine is on external power, as with no supply listed.
        {"Not charging, USB offline", {usbOffline, pack("BAT0", "POWER_SUPPLY_STATUS=Not charging\n" + energy5W)},
         625, 5000, -1, false, -1, -1},
        {"Unknown, no adapter listed", {pack("BAT0", "POWER_SUPPLY_STATUS=Unknown\n" + charge620mA)},
         -620, 4997, 120, false, 120, -1},
        {"Charging left over, adapter offline", {mains(false), pack("BAT0", "POWER_SUPPLY_STATUS=Charging\n" + energy5W)},
         -625, 5000, 240, false, 240, -1},
        {"Full, adapter offline", {mains(false), pack("BAT0", "POWER_SUPPLY_STATUS=Full\n" + charge620mA)},
         -620, 4997, 120, false, 120, -1},
        // Two packs in energy (added in power): BAT0 drains 5 W beside an idle BAT1, 40 of 80 Wh, 8 h.
        {"two packs in energy",
         {mains(false), pack("BAT0", "POWER_SUPPLY_STATUS=Not charging\n" + energy5W), pack("BAT1", idleEnergy)},
         -625, 5000, 480, false, 480, -1},
        // Two packs in charge (added in current): 2480 of 4960 mAh at 0.62 A, 4 h.
        {"two packs in charge",
         {mains(false), pack("BAT0", "POWER_SUPPLY_STATUS=Not charging\n" + charge620mA), pack("BAT1", idleCharge)},
         -620, 4997, 240, false, 240, -1},
        // An online adapter: the status, else the driver's sign, decides.
        {"Not charging on the adapter", {mains(true), pack("BAT0", "POWER_SUPPLY_STATUS=Not charging\n" + charge620mA)},
         620, 4997, -1, false, -1, -1},
        {"Charging on the adapter",
         {mains(true), pack("BAT0", "POWER_SUPPLY_STATUS=Charging\nPOWER_SUPPLY_VOLTAGE_NOW=8060000\n"
                                    "POWER_SUPPLY_CURRENT_NOW=-620000\nPOWER_SUPPLY_CHARGE_NOW=1240000\n"
                                    "POWER_SUPPLY_CHARGE_FULL=2480000\n")},
         620, 4997, 120, true, -1, 120},
        {"Discharging beside a weak charger", {mains(true), pack("BAT0", "POWER_SUPPLY_STATUS=Discharging\n" + energy5W)},
         -625, 5000, 240, false, 240, -1},
        // Only USB-C ports listed, offline (as UCSI drivers list them), no AC adapter: nothing shows
        // the power gone, the pack's "Charging" stands. 2.0 of 4.0 Ah at +1.5 A: 1:20 h to full.
        {"Charging, only offline USB-C ports",
         {ucsiPort(1), ucsiPort(2), pack("BAT0", "POWER_SUPPLY_STATUS=Charging\n" + charge1500mA)},
         1500, 12000, 80, true, -1, 80},
        {"two packs in charge, one charging, only offline USB-C ports",
         {ucsiPort(1), ucsiPort(2), pack("BAT0", "POWER_SUPPLY_STATUS=Charging\n" + charge1500mA),
          pack("BAT1", "POWER_SUPPLY_STATUS=Full\nPOWER_SUPPLY_VOLTAGE_NOW=8000000\nPOWER_SUPPLY_CURRENT_NOW=0\n"
                       "POWER_SUPPLY_CHARGE_NOW=4000000\nPOWER_SUPPLY_CHARGE_FULL=4000000\n")},
         1500, 12000, 80, true, -1, 80},   // 6.0 of 8.0 Ah
        // "Unknown" on the AC adapter with current flowing in: it charges, with its time to full.
        {"Unknown on the adapter, current flowing in",
         {mains(true), pack("BAT0", "POWER_SUPPLY_STATUS=Unknown\n" + charge1500mA)},
         1500, 12000, 80, true, -1, 80},
        // The AC adapter was unplugged a moment ago and the pack still says "Charging": an AC
        // adapter listed offline shows the power gone, offline USB-C ports beside it or not.
        {"Charging left over just after AC went offline, offline USB-C ports beside it",
         {mains(false), ucsiPort(1), ucsiPort(2), pack("BAT0", "POWER_SUPPLY_STATUS=Charging\n" + charge1500mA)},
         -1500, 12000, 80, false, 80, -1},
    };
    // The values read as "key=value" in one line, so that a row that fails shows them all.
    const auto reading = [](const PlistValue::Dict &battery, const PlistValue::Dict &source) {
        QStringList parts;
        for (const char *key : {"Amperage", "Power", "TimeRemaining", "IsCharging"})
            parts << QString::fromLatin1(key) + u'=' + (battery.contains(QLatin1String(key)) ? battery.value(QLatin1String(key)).description() : QStringLiteral("absent"));
        for (const char *key : {"Is Charging", "Time to Empty", "Time to Full Charge"})
            parts << QString::fromLatin1(key) + u'=' + source.value(QLatin1String(key)).description();
        return parts.join(QStringLiteral(", ")).toStdString();
    };
    for (const Case &c : cases) {
        const QList<PowerSupply> batteries = PowerSupplyMapping::systemBatteries(c.all);
        PlistValue::Dict battery{{"Amperage", PlistValue(c.amperage)}, {"Power", PlistValue(c.power)},
                                 {"IsCharging", PlistValue(c.charging)}};
        if (c.minutes >= 0)
            battery.insert("TimeRemaining", PlistValue(c.minutes));
        const PlistValue::Dict source{{"Is Charging", PlistValue(c.charging)}, {"Time to Empty", PlistValue(c.toEmpty)},
                                      {"Time to Full Charge", PlistValue(c.toFull)}};
        EXPECT_EQ(reading(PowerSupplyMapping::presentedBatteryProperties(batteries, c.all),
                          PowerSupplyMapping::presentedPowerSourceDescription(batteries, c.all)),
                  reading(battery, source))
            << c.what;
    }
}

// The charge direction is one rule over every status the kernel reports and every state the listed
// supplies can show external power in (both enumerated by the code, so a status or a state nobody
// expected fails here), with current flowing in (a positive reading) and out (a negative one). Each
// row checks all that follows from the direction: the current's sign, the time (to full or to
// empty), the charging flag, the adapter flags and the power source's state and times.
TEST(PowerSupplyMapping, ChargeDirectionIsOneRuleOverStatusesAndListedSupplies)
{
    using Power = PowerSupplyMapping::ExternalPower;
    using Direction = PowerSupplyMapping::ChargeDirection;
    // The supply lists that show each state, checked to show it.
    const auto layouts = [](Power power) -> std::vector<std::pair<const char *, QList<PowerSupply>>> {
        const PowerSupply usbOnline = supply("usb", "POWER_SUPPLY_TYPE=USB\nPOWER_SUPPLY_ONLINE=1");
        switch (power) {
        case Power::Online:
            return {{"AC online", {mains(true)}},
                    {"a USB-C port online beside an offline AC adapter", {mains(false), ucsiPort(1, true)}},
                    {"USB online", {usbOnline}}};
        case Power::Gone:
            return {{"AC offline", {mains(false)}},
                    {"AC and USB-C ports offline", {mains(false), ucsiPort(1), ucsiPort(2)}}};
        case Power::NotShown:
            return {{"no supply listed", {}}, {"only USB-C ports, offline", {ucsiPort(1), ucsiPort(2)}}};
        }
        return {};
    };
    // The direction by status and state; for "Unknown" on an online supply the reading's sign decides.
    const auto expected = [](const QString &status, Power power, bool flowsIn) -> std::optional<Direction> {
        if (status == u"Discharging" || power == Power::Gone)
            return Direction::Drains;
        if (status == u"Charging")
            return Direction::Charges;
        if (status == u"Not charging" || status == u"Full")
            return Direction::AsReported;
        if (status == u"Unknown")
            return power == Power::Online ? (flowsIn ? Direction::Charges : Direction::Drains) : Direction::Drains;
        return std::nullopt;
    };
    // 1.0 of 4.0 Ah at 8 V and 1.5 A: 2:00 h to full, 0:40 h to empty.
    const QByteArray numbers = "POWER_SUPPLY_VOLTAGE_NOW=8000000\nPOWER_SUPPLY_CHARGE_NOW=1000000\n"
                               "POWER_SUPPLY_CHARGE_FULL=4000000\nPOWER_SUPPLY_CURRENT_NOW=";
    const auto reading = [](const PlistValue::Dict &battery, const PlistValue::Dict &source) {
        QStringList parts;
        for (const char *key : {"Amperage", "TimeRemaining", "IsCharging", "ExternalConnected", "ExternalChargeCapable"})
            parts << QString::fromLatin1(key) + u'=' + (battery.contains(QLatin1String(key)) ? battery.value(QLatin1String(key)).description() : QStringLiteral("absent"));
        for (const char *key : {"Is Charging", "Time to Empty", "Time to Full Charge", "Power Source State"})
            parts << QString::fromLatin1(key) + u'=' + source.value(QLatin1String(key)).description();
        return parts.join(QStringLiteral(", ")).toStdString();
    };

    int rows = 0;
    for (const QString &status : PowerSupply::statuses()) {
        for (const Power power : PowerSupplyMapping::kExternalPowerStates) {
            const auto supplyLists = layouts(power);
            EXPECT_FALSE(supplyLists.empty()) << "no supply list shows external power state " << int(power);
            for (const auto &[layout, others] : supplyLists) {
                ASSERT_EQ(PowerSupplyMapping::externalPower(others), power) << layout;
                for (const bool flowsIn : {true, false}) {
                    const std::string what = status.toStdString() + ", " + layout + ", current flowing "
                                             + (flowsIn ? "in" : "out");
                    const std::optional<Direction> direction = expected(status, power, flowsIn);
                    if (!direction) {
                        ADD_FAILURE() << "no expected direction for the status \"" << status.toStdString() << '"';
                        continue;
                    }
                    const PowerSupply b = battery("POWER_SUPPLY_STATUS=" + status.toUtf8() + '\n' + numbers
                                                  + (flowsIn ? "1500000" : "-1500000"));
                    QList<PowerSupply> all = others;
                    all.prepend(b);
                    EXPECT_EQ(PowerSupplyMapping::chargeDirection(b, all), *direction) << what;

                    // What the direction shows.
                    const bool connected = power == Power::Online
                                           || (power == Power::NotShown && status != u"Discharging" && status != u"Unknown");
                    PlistValue::Dict shownBattery{{"ExternalConnected", PlistValue(connected)}};
                    PlistValue::Dict shownSource;
                    switch (*direction) {
                    case Direction::Charges:
                        shownBattery.insert("Amperage", PlistValue(1500));
                        shownBattery.insert("TimeRemaining", PlistValue(120));
                        break;
                    case Direction::Drains:
                        shownBattery.insert("Amperage", PlistValue(-1500));
                        shownBattery.insert("TimeRemaining", PlistValue(40));
                        break;
                    case Direction::AsReported:
                        shownBattery.insert("Amperage", PlistValue(flowsIn ? 1500 : -1500));
                        break;
                    }
                    const bool charges = *direction == Direction::Charges;
                    const bool powered = connected && *direction != Direction::Drains;
                    shownBattery.insert("IsCharging", PlistValue(charges));
                    shownBattery.insert("ExternalChargeCapable", PlistValue(powered));
                    shownSource.insert("Is Charging", PlistValue(charges));
                    shownSource.insert("Time to Empty", PlistValue(*direction == Direction::Drains ? 40 : -1));
                    shownSource.insert("Time to Full Charge", PlistValue(charges ? 120 : -1));
                    shownSource.insert("Power Source State", PlistValue(powered ? "AC Power" : "Battery Power"));
                    EXPECT_EQ(reading(PowerSupplyMapping::batteryProperties(b, all),
                                      PowerSupplyMapping::powerSourceDescription(b, all)),
                              reading(shownBattery, shownSource))
                        << what;
                    ++rows;
                }
            }
        }
    }
    EXPECT_EQ(rows, 5 * 7 * 2);
}
