// Placeholder live backend: an empty registry. The sysfs backend replaces this file.
#include "platform/LiveRegistry.h"
#include "platform/TreeRegistry.h"

namespace platform {

std::unique_ptr<Registry> createLiveRegistry()
{
    return std::make_unique<TreeRegistry>();
}

} // namespace platform
