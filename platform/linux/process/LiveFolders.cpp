#include "platform/linux/process/LiveFolders.h"

#include "platform/FileNotes.h"
#include "platform/HomeFolder.h"
#include "platform/core/SafeFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform {

QString liveApplicationSupportFolder()
{
    // Not QStandardPaths: Qt 6.4 takes a relative XDG_DATA_HOME as it stands (a folder in the
    // working folder) and turns a HOME that is not UTF-8 into another folder's name.
    QString whyNot;
    const QString dataHome = HomeFolder::dataHome(&whyNot);
    if (dataHome.isEmpty()) {
        // Not swapped for another folder: the data of this run lives in memory, and the user is told.
        FileNotes::shared().noteByBytes(HomeFolder::dataHomeBytes() + "/Ampervale", SafeFile::FileTrouble::CannotUse, whyNot);
        return {};
    }
    return dataHome + QStringLiteral("/Ampervale");
}

QString liveDesktopFolder()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return {};
    return path;
}

} // namespace platform
