/*
 * Finds the application's data folder and checks, before a file is written, that the folder can
 * hold it. prepareFolderToUseFileWithName() looks at what sits at the folder path and takes one of
 * three ways. It makes the folder when nothing is there, checks the file's own path when a folder
 * is there, and refuses anything else. Each refusal after the path is known goes through one
 * helper that logs and fills whyNot.
 */
#include "app/common/ApplicationSupportFolder.h"

#include "app/common/Logging.h"

#include "platform/Folders.h"
#include "platform/core/Log.h"
#include "platform/core/SafeFile.h"

#include <QDir>
#include <QFile>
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

bool ApplicationSupportFolder::prepareFolderToUseFileWithName(const QString &fileName, QString *whyNot)
{
    // An empty name is refused before the folder is looked up, so nothing is logged and whyNot
    // stays untouched.
    if (fileName.isEmpty())
        return false;
    const QString folder = pathOfApplicationSupportFolder();
    if (folder.isEmpty()) {
        if (whyNot)
            *whyNot = QStringLiteral("there is no folder for the application's data");
        return false;
    }
    namespace SafeFile = platform::SafeFile;
    // Logs the message at critical level, gives the caller the reason when whyNot is given, and
    // answers false, so each refusal is a single return.
    auto refuse = [&](const QString &message, const QString &reason) {
        qCCritical(lcFiles).noquote() << message;
        if (whyNot)
            *whyNot = reason;
        return false;
    };

    const QFileInfo folderInfo(folder);
    if (!folderInfo.exists()) {
        // Nothing there, or a link that leads nowhere (its target is made).
        QString reason;
        if (!SafeFile::makeFolders(QFile::encodeName(folder), &reason))
            return refuse(QStringLiteral("Cannot work with persistent data: support folder could not be created."),
                          QStringLiteral("the folder %1 could not be made: %2").arg(SafeFile::shownPath(folder), reason));
        // A folder that was just made is empty, so the file's path cannot be blocked and is not
        // checked.
        return true;
    }
    if (folderInfo.isDir()) {
        const QString file = QDir(folder).filePath(fileName);
        // Only a folder in the file's place blocks it; an existing regular file there passes and
        // is left for the writer to replace.
        if (QFileInfo(file).isDir())
            return refuse(QStringLiteral("Cannot work with persistent data: destination path blocked by user folder."),
                          SafeFile::checkPath(file).reason);
        return true;
    }
    return refuse(QStringLiteral("Cannot work with persistent data: folder path blocked by user file."),
                  QStringLiteral("%1 is not a folder").arg(SafeFile::shownPath(folder)));
}
