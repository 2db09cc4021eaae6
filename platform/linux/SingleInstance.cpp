/*
 * Keeps one running instance per name. The first start takes a lock file and listens on a local
 * socket. Later starts find the lock held, send a "reopen" line over that socket and report
 * themselves secondary. The primary emits reopenRequested for each such line.
 */
#include "platform/SingleInstance.h"

#include "platform/core/Log.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace platform {

namespace {

// Requests are whole lines; only this exact text, newline included, is acted on.
const QByteArray kReopenRequest = QByteArrayLiteral("reopen\n");
// A secondary spends between about 2 s, when each connect fails at once, and about 22 s, when each
// of the 20 attempts waits the full 1 s, before giving up.
constexpr int kConnectAttempts = 20;        // the running instance may still be starting
constexpr int kConnectPauseMs = 100;
constexpr int kIoTimeoutMs = 1000;
constexpr qsizetype kMaxRequestBytes = 64;

} // namespace

SingleInstance::SingleInstance(const QString &name, const QString &directory)
    : m_name(name)
    , m_directory(directory)
{
    // With no directory given, the runtime location is used, and the temp directory when that is
    // empty too.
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
    // tryLock(0) returns at once. Holding the lock makes this instance primary even when it then
    // cannot listen.
    if (m_lock->tryLock(0)) {
        if (!listen())
            qCWarning(lcDefault, "SingleInstance: cannot listen on %s: %s; later starts cannot reach this one.",
                      qUtf8Printable(socketPath()), qUtf8Printable(m_server->errorString()));
        return Role::Primary;
    }
    // Any error other than a lock held elsewhere, such as a permission error, gives Failed:
    // neither primary nor secondary.
    if (m_lock->error() != QLockFile::LockFailedError) {
        qCWarning(lcDefault, "SingleInstance: cannot take the lock %s (error %d); running without it.",
                  qUtf8Printable(lockFilePath()), int(m_lock->error()));
        return Role::Failed;
    }
    // The result is Secondary even when the holder does not answer.
    if (!askRunningInstanceToReopen())
        qCWarning(lcDefault, "SingleInstance: another instance holds %s but does not answer on %s.",
                  qUtf8Printable(lockFilePath()), qUtf8Printable(socketPath()));
    return Role::Secondary;
}

bool SingleInstance::listen()
{
    m_server = std::make_unique<QLocalServer>();
    // UserAccessOption limits the socket to the same user.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket file left by an instance that ended without closing it.
    QLocalServer::removeServer(socketPath());
    if (!m_server->listen(socketPath()))
        return false;
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
            // Data may already be waiting when a connection is accepted, before readyRead is
            // connected, so it is read at once.
            if (socket->bytesAvailable() > 0)
                readRequest(socket);
        }
    });
    return true;
}

void SingleInstance::readRequest(QLocalSocket *socket)
{
    while (socket->canReadLine()) {
        // readLine returns at most 63 bytes here, so a longer line arrives in pieces, and each
        // piece is logged as unknown.
        const QByteArray line = socket->readLine(kMaxRequestBytes);
        if (line == kReopenRequest) {
            qCInfo(lcDefault, "SingleInstance: a later start asked this instance to come forward.");
            emit reopenRequested();
        } else
            qCWarning(lcDefault, "SingleInstance: ignoring an unknown request of %lld bytes.",
                      qint64(line.size()));
    }
    // More than 64 bytes left without a newline means an overlong request, so the connection is
    // cut.
    if (socket->bytesAvailable() > kMaxRequestBytes) {
        qCWarning(lcDefault, "SingleInstance: dropping a connection that sends an overlong request.");
        socket->abort();
    }
}

bool SingleInstance::askRunningInstanceToReopen()
{
    for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        // A successful connect ends the loop, and the result is whether the write finished in
        // time.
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
