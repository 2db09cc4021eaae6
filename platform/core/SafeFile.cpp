#include "platform/core/SafeFile.h"

#include "platform/Clock.h"
#include "platform/core/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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
    if (!info.exists() || !info.isFile())
        return {};
    const QString aside = SafeFile::unreadableAsidePath(path);
    const bool done = injectedFailure(SafeFile::Operation::SetAside, path).isEmpty()
        && (how == Aside::Move ? QFile::rename(path, aside) : QFile::copy(path, aside));
    if (!done) {
        qCCritical(lcDefault).noquote()
            << QStringLiteral("SafeFile: the file %1 could not be read (%2) and could not be %3 aside to %4.")
                   .arg(path, reason, how == Aside::Move ? QStringLiteral("moved") : QStringLiteral("copied"), aside);
        return {};
    }
    qCCritical(lcDefault).noquote()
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

bool SafeFile::writeAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    // Unbuffered, so that a write the disk cuts short is seen here: QSaveFile (Qt 6.4) commits the
    // temporary file even when the flush of its buffer at commit() wrote only part of the bytes.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (const QString failure = injectedFailure(Operation::Write, path); !failure.isEmpty()) {
        if (error)
            *error = failure;
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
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
        qCCritical(lcDefault).noquote()
            << QStringLiteral("SafeFile: a copy of %1 (%2) could not be kept at %3 before rewriting it.")
                   .arg(path, reason, copy);
        return {};
    }
    qCWarning(lcDefault).noquote()
        << QStringLiteral("SafeFile: kept a copy of %1 (%2) before rewriting it: %3.").arg(path, reason, copy);
    return copy;
}

void SafeFile::setFailureHookForTesting(std::function<QString(Operation operation, const QString &path)> hook)
{
    failureHook() = std::move(hook);
}

} // namespace platform
