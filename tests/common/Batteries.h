#pragma once
// Property dictionaries of "AppleSmartBattery" registry entries for tests (install them with
// ScopedTestEnvironment::installBatteries).

#include "platform/core/PlistValue.h"

#include <initializer_list>
#include <utility>

namespace test_batteries {

using platform::PlistValue;

// battery with changes applied: each key set to its value, or removed where the value is null.
PlistValue::Dict with(PlistValue::Dict battery, std::initializer_list<std::pair<const char *, PlistValue>> changes);

// A battery of an Intel notebook: 2500 of 5000 mAh (50 %), discharging at 2 A, 185 minutes left,
// three cells, manufacturer "SMP" and a manufacturing date.
PlistValue::Dict notebookBattery();
// A complete battery of an Intel machine, as the controller reports it (with lifetime data, serial
// numbers, adapter details and failure status).
PlistValue::Dict intelBattery();
// A complete battery of an Apple-silicon machine (capacities in percent at the plain keys, the
// milliampere-hours at the "AppleRaw" keys).
PlistValue::Dict appleSiliconBattery();
// Only the eight required keys, each -1 or false, as a sparse battery reads.
PlistValue::Dict sparseBattery();

} // namespace test_batteries
