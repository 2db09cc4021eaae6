/*
 * Looks up the effective user's home folder in the password database, and fills in HOME from that
 * entry when the environment lacks it.
 */
#include "platform/HomeFolder.h"

#include "platform/core/Log.h"

#include <QByteArray>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace platform::HomeFolder {

QString accountHomeFolder()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it knows no limit, so a 16384-byte buffer is used instead.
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
        return QString::fromLocal8Bit(home);
    const QString account = accountHomeFolder();
    // An empty or relative directory is never put into HOME; the caller gets "" along with a
    // critical log message.
    if (account.isEmpty() || !account.startsWith(QLatin1Char('/'))) {
        qCCritical(lcLifecycle, "HomeFolder: HOME is not set and the user's account names no home folder.");
        return QString();
    }
    qputenv("HOME", account.toLocal8Bit());
    qCWarning(lcLifecycle, "HomeFolder: HOME is not set; using the account's home folder %s.", qUtf8Printable(account));
    return account;
}

} // namespace platform::HomeFolder
