#pragma once
// A registry dump file, loaded once and shared by every dump backend (registry, power sources,
// system facts, network interfaces, Bluetooth central); Environment::createDefault() loads it.
//
// Forms: the plain output of the registry tool's archive mode (one root entry dict, or an array of
// them) taken as the IOService plane; or a dict with "IORegistry", "IODeviceTree", "PowerSources",
// "BatteryWarningLevel", "ExternalPowerAdapterDetails", "sysctl", "OperatingSystem", "HostUUID",
// "ComputerName", "Processes", "Bluetooth". A file that cannot be read, is over 16 MiB or nests
// deeper than 256 levels logs an error and loads as empty.

#include "platform/core/PlistValue.h"

#include <optional>

namespace platform {

class DumpFile
{
public:
    // Loads a dump; an unreadable one gives an empty dump (logged).
    static DumpFile load(const QString &path);
    static DumpFile fromValue(const PlistValue &root);

    // Whether the dump has a facility's key ("IORegistry", "PowerSources", "sysctl", ...):
    // Environment::createDefault() serves that facility from it.
    bool covers(const QString &key) const { return m_contents.contains(key); }

    // The normalised top-level dict (the plain form becomes {"IORegistry": root}).
    const PlistValue::Dict &contents() const { return m_contents; }
    PlistValue value(const QString &key) const { return m_contents.value(key); }
    bool isEmpty() const { return m_contents.isEmpty(); }

private:
    PlistValue::Dict m_contents;
};

} // namespace platform
