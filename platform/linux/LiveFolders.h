#pragma once
// The live folders of a Linux desktop (QStandardPaths, so the XDG variables apply).

#include <QString>

namespace platform {

// ~/.local/share/Ampervale (the first GenericDataLocation + "/Ampervale"); not created here.
QString liveApplicationSupportFolder();
// The XDG desktop folder when it exists, else "".
QString liveDesktopFolder();

} // namespace platform
