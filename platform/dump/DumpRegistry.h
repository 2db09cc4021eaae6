#pragma once
// The registry dump backend: a TreeRegistry built from a DumpFile.
//
// "IORegistry" (one root entry dict, or an array of them under a synthetic "Root" entry of class
// IORegistryEntry) becomes the IOService plane, "IODeviceTree" the IODeviceTree plane. An entry
// dict gives IOObjectClass (class), IORegistryEntryName (name; the class when absent),
// IORegistryEntryLocation (location) and IORegistryEntryChildren (children, in order); every other
// key is a property. Malformed parts (an entry that is no dict) are skipped with a logged warning.

#include "platform/dump/DumpFile.h"
#include "platform/TreeRegistry.h"

namespace platform {

class DumpRegistry : public TreeRegistry
{
    Q_OBJECT
public:
    explicit DumpRegistry(const DumpFile &dump);

private:
    void addPlane(const QString &plane, const PlistValue &root);
};

// A new dump registry. Never nullptr.
std::unique_ptr<Registry> createDumpRegistry(const DumpFile &dump);

} // namespace platform
