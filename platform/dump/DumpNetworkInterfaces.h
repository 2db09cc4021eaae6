#pragma once
// The network interfaces as a registry describes them (a registry dump): the services whose
// "BSD Name" is "en0", each one's parent's "IOMACAddress" data (a later service replaces an
// earlier one). Reads Registry::shared(), so it serves any registry a test installs as well.

#include "platform/NetworkInterfaces.h"

#include <memory>

namespace platform {

// A new backend over the current registry. Never nullptr.
std::unique_ptr<NetworkInterfaces> createDumpNetworkInterfaces();

} // namespace platform
