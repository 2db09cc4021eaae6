#pragma once
// The live registry backend of this system (Linux: sysfs power_supply, DMI, device tree, udev).
// Registry::shared() uses it when no registry dump is named by AMPERVALE_REGISTRY.

#include "platform/Registry.h"

#include <memory>

namespace platform {

// A new live registry. Never nullptr.
std::unique_ptr<Registry> createLiveRegistry();

} // namespace platform
