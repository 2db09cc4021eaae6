#pragma once
// The live power sources: one description for the system batteries below the sysfs root (several
// are presented as one, as the live registry presents them), the warning level and the adapter
// details, each from the supplies as read at most half a second ago (PowerSupplyReadings, shared
// with the live registry of the same root; see PowerSupplyMapping for the keys).

#include "platform/PowerSources.h"
#include "platform/linux/power/PowerSupplyReadings.h"

namespace platform {

class LivePowerSources : public PowerSources
{
public:
    // Reads the supplies through readings (shared with the live registry of their root).
    explicit LivePowerSources(std::shared_ptr<PowerSupplyReadings> readings);
    // The same with readings of reader's root of its own, shared with nobody.
    explicit LivePowerSources(SysfsReader reader = SysfsReader());

    // The readings it reads.
    const std::shared_ptr<PowerSupplyReadings> &readings() const { return m_readings; }

    std::optional<QList<PlistValue::Dict>> descriptions() override;
    int batteryWarningLevel() override;
    std::optional<PlistValue::Dict> externalPowerAdapterDetails() override;

private:
    QList<PowerSupply> read();

    std::shared_ptr<PowerSupplyReadings> m_readings;
    QStringList m_reportedErrors;
};

// A new live backend on the root of readings (/sys, for the environment). Never nullptr.
std::unique_ptr<PowerSources> createLivePowerSources(std::shared_ptr<PowerSupplyReadings> readings);

} // namespace platform
