/*
 * The power sources' process-wide accessors, both forwarded to Environment::current().
 */
#include "platform/PowerSources.h"

#include "platform/Environment.h"

namespace platform {

PowerSources &PowerSources::shared()
{
    // The backend is made on this first call unless a replacement is in place.
    return Environment::current().powerSources();
}

void PowerSources::setShared(std::unique_ptr<PowerSources> object)
{
    // Destroys any earlier replacement in the current environment.
    Environment::current().replace(std::move(object));
}

} // namespace platform
