/*
 * Looks up and replaces the shared attention object through the current Environment, which takes
 * the replacement.
 */
#include "platform/Attention.h"

#include "platform/Environment.h"

namespace platform {

Attention &Attention::shared()
{
    return Environment::current().attention();
}

void Attention::setShared(std::unique_ptr<Attention> object)
{
    Environment::current().replace(std::move(object));
}

} // namespace platform
