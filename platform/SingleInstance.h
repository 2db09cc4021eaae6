#pragma once
// One running instance per user. The first instance holds a lock file and listens on a local socket
// beside it; a later start finds the lock held by a live process, sends the running instance a
// request to come forward, and should then end. The socket takes one short request per connection
// ("reopen\n"); anything else drops the connection (logged once per connection).
//
// Files: "<name>.lock" and the socket "<name>.socket" in the user's runtime folder
// (XDG_RUNTIME_DIR, private to the user), or in the folder given. A lock left by a process that no
// longer runs is taken over, and so is a lock file that stays unreadable (empty: its owner ended
// between creating and writing it) once it is older than a start takes to write it. A folder or a
// symbolic link at the lock's name is no lock: the start fails and says what is there.

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;

namespace platform {

class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Role {
        Primary,     // this process holds the lock and listens for requests
        Secondary,   // another instance runs; it was asked to come forward (or could not be reached: logged)
        Failed,      // the lock could not be taken, and no running instance holds it (logged; see
                     // failureReason): an unwritable runtime folder, a lock left over that cannot be
                     // removed, a lock file that cannot be read and was made only a moment ago. The process must not run: it would be a second writer of its files.
    };

    // directory "" means the user's runtime folder.
    explicit SingleInstance(const QString &name, const QString &directory = QString());
    ~SingleInstance() override;
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // Takes the lock or hands over to the running instance. Call once.
    Role start();

    QString lockFilePath() const { return m_directory + QLatin1Char('/') + m_name + QStringLiteral(".lock"); }
    QString socketPath() const { return m_directory + QLatin1Char('/') + m_name + QStringLiteral(".socket"); }
    // Why start() answered Failed, in English ("" otherwise).
    QString failureReason() const { return m_failure; }
    // What kind of failure it was: the lock file cannot be created (an unwritable or full folder),
    // a lock is left over that cannot be removed or read, or something that is no lock file (a
    // folder, a symbolic link) is at its name and is left alone: the user must remove it.
    enum class Failure { None, CannotCreate, LeftOver, InTheWay };
    Failure failure() const { return m_failureKind; }

signals:
    // A later start asked this (primary) instance to come forward (logged). Emitted on the main thread.
    void reopenRequested();

private:
    Role startListening();
    Role refuseLeftOverLock();   // logged; see failureReason
    bool listen();
    // The owner's process id of the lock file held by someone else, reading it again for a while
    // when it cannot be read yet; false when it stays unreadable.
    bool readOwner(qint64 *pid) const;
    // The lock file is a regular file old enough that no start is still writing it.
    bool isLeftOverUnreadableLock() const;
    bool askRunningInstanceToReopen();
    void readRequest(QLocalSocket *socket);

    QString m_name;
    QString m_directory;
    QString m_failure;
    Failure m_failureKind = Failure::None;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QLocalServer> m_server;
};

} // namespace platform
