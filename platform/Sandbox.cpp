/*
 * Forwards the process-wide sandbox to the current Environment, which holds and replaces it.
 */
#include "platform/Sandbox.h"

#include "platform/Environment.h"

namespace platform {

Sandbox &Sandbox::shared()
{
    return Environment::current().sandbox();
}

void Sandbox::setShared(std::unique_ptr<Sandbox> object)
{
    Environment::current().replace(std::move(object));
}

} // namespace platform
