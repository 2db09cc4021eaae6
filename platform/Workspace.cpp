/*
 * Forwards the shared Workspace to the current Environment, which holds it and replaces it.
 */
#include "platform/Workspace.h"

#include "platform/Environment.h"

namespace platform {

Workspace &Workspace::shared()
{
    return Environment::current().workspace();
}

void Workspace::setShared(std::unique_ptr<Workspace> object)
{
    Environment::current().replace(std::move(object));
}

} // namespace platform
