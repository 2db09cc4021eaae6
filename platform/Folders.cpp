#include "platform/Folders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform {

namespace {

QString &applicationSupportOverride()
{
    static QString path;
    return path;
}

QString &desktopOverride()
{
    static QString path;
    return path;
}

} // namespace

QString Folders::applicationSupport()
{
    if (!applicationSupportOverride().isEmpty())
        return applicationSupportOverride();
    const QStringList locations = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    if (locations.isEmpty())
        return QDir::homePath() + QStringLiteral("/.local/share/Ampervale");
    return locations.first() + QStringLiteral("/Ampervale");
}

QString Folders::desktop()
{
    if (!desktopOverride().isEmpty())
        return desktopOverride();
    const QString path = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return {};
    return path;
}

QString Folders::temporary()
{
    return QDir::tempPath();
}

void Folders::setApplicationSupportOverride(const QString &path)
{
    applicationSupportOverride() = path;
}

void Folders::setDesktopOverride(const QString &path)
{
    desktopOverride() = path;
}

} // namespace platform
