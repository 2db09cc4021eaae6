#include "platform/HomeFolder.h"

#include "platform/core/Log.h"
#include "platform/core/SafeFile.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace platform::HomeFolder {

QString accountHomeFolder()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size_t(size > 0 ? size : 16384));
    struct passwd entry {};
    struct passwd *found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return QString();
    return QString::fromLocal8Bit(found->pw_dir);
}

QString ensureHomeVariable()
{
    const QByteArray home = qgetenv("HOME");
    if (!home.isEmpty())
        return pathKeepingBytes(home);
    const QString account = accountHomeFolder();
    if (account.isEmpty() || !account.startsWith(QLatin1Char('/'))) {
        qCCritical(lcLifecycle, "HomeFolder: HOME is not set and the user's account names no home folder.");
        return QString();
    }
    qputenv("HOME", account.toLocal8Bit());
    qCWarning(lcLifecycle, "HomeFolder: HOME is not set; using the account's home folder %s.", qUtf8Printable(account));
    return account;
}

namespace {

bool isUtf8(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

// The XDG variable's value when it is an absolute path, else fallback below HOME.
QString baseFolder(const char *variable, const char *belowHome, QString *whyNot)
{
    const QByteArray value = qgetenv(variable);
    if (value.startsWith('/'))
        return pathKeepingBytes(value, whyNot);
    if (!value.isEmpty()) {
        static QHash<QByteArray, bool> reported;
        if (!reported.value(variable)) {
            reported.insert(variable, true);
            qCWarning(lcFiles, "HomeFolder: %s=%s is not an absolute path and is ignored, as the XDG rules say.",
                      variable, value.constData());
        }
    }
    const QByteArray home = qgetenv("HOME");
    if (!home.startsWith('/')) {
        if (whyNot)
            *whyNot = QStringLiteral("HOME names no absolute folder");
        return QString();
    }
    return pathKeepingBytes(home + belowHome, whyNot);
}

} // namespace

QByteArray configHomeBytes()
{
    const QByteArray value = qgetenv("XDG_CONFIG_HOME");
    return value.startsWith('/') ? value : qgetenv("HOME") + "/.config";
}

QByteArray dataHomeBytes()
{
    const QByteArray value = qgetenv("XDG_DATA_HOME");
    return value.startsWith('/') ? value : qgetenv("HOME") + "/.local/share";
}

QString configHome(QString *whyNot)
{
    return baseFolder("XDG_CONFIG_HOME", "/.config", whyNot);
}

QString dataHome(QString *whyNot)
{
    return baseFolder("XDG_DATA_HOME", "/.local/share", whyNot);
}

QString pathKeepingBytes(const QByteArray &path, QString *whyNot)
{
    if (isUtf8(path))
        return QString::fromUtf8(path);
    // Up to and with the last component that is not UTF-8 (UTF-8 never holds the byte of "/", so a
    // component can be checked alone); the rest is text.
    const QByteArrayList parts = path.split('/');
    qsizetype last = parts.size() - 1;
    while (last > 0 && isUtf8(parts.at(last)))
        --last;
    const QByteArray folder = parts.mid(0, last + 1).join('/');
    const QByteArray rest = parts.mid(last + 1).join('/');

    // Each folder is opened once and held for the rest of the process; one that cannot be is
    // tried again each time (it may come), and logged when its reason changes.
    static QHash<QByteArray, int> opened;
    static QHash<QByteArray, QString> failed;
    int fd = opened.value(folder, -1);
    if (fd < 0) {
        QString reason;
        if (!SafeFile::makeFolders(folder, &reason)
            || (fd = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC)) < 0) {
            if (reason.isEmpty())
                reason = QString::fromLocal8Bit(std::strerror(errno));
            if (failed.value(folder) != reason) {
                failed.insert(folder, reason);
                qCCritical(lcFiles).noquote() << QStringLiteral("HomeFolder: the folder %1 can be neither made nor opened: %2.")
                                                     .arg(SafeFile::shownPathOfBytes(folder), reason);
            }
            if (whyNot)
                *whyNot = reason;
            return QString();
        }
        failed.remove(folder);
        opened.insert(folder, fd);
        // Alerts and the log name the folder the user knows, not the process's own handle on it.
        SafeFile::registerHeldFolder(QStringLiteral("/proc/self/fd/%1").arg(fd), folder);
    }
    QString answer = QStringLiteral("/proc/self/fd/%1").arg(fd);
    if (!rest.isEmpty())
        answer += QLatin1Char('/') + QString::fromUtf8(rest);
    return answer;
}

} // namespace platform::HomeFolder
