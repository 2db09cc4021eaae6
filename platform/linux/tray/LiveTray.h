#pragma once
// The tray item: a StatusNotifierItem of its own (StatusNotifierItem.h) while a
// StatusNotifierWatcher runs on the session bus, else QSystemTrayIcon's XEmbed item in the X11
// system tray, whose manager is followed by the X server's events. See platform/Tray.h.

#include "platform/Tray.h"

#include <memory>

namespace platform {

std::unique_ptr<Tray> createLiveTray();

} // namespace platform
