#pragma once
// Well-known folders, looked up in Environment::current() (live: platform/linux/LiveFolders, which
// follows the XDG variables XDG_DATA_HOME, XDG_CONFIG_HOME, HOME, ignoring a relative XDG value and
// keeping the bytes of each; tests: temporary folders).

#include <QString>

namespace platform {

namespace Folders {

// ~/.local/share/Ampervale (XDG_DATA_HOME + "/Ampervale"); not created here.
QString applicationSupport();
// The XDG desktop folder when it exists, else "" (callers then fall back as their feature says).
QString desktop();
// /tmp (or TMPDIR).
QString temporary();

// Fixed answers in the current environment (an empty text restores the environment's own).
void setApplicationSupportOverride(const QString &path);
void setDesktopOverride(const QString &path);

} // namespace Folders
} // namespace platform
