#pragma once
// The live application icon: the application's window icon (QGuiApplication::setWindowIcon).
#include "platform/ApplicationIcon.h"

#include <memory>

namespace platform {

// A new live backend. Never nullptr.
std::unique_ptr<ApplicationIcon> createLiveApplicationIcon();

} // namespace platform
