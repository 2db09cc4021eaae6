#pragma once
// The live sandbox backend (see Sandbox.h for what it answers).
#include "platform/Sandbox.h"

#include <memory>

namespace platform {

// A new live backend. Never nullptr.
std::unique_ptr<Sandbox> createLiveSandbox();

} // namespace platform
