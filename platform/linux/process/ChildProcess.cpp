/*
 * Wraps one QProcess per object to run a child program. start() launches it, waits until it runs
 * and closes its standard input at once. Both QProcess's finished signal and waitForEnd() record
 * how the child ended through noteEnd(), which settles the Ending once and then emits ended().
 * outputAvailable announces output on the two read channels, and readAvailable drains it. File
 * attributes come from stat() unless a process-wide hook replaces them.
 */
#include "platform/ChildProcess.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <signal.h>
#include <sys/stat.h>

namespace platform {

namespace {

// A function-local static, so the hook exists before anyone sets it; while it is empty,
// fileAttributes falls back to stat().
ChildProcess::FileAttributesHook &attributesHook()
{
    static ChildProcess::FileAttributesHook hook;
    return hook;
}

std::optional<ChildProcess::FileAttributes> statAttributes(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    ChildProcess::FileAttributes attributes;
    attributes.ownerId = st.st_uid;
    attributes.groupId = st.st_gid;
    // Keeps the permission bits with setuid, setgid and sticky; the file-type bits are dropped and
    // reported only through isDirectory.
    attributes.permissions = st.st_mode & 07777;
    attributes.isDirectory = S_ISDIR(st.st_mode);
    return attributes;
}

QString processErrorName(QProcess::ProcessError error)
{
    switch (error) {
    case QProcess::FailedToStart: return QStringLiteral("FailedToStart");
    case QProcess::Crashed: return QStringLiteral("Crashed");
    case QProcess::Timedout: return QStringLiteral("Timedout");
    case QProcess::WriteError: return QStringLiteral("WriteError");
    case QProcess::ReadError: return QStringLiteral("ReadError");
    case QProcess::UnknownError: break;
    }
    return QStringLiteral("UnknownError");
}

} // namespace

ChildProcess::ChildProcess(QObject *parent)
    : QObject(parent)
{
}

// Disconnecting first keeps the kill below from reaching noteEnd and emitting ended() during
// destruction; a child still running is killed and waited for with no time limit.
ChildProcess::~ChildProcess()
{
    if (m_process) {
        m_process->disconnect(this);
        if (m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(-1);
        }
    }
}

bool ChildProcess::start(const QString &program, const QStringList &arguments)
{
    // An object starts at most one child; a second start() fails with InvalidState and leaves the
    // first process as it is.
    if (m_process) {
        m_launchErrorName = QStringLiteral("InvalidState");
        m_launchError = QStringLiteral("a child process was already started by this object");
        return false;
    }
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->setProgram(program);
    m_process->setArguments(arguments);

    connect(m_process.get(), &QProcess::readyReadStandardOutput, this,
            [this] { emit outputAvailable(Channel::Output); });
    connect(m_process.get(), &QProcess::readyReadStandardError, this,
            [this] { emit outputAvailable(Channel::Error); });
    connect(m_process.get(), &QProcess::finished, this, [this] { noteEnd(); });

    // QProcess execs the program directly (no shell); a program name without a slash would be looked
    // up in PATH, so callers hand full paths.
    m_process->start(QIODevice::ReadWrite);
    // Blocks until the launch outcome is known, so a false return always comes with a launch error
    // name and text.
    if (!m_process->waitForStarted(-1)) {
        m_ending = Ending::LaunchRefused;
        m_launchErrorName = processErrorName(m_process->error());
        m_launchError = m_process->errorString();
        return false;
    }
    m_ending = Ending::Running;
    // The child's standard input is closed at once, so it reads end-of-file instead of waiting for
    // input.
    m_process->closeWriteChannel();
    return true;
}

void ChildProcess::noteEnd()
{
    // Only the first report of the end counts, since both finished() and waitForEnd() can arrive
    // here.
    if (m_ending != Ending::Running)
        return;
    if (m_timingOut) {
        m_ending = Ending::TimedOut;
    } else if (m_process->exitStatus() == QProcess::NormalExit) {
        m_ending = Ending::Exited;
        m_exitStatus = m_process->exitCode();
    } else {
        m_ending = Ending::Crashed;
    }
    emit ended();
}

bool ChildProcess::waitForEnd(int timeLimitMs)
{
    if (m_ending != Ending::Running)
        return false;
    // An end seen within the limit returns true unless it came through the timeout path; the
    // second test covers finished() having run noteEnd during the wait although waitForFinished
    // reported false.
    if (m_process->waitForFinished(timeLimitMs < 0 ? -1 : timeLimitMs) || m_ending != Ending::Running)
        return m_ending != Ending::TimedOut;
    // The child has ended but finished() has not been delivered yet, so the end is recorded here.
    if (m_process->state() == QProcess::NotRunning) {
        noteEnd();
        return true;
    }
    // Set before the kill, so that noteEnd, whether reached through finished() or below, records
    // TimedOut instead of Crashed.
    m_timingOut = true;
    m_process->kill();
    m_process->waitForFinished(-1);
    noteEnd();   // no-op when finished() already reported the end
    return false;
}

bool ChildProcess::isRunning() const
{
    return m_ending == Ending::Running && m_process && m_process->state() != QProcess::NotRunning;
}

qint64 ChildProcess::processId() const
{
    return isRunning() ? m_process->processId() : 0;
}

bool ChildProcess::terminate()
{
    if (!isRunning())
        return false;
    m_process->terminate();
    return true;
}

bool ChildProcess::interrupt()
{
    // processId() is 0 unless the child runs, so a child that has ended or never started gets no
    // signal.
    const qint64 pid = processId();
    if (pid <= 0)
        return false;
    return ::kill(pid_t(pid), SIGINT) == 0;
}

bool ChildProcess::kill()
{
    if (!isRunning())
        return false;
    m_process->kill();
    return true;
}

QByteArray ChildProcess::readAvailable(Channel channel)
{
    if (!m_process)
        return {};
    switch (channel) {
    case Channel::Output: return m_process->readAllStandardOutput();
    case Channel::Error: return m_process->readAllStandardError();
    case Channel::Input: break;
    }
    return {};
}

void ChildProcess::closeChannel(Channel channel)
{
    if (!m_process)
        return;
    switch (channel) {
    case Channel::Output:
        m_process->closeReadChannel(QProcess::StandardOutput);
        m_process->readAllStandardOutput();   // what was buffered is dropped with the stream
        break;
    case Channel::Error:
        m_process->closeReadChannel(QProcess::StandardError);
        m_process->readAllStandardError();
        break;
    case Channel::Input:
        m_process->closeWriteChannel();
        break;
    }
}

std::optional<ChildProcess::FileAttributes> ChildProcess::fileAttributes(const QString &path)
{
    if (const auto &hook = attributesHook())
        return hook(path);
    return statAttributes(path);
}

void ChildProcess::setFileAttributesHook(FileAttributesHook hook)
{
    attributesHook() = std::move(hook);
}

QString ChildProcess::canonicalPath(const QString &path)
{
    if (path.isEmpty())
        return {};
    // Empty when the path does not exist, since canonicalFilePath resolves links against the file
    // system.
    return QFileInfo(path).canonicalFilePath();
}

} // namespace platform
