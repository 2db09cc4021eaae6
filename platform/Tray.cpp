/*
 * Reaches the shared Tray through the current Environment, which takes ownership of a replacement.
 */
#include "platform/Tray.h"

#include "platform/Environment.h"

namespace platform {

Tray &Tray::shared()
{
    return Environment::current().tray();
}

void Tray::setShared(std::unique_ptr<Tray> object)
{
    Environment::current().replace(std::move(object));
}

} // namespace platform
