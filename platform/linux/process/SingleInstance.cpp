#include "platform/SingleInstance.h"

#include "platform/core/Log.h"
#include "platform/core/SafeFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <sys/types.h>

namespace platform {

namespace {

const QByteArray kReopenRequest = QByteArrayLiteral("reopen\n");
constexpr int kConnectAttempts = 20;        // the running instance may still be starting
constexpr int kConnectPauseMs = 100;
constexpr int kIoTimeoutMs = 1000;
constexpr qsizetype kMaxRequestBytes = 64;
// A lock that cannot be read is read again this often, this far apart (about two seconds in all)...
constexpr int kUnreadableLockAttempts = 40;
constexpr int kUnreadableLockPauseMs = 50;
// ...and taken as left over when it stays unreadable and is at least this old.
constexpr qint64 kUnreadableLockStaleMs = 10000;

} // namespace

SingleInstance::SingleInstance(const QString &name, const QString &directory)
    : m_name(name)
    , m_directory(directory)
{
    if (m_directory.isEmpty())
        m_directory = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (m_directory.isEmpty())
        m_directory = QDir::tempPath();
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

SingleInstance::Role SingleInstance::start()
{
    QDir().mkpath(m_directory);
    m_lock = std::make_unique<QLockFile>(lockFilePath());
    m_lock->setStaleLockTime(0);   // stale only when its process no longer runs
    // A named pipe or a device at the lock's name is no lock (reading it, as taking the lock does, could block for ever).
    if (SafeFile::isSpecialFile(lockFilePath())) {
        qCWarning(lcLifecycle, "SingleInstance: removing %s, which is not a regular file.",
                  qUtf8Printable(lockFilePath()));
        QFile::remove(lockFilePath());
        return m_lock->tryLock(0) ? startListening() : refuseLeftOverLock();
    }
    // A folder or a link at the lock's name was made by no start: it is neither read nor removed.
    const QFileInfo entry(lockFilePath());
    if (entry.isSymLink() || entry.isDir()) {
        m_failure = QStringLiteral("%1 is %2, not a lock file")
                        .arg(lockFilePath(), entry.isSymLink()
                                                 ? QStringLiteral("a symbolic link to %1").arg(entry.symLinkTarget())
                                                 : QStringLiteral("a folder"));
        m_failureKind = Failure::InTheWay;
        qCCritical(lcLifecycle, "SingleInstance: %s.", qUtf8Printable(m_failure));
        return Role::Failed;
    }
    if (m_lock->tryLock(0))
        return startListening();
    if (m_lock->error() != QLockFile::LockFailedError) {
        m_failureKind = Failure::CannotCreate;
        m_failure = QStringLiteral("the lock file %1 cannot be created (%2)")
                        .arg(lockFilePath(), m_lock->error() == QLockFile::PermissionError
                                                 ? QStringLiteral("permission denied")
                                                 : QStringLiteral("the folder cannot be written"));
        qCCritical(lcLifecycle, "SingleInstance: %s.", qUtf8Printable(m_failure));
        return Role::Failed;
    }
    // Held: by a live process only when the lock names one. A starting instance creates the lock
    // file a moment before it writes its owner into it, so a lock that cannot be read is read again
    // for a while. One that stays unreadable and is older than that is left over (its owner ended
    // between creating and writing it): it is removed and taken.
    qint64 pid = 0;
    if (!readOwner(&pid) && isLeftOverUnreadableLock()) {
        qCWarning(lcLifecycle, "SingleInstance: removing the unreadable lock file %s left by an earlier start.",
                  qUtf8Printable(lockFilePath()));
        // Removal fails while a live process holds the file's lock; one that is gone already was
        // removed by another start, which may have taken the lock by now.
        m_lock->removeStaleLockFile();
        if (m_lock->tryLock(0))
            return startListening();
        pid = 0;
        readOwner(&pid);
    }
    if (pid <= 0 || (::kill(pid_t(pid), 0) != 0 && errno == ESRCH))
        return refuseLeftOverLock();
    if (!askRunningInstanceToReopen())
        qCWarning(lcLifecycle, "SingleInstance: another instance holds %s but does not answer on %s.",
                  qUtf8Printable(lockFilePath()), qUtf8Printable(socketPath()));
    return Role::Secondary;
}

SingleInstance::Role SingleInstance::refuseLeftOverLock()
{
    m_failure = QStringLiteral("the lock file %1 is left over or unreadable and cannot be removed").arg(lockFilePath());
    m_failureKind = Failure::LeftOver;
    qCCritical(lcLifecycle, "SingleInstance: %s.", qUtf8Printable(m_failure));
    return Role::Failed;
}

SingleInstance::Role SingleInstance::startListening()
{
    if (!listen())
        qCWarning(lcLifecycle, "SingleInstance: cannot listen on %s: %s; later starts cannot reach this one.",
                  qUtf8Printable(socketPath()), qUtf8Printable(m_server->errorString()));
    return Role::Primary;
}

bool SingleInstance::readOwner(qint64 *pid) const
{
    QString host;
    QString application;
    for (int attempt = 0;; ++attempt) {
        if (m_lock->getLockInfo(pid, &host, &application) && *pid > 0)
            return true;
        if (attempt == kUnreadableLockAttempts)
            return false;
        QThread::msleep(kUnreadableLockPauseMs);
    }
}

bool SingleInstance::isLeftOverUnreadableLock() const
{
    // A regular file only: anything else at the lock's name was not made by a start.
    const QFileInfo info(lockFilePath());
    if (!info.isFile() || info.isSymLink())
        return false;
    const qint64 age = info.lastModified().msecsTo(QDateTime::currentDateTime());
    return age >= kUnreadableLockStaleMs;
}

bool SingleInstance::listen()
{
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket file left by an instance that ended without closing it.
    QLocalServer::removeServer(socketPath());
    if (!m_server->listen(socketPath()))
        return false;
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
            if (socket->bytesAvailable() > 0)
                readRequest(socket);
        }
    });
    return true;
}

void SingleInstance::readRequest(QLocalSocket *socket)
{
    // One short request per connection; anything else ends the connection with one log line, so a
    // flood costs neither memory nor a log line per byte.
    if (socket->property("ampervaleDone").toBool())
        return;
    if (!socket->canReadLine() && socket->bytesAvailable() < kMaxRequestBytes)
        return;   // the request is not complete yet
    const QByteArray line = socket->canReadLine() ? socket->readLine(kMaxRequestBytes + 1) : QByteArray();
    socket->setProperty("ampervaleDone", true);
    if (line == kReopenRequest) {
        qCInfo(lcLifecycle, "SingleInstance: a later start asked this instance to come forward.");
        emit reopenRequested();
    } else {
        qCWarning(lcLifecycle, "SingleInstance: dropping a connection that sent no known request.");
    }
    socket->abort();
}

bool SingleInstance::askRunningInstanceToReopen()
{
    for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(kIoTimeoutMs)) {
            socket.write(kReopenRequest);
            const bool sent = socket.waitForBytesWritten(kIoTimeoutMs);
            socket.disconnectFromServer();
            return sent;
        }
        QThread::msleep(kConnectPauseMs);
    }
    return false;
}

} // namespace platform
