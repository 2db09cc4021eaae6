#pragma once
// The live folders of a Linux desktop, by the XDG rules (HomeFolder::dataHome; the desktop through
// QStandardPaths).

#include <QString>

namespace platform {

// XDG_DATA_HOME (an absolute one, else ~/.local/share) + "/Ampervale"; not created here. "" without
// a home folder.
QString liveApplicationSupportFolder();
// The XDG desktop folder when it exists, else "".
QString liveDesktopFolder();

} // namespace platform
