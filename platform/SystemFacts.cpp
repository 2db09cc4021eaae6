/*
 * Reaches the shared SystemFacts through the current Environment, which takes ownership of a
 * replacement.
 */
#include "platform/SystemFacts.h"

#include "platform/Environment.h"

namespace platform {

SystemFacts &SystemFacts::shared()
{
    return Environment::current().systemFacts();
}

void SystemFacts::setShared(std::unique_ptr<SystemFacts> object)
{
    Environment::current().replace(std::move(object));
}

} // namespace platform
