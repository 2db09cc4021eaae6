#include "platform/core/SafeFile.h"

#include "platform/core/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <cerrno>
#include <climits>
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

QString setAside(const QString &path, const QString &reason, Aside how, const QDateTime &now)
{
    const QFileInfo info(path);
    const bool special = SafeFile::isSpecialFile(path);
    if (!special && (!info.exists() || !info.isFile()))
        return {};
    // A link to a regular file is the user's: it stays, and what it leads to is copied aside.
    if (!special && how == Aside::Move && info.isSymLink())
        how = Aside::Copy;
    const QString aside = SafeFile::unreadableAsidePath(path, now);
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

QString timeStampedPath(const QString &path, const QString &infix, const QDateTime &now)
{
    const QString base = path + infix + now.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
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

bool SafeFile::isPermissionError(int systemError)
{
    return systemError == EACCES || systemError == EPERM;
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
    if (!isPermissionError(systemError))
        return false;
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(systemError));
    return true;
}

namespace {

QString systemReason(int systemError)
{
    return QString::fromLocal8Bit(std::strerror(systemError));
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return ".";
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

// Where the links at path lead in the end, without needing the end to exist ("" for a loop or too
// many links in a row).
QByteArray finalTarget(QByteArray path)
{
    for (int links = 0; links < 40; ++links) {
        struct stat entry;
        if (::lstat(path.constData(), &entry) != 0 || !S_ISLNK(entry.st_mode))
            return path;
        QByteArray target(qsizetype(entry.st_size > 0 ? entry.st_size : PATH_MAX), '\0');
        const ssize_t length = ::readlink(path.constData(), target.data(), size_t(target.size()));
        if (length <= 0)
            return path;
        target.truncate(length);
        path = target.startsWith('/') ? target : folderOf(path) + '/' + target;
    }
    return {};
}

// The first folder on the way to path that this process may not enter ("" when there is none).
QByteArray folderThatCannotBeEntered(const QByteArray &path)
{
    for (qsizetype slash = path.indexOf('/', 1); slash > 0; slash = path.indexOf('/', slash + 1)) {
        const QByteArray folder = path.left(slash);
        struct stat info;
        if (::stat(folder.constData(), &info) == 0 && S_ISDIR(info.st_mode) && ::access(folder.constData(), X_OK) != 0)
            return folder;
    }
    return {};
}

// Whether a file at target (which need not exist) can be made or replaced by writing a temporary
// file beside it and renaming it into place, the missing folders on the way made. A file of another
// account is never replaced, whatever its mode: the rename would take it from its owner.
bool canReplace(const QByteArray &target, QString *reason, bool *forLackOfPermission)
{
    struct stat info;
    if (::stat(target.constData(), &info) == 0) {
        if (info.st_uid != ::geteuid()) {
            *reason = QStringLiteral("the file belongs to another account");
            *forLackOfPermission = true;
            return false;
        }
        if (::access(target.constData(), W_OK) != 0) {
            *forLackOfPermission = SafeFile::isPermissionError(errno);
            *reason = QStringLiteral("the file may not be written: %1").arg(systemReason(errno));
            return false;
        }
    }
    // The nearest folder that exists on the way: the missing ones are made in it.
    QByteArray folder = folderOf(target);
    while (::stat(folder.constData(), &info) != 0) {
        if (errno != ENOENT) {
            *forLackOfPermission = SafeFile::isPermissionError(errno);
            *reason = QStringLiteral("the folder %1 cannot be reached: %2")
                          .arg(SafeFile::shownPath(QFile::decodeName(folder)), systemReason(errno));
            return false;
        }
        if (folder == "/" || folder == ".")
            break;
        folder = folderOf(folder);
    }
    if (!S_ISDIR(info.st_mode)) {
        *reason = QStringLiteral("%1 is not a folder").arg(SafeFile::shownPath(QFile::decodeName(folder)));
        return false;
    }
    if (::access(folder.constData(), W_OK | X_OK) != 0) {
        *forLackOfPermission = SafeFile::isPermissionError(errno);
        *reason = QStringLiteral("the folder %1 may not be written: %2")
                      .arg(SafeFile::shownPath(QFile::decodeName(folder)), systemReason(errno));
        return false;
    }
    return true;
}

// Makes folder and the folders on the way, following links that lead nowhere to what they name;
// links counts the links followed so far (a loop ends with ELOOP). 0, or the system's error.
int makeFolderPath(const QByteArray &folder, int links)
{
    if (links > 40)
        return ELOOP;
    for (qsizetype slash = folder.indexOf('/', 1);; slash = folder.indexOf('/', slash + 1)) {
        const QByteArray part = slash < 0 ? folder : folder.left(slash);
        struct stat info;
        if (!part.isEmpty() && ::stat(part.constData(), &info) != 0) {
            if (errno != ENOENT)
                return errno;
            if (::lstat(part.constData(), &info) == 0 && S_ISLNK(info.st_mode)) {
                // A link that leads nowhere: what it names is made, through any links on its way.
                QByteArray target(PATH_MAX, '\0');
                const ssize_t length = ::readlink(part.constData(), target.data(), size_t(target.size()));
                if (length <= 0)
                    return errno ? errno : ENOENT;
                target.truncate(length);
                if (!target.startsWith('/'))
                    target = folderOf(part) + '/' + target;
                if (const int error = makeFolderPath(target, links + 1))
                    return error;
            } else if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST) {
                return errno;
            }
            if (::stat(part.constData(), &info) != 0)
                return errno;
        }
        if (!part.isEmpty() && !S_ISDIR(info.st_mode))
            return ENOTDIR;
        if (slash < 0)
            return 0;
    }
}

} // namespace

bool SafeFile::makeFoldersFor(const QString &path, QString *error)
{
    const QByteArray target = finalTarget(QFile::encodeName(path));
    if (target.isEmpty()) {
        if (error)
            *error = systemReason(ELOOP);
        return false;
    }
    return makeFolders(folderOf(target), error);
}

bool SafeFile::makeFolders(const QByteArray &folder, QString *error)
{
    const int systemError = makeFolderPath(folder, 0);
    if (systemError != 0 && error)
        *error = systemReason(systemError);
    return systemError == 0;
}

SafeFile::PathCheck SafeFile::checkPath(const QString &path)
{
    PathCheck check;
    const QByteArray name = QFile::encodeName(path);
    auto refused = [&](int systemError) {
        check.reason = systemReason(systemError);
        if (isPermissionError(systemError)) {
            check.state = PathState::NoPermission;
            const QByteArray target = finalTarget(name);
            check.blockingFolder = QFile::decodeName(folderThatCannotBeEntered(target.isEmpty() ? name : target));
        } else {
            check.state = systemError == ELOOP ? PathState::Loop : PathState::Unusable;
        }
        return check;
    };
    auto saving = [&] {
        const QByteArray target = finalTarget(name);
        if (target.isEmpty()) {
            check.saveReason = systemReason(ELOOP);
            return check;
        }
        check.canSave = canReplace(target, &check.saveReason, &check.saveForLackOfPermission);
        return check;
    };
    struct stat entry;
    if (path.isEmpty()) {
        check.state = PathState::Unusable;
        check.reason = QStringLiteral("there is no path");
        return check;
    }
    if (::lstat(name.constData(), &entry) != 0)
        return errno == ENOENT ? saving() : refused(errno);
    struct stat info = entry;
    if (S_ISLNK(entry.st_mode) && ::stat(name.constData(), &info) != 0)
        return errno == ENOENT ? saving() : refused(errno);   // a link that leads nowhere is a missing file
    if (S_ISDIR(info.st_mode)) {
        check.state = PathState::Folder;
        check.reason = systemReason(EISDIR);
        return check;
    }
    if (!S_ISREG(info.st_mode)) {
        check.state = PathState::Special;
        return check;
    }
    // Opened without waiting (a file that became a named pipe meanwhile would block).
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return refused(errno);
    ::close(fd);
    check.state = PathState::File;
    return saving();
}

namespace {

struct HeldFolder
{
    QString held;
    QByteArray real;
};

QList<HeldFolder> &heldFolders()
{
    static QList<HeldFolder> folders;
    return folders;
}

// The length of the UTF-8 sequence that starts at bytes[at] and its code point, or 0 when the
// bytes there are no character (a stray or missing continuation byte, an overlong form, a
// surrogate, beyond U+10FFFF), as QString::fromUtf8 decides.
qsizetype utf8CharacterAt(const QByteArray &bytes, qsizetype at, char32_t *code)
{
    const uchar lead = uchar(bytes.at(at));
    if (lead < 0x80) {
        *code = lead;
        return 1;
    }
    qsizetype length = 0;
    char32_t value = 0;
    char32_t least = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        value = lead & 0x1f;
        least = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        value = lead & 0x0f;
        least = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        value = lead & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    if (bytes.size() - at < length)
        return 0;
    for (qsizetype k = 1; k < length; ++k) {
        const uchar next = uchar(bytes.at(at + k));
        if ((next & 0xc0) != 0x80)
            return 0;
        value = (value << 6) | (next & 0x3f);
    }
    if (value < least || (value >= 0xd800 && value <= 0xdfff) || value > 0x10ffff)
        return 0;
    *code = value;
    return length;
}

// Bytes as a shell shows a name: plain when they are UTF-8 text without quotes or control
// characters, else quoted, with the other bytes as $'\ooo' (each byte of a quote or a control
// character too). One pass over the bytes, a character at a time: naming a path costs time linear
// in its length.
QString shellForm(const QByteArray &bytes)
{
    QString shown;
    shown.reserve(bytes.size() + 2);
    bool quoted = false;
    bool plain = true;
    for (qsizetype at = 0; at < bytes.size();) {
        char32_t code = 0;
        const qsizetype length = utf8CharacterAt(bytes, at, &code);
        // A byte order mark where a run of text begins (at the start, or after a byte shown as
        // $'\ooo') is shown as its bytes: QString::fromUtf8 would drop it there.
        if (length > 0 && code != U'\'' && QChar::category(code) != QChar::Other_Control
            && !(code == 0xfeff && !quoted)) {
            if (!quoted)
                shown += QLatin1Char('\'');
            quoted = true;
            if (QChar::requiresSurrogates(code)) {
                shown += QChar(QChar::highSurrogate(code));
                shown += QChar(QChar::lowSurrogate(code));
            } else {
                shown += QChar(char16_t(code));
            }
            at += length;
            continue;
        }
        // A byte that is no character, or one of the bytes of a quote or a control character.
        plain = false;
        if (quoted)
            shown += QLatin1Char('\'');
        quoted = false;
        shown += QStringLiteral("$'\\%1'").arg(uint(uchar(bytes.at(at))), 3, 8, QLatin1Char('0'));
        ++at;
    }
    if (plain)
        return shown.isEmpty() ? shown : shown.sliced(1);   // the text without its opening quote
    if (quoted)
        shown += QLatin1Char('\'');
    return shown;
}

} // namespace

void SafeFile::FileNotes::note(const FileNote &note)
{
    if (m_noted.contains(note.path))
        return;
    m_noted.append(note.path);
    m_pending.append(note);
    if (m_listener)
        m_listener();
}

void SafeFile::FileNotes::saveFailed(const FileNote &failure)
{
    saved(failure.path);
    m_failing.append(failure);
    note(failure);
}

void SafeFile::FileNotes::saved(const QString &path)
{
    m_failing.removeIf([&](const FileNote &failing) { return failing.path == path; });
}

void SafeFile::FileNotes::note(const QString &path, FileTrouble trouble, const QString &detail, bool forLackOfPermission)
{
    note(FileNote{path, shownPath(path), trouble, detail, forLackOfPermission});
}

void SafeFile::FileNotes::noteByBytes(const QByteArray &path, FileTrouble trouble, const QString &detail)
{
    note(FileNote{QFile::decodeName(path), shellForm(path), trouble, detail, false});
}

void SafeFile::FileNotes::saveFailed(const QString &path, const QString &detail, bool forLackOfPermission)
{
    saveFailed(FileNote{path, shownPath(path), FileTrouble::SaveFailed, detail, forLackOfPermission});
}

void SafeFile::FileNotes::noteWithoutPermission(const QString &path, const QString &detail)
{
    note(path, FileTrouble::CannotRead, detail, true);
}

QStringList SafeFile::FileNotes::takeWithoutPermission()
{
    QStringList paths;
    for (const FileNote &note : take())
        paths.append(note.path);
    return paths;
}

void SafeFile::registerHeldFolder(const QString &heldPath, const QByteArray &realPath)
{
    for (const HeldFolder &folder : std::as_const(heldFolders())) {
        if (folder.held == heldPath)
            return;
    }
    heldFolders().append(HeldFolder{heldPath, realPath});
}

QString SafeFile::shownPath(const QString &path)
{
    for (const HeldFolder &folder : std::as_const(heldFolders())) {
        if (path == folder.held || path.startsWith(folder.held + QLatin1Char('/')))
            return shellForm(folder.real + path.mid(folder.held.size()).toUtf8());
    }
    return shellForm(QFile::encodeName(path));
}

QString SafeFile::shownPathOfBytes(const QByteArray &path)
{
    return shellForm(path);
}

bool SafeFile::writeAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    if (isSpecialFile(path)) {
        if (error)
            *error = QStringLiteral("%1 is not a regular file").arg(path);
        return false;
    }
    // A link that leads nowhere is a missing file: the folder of what it names is made when missing.
    if (QFileInfo(path).isSymLink())
        makeFoldersFor(path);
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

QString SafeFile::unreadableAsidePath(const QString &path, const QDateTime &now)
{
    return timeStampedPath(path, QStringLiteral(".unreadable-"), now);
}

QString SafeFile::previousCopyPath(const QString &path, const QDateTime &now)
{
    return timeStampedPath(path, QStringLiteral(".previous-"), now);
}

QString SafeFile::moveUnreadableFileAside(const QString &path, const QString &reason, const QDateTime &now)
{
    return setAside(path, reason, Aside::Move, now);
}

QString SafeFile::copyUnreadableFileAside(const QString &path, const QString &reason, const QDateTime &now)
{
    return setAside(path, reason, Aside::Copy, now);
}

QString SafeFile::keepCopyBeforeRewriting(const QString &path, const QString &reason, const QDateTime &now)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return {};
    const QString copy = previousCopyPath(path, now);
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
