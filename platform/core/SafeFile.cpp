#include "platform/core/SafeFile.h"

#include "platform/Clock.h"
#include "platform/core/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

enum class Aside { Move, Copy };

std::function<QString(SafeFile::Operation, const QString &)> &failureHook()
{
    static std::function<QString(SafeFile::Operation, const QString &)> hook;
    return hook;
}

// The failure a test asked for, or "".
QString injectedFailure(SafeFile::Operation operation, const QString &path)
{
    return failureHook() ? failureHook()(operation, path) : QString();
}

QString setAside(const QString &path, const QString &reason, Aside how)
{
    const QFileInfo info(path);
    const bool special = SafeFile::isSpecialFile(path);
    if (!special && (!info.exists() || !info.isFile()))
        return {};
    // A link to a regular file is the user's: it stays, and what it leads to is copied aside.
    if (!special && how == Aside::Move && info.isSymLink())
        how = Aside::Copy;
    const QString aside = SafeFile::unreadableAsidePath(path);
    // A special file is renamed, never copied (that would read it): the entry itself moves.
    const bool done = injectedFailure(SafeFile::Operation::SetAside, path).isEmpty()
        && (special ? ::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) == 0
                    : how == Aside::Move ? QFile::rename(path, aside)
                                         : QFile::copy(path, aside));
    if (!done) {
        qCCritical(lcFiles).noquote()
            << QStringLiteral("SafeFile: the file %1 could not be read (%2) and could not be %3 aside to %4.")
                   .arg(path, reason, how == Aside::Move ? QStringLiteral("moved") : QStringLiteral("copied"), aside);
        return {};
    }
    qCCritical(lcFiles).noquote()
        << QStringLiteral("SafeFile: the file %1 could not be read (%2); it was %3 to %4.")
               .arg(path, reason, how == Aside::Move ? QStringLiteral("renamed") : QStringLiteral("copied"), aside);
    return aside;
}

QString timeStampedPath(const QString &path, const QString &infix)
{
    const QString base = path + infix + Clock::shared().now().toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString candidate = base;
    for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = base + QLatin1Char('-') + QString::number(n);
    return candidate;
}

} // namespace

// The file's error text with the system's reason (a full disk is otherwise often "Unknown error").
QString failureReason(const QFileDevice &file, int systemError)
{
    QString reason = file.errorString();
    if (systemError == 0)
        return reason;
    const QString system = QString::fromLocal8Bit(std::strerror(systemError));
    if (reason.contains(system))
        return reason;
    if (reason.isEmpty() || reason == QLatin1String("Unknown error"))
        return system;
    return reason + QStringLiteral(" (") + system + QLatin1Char(')');
}

bool SafeFile::isSpecialFile(const QString &path)
{
    struct stat entry;
    const QByteArray name = QFile::encodeName(path);
    if (path.isEmpty() || ::lstat(name.constData(), &entry) != 0)
        return false;
    struct stat target;
    if (S_ISLNK(entry.st_mode) && ::stat(name.constData(), &target) != 0)
        return false;   // a link that leads nowhere: writing makes a regular file there
    const mode_t mode = S_ISLNK(entry.st_mode) ? target.st_mode : entry.st_mode;
    return !S_ISREG(mode) && !S_ISDIR(mode);
}

