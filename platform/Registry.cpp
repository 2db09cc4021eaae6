/*
 * Forwards the process-wide registry to the current Environment, which holds and replaces it.
 */
#include "platform/Registry.h"

#include "platform/Environment.h"

namespace platform {

Registry &Registry::shared()
{
    return Environment::current().registry();
}

void Registry::setShared(std::unique_ptr<Registry> object)
{
    Environment::current().replace(std::move(object));
}

} // namespace platform
