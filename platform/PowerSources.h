#pragma once
// The power-management view of the power sources: the list of sources with one description
// dictionary each (keys as the power-source interface names them: "Name", "Type",
// "Transport Type" ("Internal" for the built-in battery), "Power Source State", "Current Capacity",
// "Max Capacity", "Is Charging", "Time to Empty", "Time to Full Charge", "BatteryHealth",
// "BatteryHealthCondition", ...), the battery warning level and the external adapter details.
//
// Backends: DumpPowerSources (the dump file's "PowerSources", "BatteryWarningLevel",
// "ExternalPowerAdapterDetails") and LivePowerSources (sysfs power_supply).

#include "platform/core/PlistValue.h"

#include <memory>
#include <optional>

namespace platform {

class PowerSources
{
public:
    virtual ~PowerSources() = default;

    static PowerSources &shared();   // Environment::current().powerSources()
    static void setShared(std::unique_ptr<PowerSources> sources);   // replaces it there; nullptr restores the backend

    // One description per power source, in the system's order. nullopt when the list cannot be read.
    virtual std::optional<QList<PlistValue::Dict>> descriptions() = 0;

    // 1 none, 2 early, 3 final (as the power-management interface numbers them).
    virtual int batteryWarningLevel() = 0;

    // The connected adapter's details ("FamilyCode", "AdapterID", "Watts", "Current", "Voltage",
    // "Name", "Manufacturer", "SerialString", "FwVersion", "HwVersion", ...), nullopt without one.
    virtual std::optional<PlistValue::Dict> externalPowerAdapterDetails() = 0;
};

} // namespace platform
