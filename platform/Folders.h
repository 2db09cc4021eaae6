#pragma once
// Well-known folders. Tests point them at a temporary directory through the XDG variables
// (XDG_DATA_HOME, XDG_CONFIG_HOME, HOME) before first use, or with setOverride().

#include <QString>

namespace platform {

namespace Folders {

// ~/.local/share/Ampervale (the first GenericDataLocation + "/Ampervale"); not created here.
QString applicationSupport();
// The XDG desktop folder when it exists, else "" (callers then fall back as their feature says).
QString desktop();
// /tmp (or TMPDIR).
QString temporary();

// Tests: fixed answers (an empty text restores the computed one).
void setApplicationSupportOverride(const QString &path);
void setDesktopOverride(const QString &path);

} // namespace Folders
} // namespace platform
