#pragma once
// The tray item over QSystemTrayIcon (StatusNotifierItem on desktops that offer it, else the X11
// system tray). See platform/Tray.h.

#include "platform/Tray.h"

#include <memory>

namespace platform {

std::unique_ptr<Tray> createLiveTray();

} // namespace platform
