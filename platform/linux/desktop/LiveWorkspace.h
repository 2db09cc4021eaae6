#pragma once
// The live workspace of a Linux desktop (see Workspace.h for what it answers).
#include "platform/Workspace.h"

#include <memory>

namespace platform {

// A new live backend. Never nullptr.
std::unique_ptr<Workspace> createLiveWorkspace();

} // namespace platform
