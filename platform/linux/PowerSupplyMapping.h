#pragma once
// Turns the kernel's power-supply attributes into the registry's and the power-source
// interface's terms. Pure functions of one reading of the supplies; no file access.
//
// Registry properties of a battery (AppleSmartBattery), in the registry's units:
//   "Voltage" mV            voltage_now, else voltage_avg
//   "Amperage" mA           current_now, else current_avg, else power_now / voltage_now;
//                           negative while Discharging, positive while Charging
//   "CurrentCapacity", "MaxCapacity", "DesignCapacity" mAh
//                           charge_now / charge_full / charge_full_design, each else the
//                           energy_* value converted at voltage_min_design (else voltage_now),
//                           the same voltage for all three
//   "AppleRawCurrentCapacity", "AppleRawMaxCapacity"  the same values
//   "CycleCount"            cycle_count
//   "Temperature" 0.1 K     temp (0.1 °C) + 2732
//   "TimeRemaining" min     while Discharging time_to_empty_now, while Charging
//                           time_to_full_now; else estimated from the charge (or energy) and the
//                           present current (or power); absent in every other state
//   "ManufactureDate"       manufacture_day | month << 5 | (year - 1980) << 9
//   "ExternalConnected"     an online Mains/USB supply; with no such supply at all, status
//                           Charging, Full or Not charging
//   "IsCharging"            status Charging;  "FullyCharged" status Full
//   "BatteryInstalled"      present (true when the kernel does not say)
//   "Manufacturer", "DeviceName" (model_name), "Serial" (serial_number), trimmed
//   "AdapterDetails"        adapterDetails() while an external supply is online
// "Voltage", "Amperage", "CurrentCapacity", "MaxCapacity", "CycleCount", "ExternalConnected",
// "IsCharging" and "BatteryInstalled" are always present (-1 for an unknown integer); every
// other key is absent when the kernel does not report what it needs.

#include "platform/core/PlistValue.h"
#include "platform/linux/PowerSupply.h"

#include <QList>
#include <QMap>

namespace platform {

class PowerSupplyMapping
{
public:
    // The family codes of the power-source interface for the adapters Linux can tell apart.
    static constexpr qint64 kFamilyCodeMains = -536723456;       // 0xE0024000
    static constexpr qint64 kFamilyCodeUsbPowerDelivery = -536854518;   // 0xE000400A

    // The AppleSmartBattery properties of battery, given every supply (for the adapters).
    static PlistValue::Dict batteryProperties(const PowerSupply &battery, const QList<PowerSupply> &all);

    // The power-source description of battery: "Name", "Type" "InternalBattery",
    // "Transport Type" "Internal", "Power Source State" ("AC Power" / "Battery Power"),
    // "Current Capacity" (percent, absent when unknown), "Max Capacity" 100, "Is Charging",
    // "Is Present", "Time to Empty" and "Time to Full Charge" (minutes, -1 when unknown),
    // "BatteryHealth" and "BatteryHealthCondition" (absent unless the kernel reports a health
    // they can express).
    static PlistValue::Dict powerSourceDescription(const PowerSupply &battery, const QList<PowerSupply> &all);

    // 3 for capacity_level Critical, 2 for Low, else 1; 1 whenever external power is connected
    // or there is no system battery. The first system battery (by name) decides.
    static int batteryWarningLevel(const QList<PowerSupply> &all);

    // The first online external supply (by name): "FamilyCode" (Mains, USB power delivery),
    // "Voltage" mV (voltage_now, else voltage_max), "Current" mA (current_max, else
    // current_now), "Watts" (their product, when both are known), "Manufacturer", "Name"
    // (model_name), "SerialString" (serial_number). nullopt when no external supply is online.
    static std::optional<PlistValue::Dict> adapterDetails(const QList<PowerSupply> &all);

    // Whether external power is connected, as "ExternalConnected" answers it.
    static bool externalConnected(const PowerSupply &battery, const QList<PowerSupply> &all);

    // Minutes until empty (toFull false) or full, from the kernel's estimate, else from the
    // charge and the present current; nullopt when it cannot be told. Only meaningful while
    // discharging (toFull false) or charging (toFull true).
    static std::optional<qint64> remainingMinutes(const PowerSupply &battery, bool toFull);

    // The IOPlatformExpertDevice properties from the DMI facts: "model" (product_name),
    // "manufacturer" (sys_vendor), "board-id" (board_name), each when known.
    static PlistValue::Dict platformExpertProperties(const QMap<QString, QString> &dmi);
};

} // namespace platform
