/*
 * Builds the property dictionaries of battery registry entries that tests install. with copies a
 * dictionary and applies a list of changes to it, where a null value removes the key.
 * notebookBattery is the base of intelBattery, which adds the keys an Intel controller reports
 * through with; appleSiliconBattery is built on its own, with nested battery data and some values
 * of other types, and sparseBattery holds only minimal values. Each call returns a new dictionary,
 * so a test may change its copy freely.
 */
#include "common/Batteries.h"

namespace test_batteries {

// battery is taken by value, so the caller's dictionary is untouched. Changes are applied in
// order, so for a key given twice the last entry wins: {"A", 1} then {"A", null} leaves no A.
PlistValue::Dict with(PlistValue::Dict battery, std::initializer_list<std::pair<const char *, PlistValue>> changes)
{
    for (const auto &[key, value] : changes) {
        if (value.isNull())
            battery.remove(QString::fromUtf8(key));
        else
            battery.insert(QString::fromUtf8(key), value);
    }
    return battery;
}

// CurrentCapacity 2500 of MaxCapacity 5000 gives 50 %, the negative Amperage goes with IsCharging
// false, and MaxCapacity below DesignCapacity gives 5000 / 5500, about 91 % of the design.
PlistValue::Dict notebookBattery()
{
    return PlistValue::Dict{
        {QStringLiteral("Voltage"), PlistValue(qint64(12500))},
        {QStringLiteral("Amperage"), PlistValue(qint64(-2000))},
        {QStringLiteral("CurrentCapacity"), PlistValue(qint64(2500))},
        {QStringLiteral("MaxCapacity"), PlistValue(qint64(5000))},
        {QStringLiteral("DesignCapacity"), PlistValue(qint64(5500))},
        {QStringLiteral("CycleCount"), PlistValue(qint64(400))},
        {QStringLiteral("ExternalConnected"), PlistValue(false)},
        {QStringLiteral("IsCharging"), PlistValue(false)},
        {QStringLiteral("BatteryInstalled"), PlistValue(true)},
        {QStringLiteral("Temperature"), PlistValue(qint64(2982))},
        {QStringLiteral("CellVoltage"),
         PlistValue(PlistValue::Array{PlistValue(qint64(4100)), PlistValue(qint64(4110)), PlistValue(qint64(4120))})},
        {QStringLiteral("Manufacturer"), PlistValue("SMP")},
        {QStringLiteral("DeviceName"), PlistValue("bq20z451")},
        {QStringLiteral("ManufactureDate"), PlistValue(qint64(0x4A2F))},
        {QStringLiteral("TimeRemaining"), PlistValue(qint64(185))},
    };
}

PlistValue::Dict intelBattery()
{
    // LifetimeData nests inside BatteryData, which nests inside the battery: two levels of
    // dictionaries.
    PlistValue::Dict lifetime{
        {QStringLiteral("TotalOperatingTime"), PlistValue(qint64(10000))},
        {QStringLiteral("MaximumTemperature"), PlistValue(qint64(450))},
    };
    PlistValue::Dict batteryData{
        {QStringLiteral("DataFlashWriteCount"), PlistValue(qint64(321))},
        {QStringLiteral("LifetimeData"), PlistValue(lifetime)},
    };
    // The notebook battery with what an Intel notebook's battery reports besides.
    return with(notebookBattery(),
                {
                    {"MaxErr", PlistValue(qint64(3))},
                    {"BatteryCellDisconnectCount", PlistValue(qint64(2))},
                    {"BatteryData", PlistValue(batteryData)},
                    {"FirmwareSerialNumber", PlistValue(qint64(12345))},
                    {"Serial", PlistValue("ABC987")},
                    {"PermanentFailureStatus", PlistValue(qint64(0))},
                    {"AdapterDetails",
                     PlistValue(PlistValue::Dict{{QStringLiteral("FamilyCode"), PlistValue(qint64(-536854518))},
                                                 {QStringLiteral("ErrorFlags"), PlistValue(qint64(0))}})},
                    {"DesignCycleCount9C", PlistValue(qint64(1000))},
                    {"ManufacturerData", PlistValue(QByteArray::fromHex("0a1b2c3d4e5f60718293a4b5"))},
                    {"PackReserve", PlistValue(qint64(200))},
                });
}

// CurrentCapacity and MaxCapacity give 50 of 100, and the raw keys give 2400 of 4800 mAh, also 50
// %. The cell voltages sit inside BatteryData, not at the top level as in the notebook battery,
// and the positive Amperage goes with charging on external power.
PlistValue::Dict appleSiliconBattery()
{
    PlistValue::Dict batteryData{
        {QStringLiteral("CellVoltage"),
         PlistValue(PlistValue::Array{PlistValue(qint64(4270)), PlistValue(qint64(4268)), PlistValue(qint64(4269))})},
        {QStringLiteral("DataFlashWriteCount"), PlistValue(qint64(7000))},
        {QStringLiteral("Serial"), PlistValue("F8Y2345ABCDEFGHIJ")},
    };
    return PlistValue::Dict{
        {QStringLiteral("Voltage"), PlistValue(qint64(12800))},
        {QStringLiteral("Amperage"), PlistValue(qint64(1500))},
        {QStringLiteral("CurrentCapacity"), PlistValue(qint64(50))},
        {QStringLiteral("MaxCapacity"), PlistValue(qint64(100))},
        {QStringLiteral("AppleRawCurrentCapacity"), PlistValue(qint64(2400))},
        {QStringLiteral("AppleRawMaxCapacity"), PlistValue(qint64(4800))},
        {QStringLiteral("DesignCapacity"), PlistValue(qint64(5000))},
        {QStringLiteral("CycleCount"), PlistValue(qint64(120))},
        {QStringLiteral("ExternalConnected"), PlistValue(true)},
        {QStringLiteral("IsCharging"), PlistValue(true)},
        {QStringLiteral("BatteryInstalled"), PlistValue(true)},
        {QStringLiteral("Temperature"), PlistValue(qint64(3032))},
        {QStringLiteral("BatteryData"), PlistValue(batteryData)},
        {QStringLiteral("DeviceName"), PlistValue(QByteArray("bq40z651\0\0", 10))},
        {QStringLiteral("Manufacturer"), PlistValue(QByteArray("SWD"))},
        {QStringLiteral("AdapterDetails"),
         PlistValue(PlistValue::Dict{{QStringLiteral("FamilyCode"), PlistValue(qint64(-536854519))}})},
        {QStringLiteral("ManufactureDate"), PlistValue("19012")},
    };
}

PlistValue::Dict sparseBattery()
{
    // Eight keys: every number is -1 and every flag false; capacity by design, temperature and the
    // other optional keys are absent.
    return PlistValue::Dict{
        {QStringLiteral("Voltage"), PlistValue(qint64(-1))},
        {QStringLiteral("Amperage"), PlistValue(qint64(-1))},
        {QStringLiteral("CurrentCapacity"), PlistValue(qint64(-1))},
        {QStringLiteral("MaxCapacity"), PlistValue(qint64(-1))},
        {QStringLiteral("CycleCount"), PlistValue(qint64(-1))},
        {QStringLiteral("ExternalConnected"), PlistValue(false)},
        {QStringLiteral("IsCharging"), PlistValue(false)},
        {QStringLiteral("BatteryInstalled"), PlistValue(false)},
    };
}

} // namespace test_batteries
