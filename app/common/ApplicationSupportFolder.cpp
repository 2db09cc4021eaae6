#include "app/common/ApplicationSupportFolder.h"

#include "app/common/Logging.h"

#include "platform/Folders.h"
#include "platform/core/Log.h"

#include <QDir>
#include <QFileInfo>

using platform::lcFiles;

QString ApplicationSupportFolder::pathOfApplicationSupportFolder()
{
    const QString path = platform::Folders::applicationSupport();
    if (path.isEmpty()) {
        qCCritical(lcFiles).noquote() << QStringLiteral("Could not access persistent data: OS does not know default location.");
        return {};
    }
    return path;
}

bool ApplicationSupportFolder::prepareFolderToUseFileWithName(const QString &fileName)
{
    if (fileName.isEmpty())
        return false;
    const QString folder = pathOfApplicationSupportFolder();
    if (folder.isEmpty())
        return false;

    const QFileInfo folderInfo(folder);
    if (!folderInfo.exists() && !folderInfo.isSymLink()) {
        if (!QDir().mkpath(folder)) {
            qCCritical(lcFiles).noquote() << QStringLiteral("Cannot work with persistent data: support folder could not be created.");
            return false;
        }
        return true;
    }
    if (folderInfo.isDir()) {
        if (QFileInfo(QDir(folder).filePath(fileName)).isDir()) {
            qCCritical(lcFiles).noquote() << QStringLiteral("Cannot work with persistent data: destination path blocked by user folder.");
            return false;
        }
        return true;
    }
    qCCritical(lcFiles).noquote() << QStringLiteral("Cannot work with persistent data: folder path blocked by user file.");
    return false;
}
