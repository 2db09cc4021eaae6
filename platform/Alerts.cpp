/*
 * Hands out and replaces the process-wide alerts object through the current Environment.
 */
#include "platform/Alerts.h"

#include "platform/Environment.h"

namespace platform {

Alerts &Alerts::shared()
{
    return Environment::current().alerts();
}

void Alerts::setShared(std::unique_ptr<Alerts> alerts)
{
    Environment::current().replace(std::move(alerts));
}

} // namespace platform
