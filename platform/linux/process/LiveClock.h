#pragma once
// The live clock: the system's wall clock and a monotonic clock (QElapsedTimer's reference).

#include "platform/Clock.h"

#include <memory>

namespace platform {

// A new live clock. Never nullptr.
std::unique_ptr<Clock> createLiveClock();

} // namespace platform
