/*
 * Looks up and replaces the shared application icon through the current Environment, which takes a
 * replacement passed to setShared.
 */
#include "platform/ApplicationIcon.h"

#include "platform/Environment.h"

namespace platform {

ApplicationIcon &ApplicationIcon::shared()
{
    return Environment::current().applicationIcon();
}

void ApplicationIcon::setShared(std::unique_ptr<ApplicationIcon> object)
{
    Environment::current().replace(std::move(object));
}

} // namespace platform
