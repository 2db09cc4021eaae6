/*
 * Works out two per-user folders through QStandardPaths; neither function creates anything.
 */
#include "platform/linux/LiveFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform {

QString liveApplicationSupportFolder()
{
    const QStringList locations = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    // With no generic data location known, the path is built from the home folder's .local/share.
    if (locations.isEmpty())
        return QDir::homePath() + QStringLiteral("/.local/share/Ampervale");
    return locations.first() + QStringLiteral("/Ampervale");
}

QString liveDesktopFolder()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // A desktop folder that is configured but is not an existing directory yields "" instead of
    // its path.
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return {};
    return path;
}

} // namespace platform
