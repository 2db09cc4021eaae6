// Registry dump loader: any bytes must give a (possibly empty) registry, never a crash.
#include "fuzz/FuzzInput.h"
#include "platform/dump/DumpFile.h"
#include "platform/dump/DumpRegistry.h"
#include "platform/core/PropertyList.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzInput(data, size);
    const auto value = platform::PropertyList::read(bytes);
    if (!value)
        return 0;
    // Whatever the property list holds is converted to a dump, and a registry is built over it.
    const platform::DumpFile dump = platform::DumpFile::fromValue(*value);
    platform::DumpRegistry registry(dump);
    if (auto batteries = registry.matchingServices(QStringLiteral("AppleSmartBattery"), false)) {
        // Each handle from the match is released after its properties are read, as callers of the
        // registry do.
        for (platform::RegistryHandle h : *batteries) {
            (void)registry.properties(h);
            registry.release(h);
        }
    }
    // Every handle that the walk from the service plane's root returns is released as well.
    if (auto all = registry.iterate(registry.rootEntry(platform::kIOServicePlane), platform::kIOServicePlane, true))
        for (platform::RegistryHandle h : *all)
            registry.release(h);
    return 0;
}
