#pragma once
// One child process, run directly (never through a shell) with its program and arguments kept apart:
// each argument reaches the child as one argv entry, whatever characters it holds.
//
// The child's standard input is a pipe that is closed right after the launch, so a child that reads
// its input sees end-of-file at once instead of waiting for good. Standard output and standard error
// are separate pipes; what the child writes is announced per stream by outputAvailable() and read
// with readAvailable(), in the order the child wrote it.
//
// Two ways to wait:
//  - waitForEnd(limit) blocks the calling thread without running its event loop. Output is still
//    read and announced while it waits (so a child that writes more than a pipe holds never stalls),
//    directly from inside waitForEnd. When the limit passes first the child is killed (SIGKILL),
//    reaped, and ending() answers TimedOut.
//  - without waiting, the object's thread's event loop announces output and then ended().
// Signals are emitted on the thread that owns the object.
//
// Destroying a ChildProcess whose child still runs kills the child and reaps it, without signals.
//
// File facts for the permission checks of callers: fileAttributes() answers a path's owner, group
// and mode through a replaceable hook (tests describe files as if root owned them);
// canonicalPath() resolves symbolic links.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QProcess;

namespace platform {

class ChildProcess : public QObject
{
    Q_OBJECT
public:
    enum class Channel { Input, Output, Error };
    Q_ENUM(Channel)

    enum class Ending {
        NotStarted,     // start() not called yet
        Running,        // launched and not yet ended
        LaunchRefused,  // start() failed; launchError() tells why
        Exited,         // ended by a normal exit; exitStatus() holds the status
        Crashed,        // ended by a signal (or killed by kill())
        TimedOut,       // killed by waitForEnd() when its limit passed
    };
    Q_ENUM(Ending)

    // The limit of a blocking wait when the caller names none.
    static constexpr int kDefaultTimeLimitMs = 30000;

    explicit ChildProcess(QObject *parent = nullptr);
    ~ChildProcess() override;
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // Launches program (a path to an executable file) with arguments and closes the child's input.
    // Answers true once the child runs. Answers false when the launch was refused (no such file, not
    // executable, no resources); launchErrorName()/launchError() then describe it. Only one launch
    // per object: a second start() answers false.
    bool start(const QString &program, const QStringList &arguments);

    // Blocks until the child ended or timeLimitMs passed (< 0: no limit); output is announced while
    // waiting. Answers true when the child ended by itself, false when it was killed for the limit
    // (ending() TimedOut) or was not running.
    bool waitForEnd(int timeLimitMs = kDefaultTimeLimitMs);

    bool isRunning() const;
    Ending ending() const { return m_ending; }
    int exitStatus() const { return m_exitStatus; }   // valid when ending() is Exited
    QString launchErrorName() const { return m_launchErrorName; }
    QString launchError() const { return m_launchError; }
    qint64 processId() const;                            // 0 when not running

    // Signals to a running child; nothing happens otherwise. Answer whether the signal was sent.
    bool terminate();   // SIGTERM
    bool interrupt();   // SIGINT
    bool kill();        // SIGKILL

    // What has been read from the stream and not yet handed out (possibly empty). Never blocks.
    // Once ended() was emitted (or waitForEnd() returned) everything the child wrote is available.
    QByteArray readAvailable(Channel channel);
    // Closes one stream on this side; later reads answer nothing. Closing twice is harmless.
    void closeChannel(Channel channel);

    // Owner, group and mode (st_mode) of a path, following symbolic links; nullopt when the path does
    // not exist or cannot be examined.
    struct FileAttributes
    {
        quint32 ownerId = 0;
        quint32 groupId = 0;
        quint32 permissions = 0;   // the permission bits (07777)
        bool isDirectory = false;
    };
    using FileAttributesHook = std::function<std::optional<FileAttributes>(const QString &path)>;
    static std::optional<FileAttributes> fileAttributes(const QString &path);
    // Replaces the source of fileAttributes() (tests); an empty hook restores stat(2).
    static void setFileAttributesHook(FileAttributesHook hook);

    // The absolute path with every symbolic link, "." and ".." resolved; "" when the path does not exist.
    static QString canonicalPath(const QString &path);

signals:
    // New bytes from the child on Channel::Output or Channel::Error can be read.
    void outputAvailable(platform::ChildProcess::Channel channel);
    // The child ended (exit, signal, kill); not emitted for a refused launch.
    void ended();

private:
    void noteEnd();

    std::unique_ptr<QProcess> m_process;
    Ending m_ending = Ending::NotStarted;
    int m_exitStatus = 0;
    bool m_timingOut = false;
    QString m_launchErrorName;
    QString m_launchError;
};

} // namespace platform
