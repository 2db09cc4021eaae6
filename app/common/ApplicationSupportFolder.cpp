#include "app/common/ApplicationSupportFolder.h"

#include "platform/Folders.h"
#include "platform/core/Log.h"

#include <QDir>
#include <QFileInfo>

using platform::lcDefault;

QString ApplicationSupportFolder::pathOfApplicationSupportFolder()
{
    const QString path = platform::Folders::applicationSupport();
    if (path.isEmpty()) {
        qCCritical(lcDefault).noquote() << QStringLiteral("Could not access persistent data: OS does not know default location.");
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
            qCCritical(lcDefault).noquote() << QStringLiteral("Cannot work with persistent data: support folder could not be created.");
            return false;
        }
        return true;
    }
    if (folderInfo.isDir()) {
        if (QFileInfo(QDir(folder).filePath(fileName)).isDir()) {
            qCCritical(lcDefault).noquote() << QStringLiteral("Cannot work with persistent data: destination path blocked by user folder.");
            return false;
        }
        return true;
    }
    qCCritical(lcDefault).noquote() << QStringLiteral("Cannot work with persistent data: folder path blocked by user file.");
    return false;
}
