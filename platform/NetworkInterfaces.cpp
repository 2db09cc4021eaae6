/*
 * The network interfaces' process-wide accessors, both lookups into the current environment.
 */
#include "platform/NetworkInterfaces.h"

#include "platform/Environment.h"

namespace platform {

NetworkInterfaces &NetworkInterfaces::shared()
{
    // Answers the replacement when one is in place, else the environment's backend.
    return Environment::current().networkInterfaces();
}

void NetworkInterfaces::setShared(std::unique_ptr<NetworkInterfaces> interfaces)
{
    // nullptr puts the environment's own backend back.
    Environment::current().replace(std::move(interfaces));
}

} // namespace platform
