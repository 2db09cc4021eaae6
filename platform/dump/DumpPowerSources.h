#pragma once
// The power sources of a registry dump file: "PowerSources" (an array of description dicts),
// "BatteryWarningLevel" (1 when absent) and "ExternalPowerAdapterDetails" (a dict).

#include "platform/dump/DumpFile.h"
#include "platform/PowerSources.h"

namespace platform {

class DumpPowerSources : public PowerSources
{
public:
    explicit DumpPowerSources(const DumpFile &dump);

    // The dump's descriptions; members that are not dicts are left out (logged once).
    // nullopt when "PowerSources" is absent or not an array.
    std::optional<QList<PlistValue::Dict>> descriptions() override;
    // The dump's integer level; 1 when absent or not an integer.
    int batteryWarningLevel() override;
    // The dump's dict; nullopt when absent or not a dict.
    std::optional<PlistValue::Dict> externalPowerAdapterDetails() override;

private:
    std::optional<QList<PlistValue::Dict>> m_descriptions;
    int m_warningLevel = 1;
    std::optional<PlistValue::Dict> m_adapterDetails;
};

// A new dump backend. Never nullptr.
std::unique_ptr<PowerSources> createDumpPowerSources(const DumpFile &dump);

} // namespace platform
