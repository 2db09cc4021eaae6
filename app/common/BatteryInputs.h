#pragma once
// What a battery's values are computed from, taken at one moment: the battery object, the
// properties of its registry entry, the power sources' description of the internal battery, the
// battery warning level and the sign rule of the current. Every value the battery answers is a
// function of these (and of fixed data), so two equal snapshots mean that no value changed and
// that there is nothing to announce.

#include "platform/core/PlistValue.h"

#include <optional>

class QVSSmartBattery;

class BatteryInputs
{
public:
    BatteryInputs() = default;
    // A snapshot of battery's inputs now (the empty snapshot for no battery).
    static BatteryInputs of(const QVSSmartBattery *battery);

    bool operator==(const BatteryInputs &other) const;
    bool operator!=(const BatteryInputs &other) const { return !(*this == other); }

private:
    bool m_taken = false;
    const QVSSmartBattery *m_battery = nullptr;
    std::optional<platform::PlistValue::Dict> m_properties;
    std::optional<platform::PlistValue::Dict> m_powerSource;
    bool m_reservePower = false;
    bool m_positiveCurrents = false;
};
