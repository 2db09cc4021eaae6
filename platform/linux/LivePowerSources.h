#pragma once
// The live power sources: one description for the system batteries below the sysfs root (several
// are presented as one, as the live registry presents them), the warning level and the adapter details, all read from sysfs on each call (see
// PowerSupplyMapping for the keys).

#include "platform/PowerSources.h"
#include "platform/linux/SysfsReader.h"

namespace platform {

class LivePowerSources : public PowerSources
{
public:
    explicit LivePowerSources(SysfsReader reader = SysfsReader());

    std::optional<QList<PlistValue::Dict>> descriptions() override;
    int batteryWarningLevel() override;
    std::optional<PlistValue::Dict> externalPowerAdapterDetails() override;

private:
    QList<PowerSupply> read();

    SysfsReader m_reader;
    QStringList m_reportedErrors;
};

// A new live backend on /sys. Never nullptr.
std::unique_ptr<PowerSources> createLivePowerSources();

} // namespace platform