bool SafeFile::openRegularFileForReading(QFile &file, const QString &path, QString *error)
{
    // A socket cannot even be opened (ENXIO): said as what it is, like any other special file.
    if (isSpecialFile(path)) {
        if (error)
            *error = QStringLiteral("it is not a regular file");
        return false;
    }
    // Opened without waiting (a named pipe with no writer would block the open for ever), then
    // checked on the open file itself.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        if (error)
            *error = QStringLiteral("it is not a regular file");
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file.setFileName(path);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool SafeFile::isUnreadableForLackOfPermission(const QString &path, QString *error)
{
    struct stat info;
    const QByteArray name = QFile::encodeName(path);
    if (path.isEmpty() || ::stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    const int systemError = errno;
    if (systemError != EACCES && systemError != EPERM)
        return false;
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(systemError));
    return true;
}

namespace {

QStringList &filesWithoutPermission()
{
    static QStringList files;
    return files;
}

} // namespace

void SafeFile::noteFileWithoutPermission(const QString &path)
{
    if (!filesWithoutPermission().contains(path))
        filesWithoutPermission().append(path);
}

QStringList SafeFile::takeFilesWithoutPermission()
{
    return std::exchange(filesWithoutPermission(), QStringList());
}

bool SafeFile::writeAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    if (isSpecialFile(path)) {
        if (error)
            *error = QStringLiteral("%1 is not a regular file").arg(path);
        return false;
    }
    QSaveFile file(path);
    // Unbuffered, so that a write the disk cuts short is seen here: QSaveFile (Qt 6.4) commits the
    // temporary file even when the flush of its buffer at commit() wrote only part of the bytes.
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = failureReason(file, errno);
        return false;
    }
    errno = 0;
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const int systemError = errno;
        if (error)
            *error = failureReason(file, systemError);
        file.cancelWriting();
        return false;
    }
    if (const QString failure = injectedFailure(Operation::Write, path); !failure.isEmpty()) {
        if (error)
            *error = failure;
        file.cancelWriting();
        return false;
    }
    errno = 0;
    if (!file.commit()) {
        if (error)
            *error = failureReason(file, errno);
        return false;
    }
    return true;
}

QString SafeFile::unreadableAsidePath(const QString &path)
{
    return timeStampedPath(path, QStringLiteral(".unreadable-"));
}

QString SafeFile::previousCopyPath(const QString &path)
{
    return timeStampedPath(path, QStringLiteral(".previous-"));
}

QString SafeFile::moveUnreadableFileAside(const QString &path, const QString &reason)
{
    return setAside(path, reason, Aside::Move);
}

QString SafeFile::copyUnreadableFileAside(const QString &path, const QString &reason)
{
    return setAside(path, reason, Aside::Copy);
}

QString SafeFile::keepCopyBeforeRewriting(const QString &path, const QString &reason)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return {};
    const QString copy = previousCopyPath(path);
    if (!injectedFailure(Operation::SetAside, path).isEmpty() || !QFile::copy(path, copy)) {
        qCCritical(lcFiles).noquote()
            << QStringLiteral("SafeFile: a copy of %1 (%2) could not be kept at %3 before rewriting it.")
                   .arg(path, reason, copy);
        return {};
    }
    qCWarning(lcFiles).noquote()
        << QStringLiteral("SafeFile: kept a copy of %1 (%2) before rewriting it: %3.").arg(path, reason, copy);
    return copy;
}

int SafeFile::removeLeftoverTemporaryFiles(const QString &folder, const std::function<bool(const QString &name)> &isOwnFile)
{
    static const QRegularExpression temporaryName(QStringLiteral("^(.+)\\.[A-Za-z0-9]{6}$"));
    int removed = 0;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        const QRegularExpressionMatch match = temporaryName.match(entry.fileName());
        if (!match.hasMatch() || entry.isSymLink() || !isOwnFile(match.captured(1)))
            continue;
        // An all-lowercase word ("backup") is more likely a user's copy than six random characters.
        if (entry.fileName().right(6) == entry.fileName().right(6).toLower()
            && !entry.fileName().right(6).contains(QRegularExpression(QStringLiteral("[0-9]"))))
            continue;
        if (QFile::remove(entry.filePath())) {
            ++removed;
            qCWarning(lcFiles).noquote()
                << QStringLiteral("SafeFile: removed %1, left over from an interrupted write.").arg(entry.filePath());
        } else {
            qCWarning(lcFiles).noquote()
                << QStringLiteral("SafeFile: %1, left over from an interrupted write, cannot be removed.").arg(entry.filePath());
        }
    }
    return removed;
}

void SafeFile::setFailureHookForTesting(std::function<QString(Operation operation, const QString &path)> hook)
{
    failureHook() = std::move(hook);
}

} // namespace platform
