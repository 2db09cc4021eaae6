/*
 * Adapts the shared sysfs supply readings to the power-sources interface. Each public call reads
 * the supplies once through read(), which also logs any read errors, and hands that list to
 * PowerSupplyMapping for the battery description, the warning level or the adapter details.
 */
#include "platform/linux/power/LivePowerSources.h"

#include "platform/core/Log.h"
#include "platform/linux/power/PowerSupplyMapping.h"

namespace platform {

LivePowerSources::LivePowerSources(std::shared_ptr<PowerSupplyReadings> readings) : m_readings(std::move(readings)) {}

LivePowerSources::LivePowerSources(SysfsReader reader)
    : LivePowerSources(std::make_shared<PowerSupplyReadings>(std::move(reader)))
{
}

QList<PowerSupply> LivePowerSources::read()
{
    QList<PowerSupply> supplies = m_readings->supplies();
    // Passes the errors this backend has already reported, kept across calls, so that each read
    // logs only errors not seen before.
    SysfsReader::logNewErrors(supplies, &m_reportedErrors, lcRegistry());
    return supplies;
}

std::optional<QList<PlistValue::Dict>> LivePowerSources::descriptions()
{
    const QList<PowerSupply> supplies = read();
    QList<PlistValue::Dict> result;
    const QList<PowerSupply> batteries = PowerSupplyMapping::systemBatteries(supplies);
    // With no system battery the result is an empty list, not nullopt. Several batteries yield one
    // combined description.
    if (!batteries.isEmpty())
        result << PowerSupplyMapping::presentedPowerSourceDescription(batteries, supplies);
    return result;
}

int LivePowerSources::batteryWarningLevel()
{
    return PowerSupplyMapping::batteryWarningLevel(read());
}

std::optional<PlistValue::Dict> LivePowerSources::externalPowerAdapterDetails()
{
    return PowerSupplyMapping::adapterDetails(read());
}

std::unique_ptr<PowerSources> createLivePowerSources(std::shared_ptr<PowerSupplyReadings> readings)
{
    return std::make_unique<LivePowerSources>(std::move(readings));
}

} // namespace platform
