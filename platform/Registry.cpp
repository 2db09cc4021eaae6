#include "platform/Registry.h"

#include "platform/dump/DumpFile.h"
#include "platform/dump/DumpRegistry.h"
#include "platform/linux/LiveRegistry.h"

namespace platform {

namespace {
// Created on first use and never destroyed, so that handles given back during shutdown still
// find their registry.
Registry *s_shared = nullptr;
} // namespace

Registry &Registry::shared()
{
    if (!s_shared) {
        const DumpFile &dump = DumpFile::environment();
        if (dump.covers(QStringLiteral("IORegistry")))
            s_shared = new DumpRegistry(dump);
        else
            s_shared = createLiveRegistry().release();
    }
    return *s_shared;
}

void Registry::setShared(std::unique_ptr<Registry> registry)
{
    delete s_shared;
    s_shared = registry.release();
}

} // namespace platform
