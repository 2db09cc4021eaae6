/*
 * Lets programs a test starts run as the fixed other user. It tells whether the test runs as root
 * and gives up root in a child. It also gives each built program a path that every user can reach,
 * a hard link or a copy made once per path and reused.
 */
#include "common/OtherUser.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace OtherUser {

bool testRunsAsRoot()
{
    return ::geteuid() == 0;
}

bool become()
{
    // Groups and group id go first: once setuid has given up root, these calls would fail.
    return ::setgroups(0, nullptr) == 0 && ::setgid(kGid) == 0 && ::setuid(kUid) == 0;
}

QString programItCanRun(const QString &built)
{
    // Both statics live for the whole run; the folder is removed at exit. The counter prefix keeps
    // two builds with the same file name apart.
    static QTemporaryDir folder;
    static QHash<QString, QString> reachable;
    if (reachable.contains(built))
        return reachable.value(built);
    if (!folder.isValid())
        return built;
    const QString copy = folder.filePath(QString::number(reachable.size()) + QLatin1Char('-') + QFileInfo(built).fileName());
    // A hard link fails across file systems; a copy is tried then.
    if (::link(QFile::encodeName(built).constData(), QFile::encodeName(copy).constData()) != 0 && !QFile::copy(built, copy))
        return built;
    ::chmod(QFile::encodeName(copy).constData(), 0755);
    ::chmod(QFile::encodeName(folder.path()).constData(), 0755);
    reachable.insert(built, copy);
    return copy;
}

} // namespace OtherUser
