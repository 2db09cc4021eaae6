/*
 * Answers the well-known folders from the current environment and puts fixed folders in place
 * there; only the temporary folder bypasses the environment.
 */
#include "platform/Folders.h"

#include "platform/Environment.h"

#include <QDir>

namespace platform {

QString Folders::applicationSupport()
{
    return Environment::current().applicationSupportFolder();
}

QString Folders::desktop()
{
    return Environment::current().desktopFolder();
}

QString Folders::temporary()
{
    // Taken straight from Qt, so neither an environment nor an override changes it.
    return QDir::tempPath();
}

void Folders::setApplicationSupportOverride(const QString &path)
{
    // Applies to whichever environment is current now; installing another environment later does
    // not carry the override over.
    Environment::current().replaceApplicationSupportFolder(path);
}

void Folders::setDesktopOverride(const QString &path)
{
    Environment::current().replaceDesktopFolder(path);
}

} // namespace platform
