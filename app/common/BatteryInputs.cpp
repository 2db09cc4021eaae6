/*
 * Takes a snapshot of what a battery's values depend on and compares two snapshots field by field.
 * A snapshot of no battery is still marked taken, so two such snapshots are equal and losing the
 * battery is announced once.
 */
#include "app/common/BatteryInputs.h"

#include "device_data/QVSSmartBattery.h"

BatteryInputs BatteryInputs::of(const QVSSmartBattery *battery)
{
    BatteryInputs inputs;
    inputs.m_taken = true;
    inputs.m_battery = battery;
    if (battery) {
        // A battery with no registry entry leaves the properties empty instead of failing the
        // snapshot.
        inputs.m_properties = battery->batteryEntry() ? battery->batteryEntry()->properties() : std::nullopt;
        inputs.m_powerSource = QVSSmartBattery::descriptionOfBatteryPowerSource();
        inputs.m_reservePower = QVSSmartBattery::isSystemOnReservePower();
        inputs.m_positiveCurrents = QVSSmartBattery::alwaysUsesPositiveCurrents();
    }
    return inputs;
}

bool BatteryInputs::operator==(const BatteryInputs &other) const
{
    // A snapshot never taken equals nothing, so the first one always counts as a change.
    return m_taken && other.m_taken && m_battery == other.m_battery && m_reservePower == other.m_reservePower
        && m_positiveCurrents == other.m_positiveCurrents && m_properties == other.m_properties
        && m_powerSource == other.m_powerSource;
}
