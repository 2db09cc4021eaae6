/*
 * Runs one external program per executor as a ChildProcess, either blocking until it ends or
 * reporting its end to a completion handler. prepareRun creates the child object and connects its
 * outputAvailable signal to receiveOutputFromSubTask, which reads what one stream holds and hands
 * it to the delegate or to this process's own stdout or stderr. Only the asynchronous run connects
 * the child's ended signal, to taskDidTerminate, which works out the result and queues the
 * handler. cleanUpAfterTaskHasEnded drains both streams, closes them, drops the child object and
 * marks the executor spent, so prepareRun refuses any later run. The delegate is held as a raw
 * pointer plus a QPointer, so a destroyed QObject delegate reads as null.
 */
#include "device_data/QVSTaskExecutor.h"

#include "device_data/Logging.h"

#include "platform/core/Log.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstring>

using platform::ChildProcess;
using platform::lcProcess;

namespace {

// Calls the completion handler from the main thread's event loop, after whatever emitted the end of
// the child has returned (the handler may then clean the executor up).
void deliverCompletionLater(const QVSTaskExecutor::CompletionHandler &handler, bool interrupted, qint32 result)
{
    if (!handler)
        return;
    // Without an application object there is no event loop to queue into, so the handler runs at
    // once, inside the emission of the child's end.
    QCoreApplication *application = QCoreApplication::instance();
    if (!application) {
        handler(interrupted, result);
        return;
    }
    // The lambda holds its own copies of the handler and both values, so it still works after the
    // caller has cleared m_completionHandler.
    QMetaObject::invokeMethod(application, [handler, interrupted, result] { handler(interrupted, result); },
                              Qt::QueuedConnection);
}

// Passes only entries owned by user 0 and group 0 that have neither the group nor the others write
// bit set; mode 0755 passes (0755 & 022 == 0), mode 0775 fails.
bool isPermissionSafe(const ChildProcess::FileAttributes &attributes)
{
    return attributes.ownerId == 0 && attributes.groupId == 0 && (attributes.permissions & 022) == 0;
}

} // namespace

QVSTaskExecutor::QVSTaskExecutor(QObject *parent)
    : QObject(parent)
{
}

QVSTaskExecutor::~QVSTaskExecutor()
{
    // Disconnecting here means that signals from the child object, which is destroyed after this
    // body runs, no longer reach this executor's slots.
    if (m_executionTask)
        m_executionTask->disconnect(this);
    // The child process object kills and reaps a child that still runs.
}

bool QVSTaskExecutor::hasExecutableSafePermissionsAtPath(const QString &path, QString *resolvedPath)
{
    if (path.isEmpty())
        return false;
    // An empty canonical path means the path could not be resolved, and the check fails.
    const QString resolved = ChildProcess::canonicalPath(path);
    if (resolved.isEmpty())
        return false;
    const auto fileAttributes = ChildProcess::fileAttributes(resolved);
    if (!fileAttributes || fileAttributes->isDirectory || !isPermissionSafe(*fileAttributes))
        return false;
    // The folder checked belongs to the resolved path, not the given one: for a link /a/tool
    // pointing to /b/tool, /b is checked.
    const QString folder = QFileInfo(resolved).path();
    const auto folderAttributes = ChildProcess::fileAttributes(folder);
    if (!folderAttributes || !folderAttributes->isDirectory || !isPermissionSafe(*folderAttributes))
        return false;
    if (resolvedPath)
        *resolvedPath = resolved;
    return true;
}

QVSTaskExecutorDelegate *QVSTaskExecutor::delegate() const
{
    // A destroyed QObject delegate leaves the QPointer null while m_delegate still holds the old
    // address, so the flag decides to answer null.
    if (m_delegateIsObject && !m_delegateObject)
        return nullptr;
    return m_delegate;
}

void QVSTaskExecutor::setDelegate(QVSTaskExecutorDelegate *delegate)
{
    m_delegate = delegate;
    // A delegate that is not a QObject, or null, gives a null QPointer and a false flag, so
    // delegate() then trusts m_delegate as it stands.
    m_delegateObject = dynamic_cast<QObject *>(delegate);
    m_delegateIsObject = !m_delegateObject.isNull();
}

bool QVSTaskExecutor::prepareRun(const QString &path, const std::optional<QStringList> &arguments)
{
    // An executor serves one run: a run after the clean-up would never be cleaned up itself.
    if (path.isEmpty() || !arguments || m_executionTask || m_hasCleanedUp) {
        qCWarning(lcProcess).noquote() << QStringLiteral("Invalid arguments or status for task executor.");
        return false;
    }
    m_programName = QFileInfo(path).fileName();
    // The direct connection runs the slot during the emission, in the emitting thread; it is made
    // before the launch so that no output notice is missed.
    m_executionTask = std::make_unique<ChildProcess>();
    connect(m_executionTask.get(), &ChildProcess::outputAvailable, this,
            &QVSTaskExecutor::receiveOutputFromSubTask, Qt::DirectConnection);
    // The delegate hears of the coming launch even when the launch then fails.
    if (QVSTaskExecutorDelegate *d = delegate())
        d->taskWillExecute(this);
    return true;
}

qint32 QVSTaskExecutor::executeProgramAtPath(const QString &path, const std::optional<QStringList> &arguments)
{
    if (!prepareRun(path, arguments))
        return kRefusedBeforeLaunch;

    // kLaunchRefused stays only when start() failed.
    qint32 result = kLaunchRefused;
    if (executeInPreparedEnvironmentUsingPath(path, arguments, true)) {
        // A child exiting with status 3 gives 3; one ended by a signal or killed at the time limit
        // gives -998.
        result = m_executionTask->ending() == ChildProcess::Ending::Exited ? m_executionTask->exitStatus()
                                                                           : kAbnormalEnd;
    }
    // The clean-up also runs after a refused launch, so the executor is spent either way, and a
    // delegate may then receive empty chunks.
    cleanUpAfterTaskHasEnded();
    return result;
}

bool QVSTaskExecutor::executeProgramAtPath(const QString &path, const std::optional<QStringList> &arguments,
                                           CompletionHandler completionHandler)
{
    if (!prepareRun(path, arguments))
        return false;
    m_completionHandler = std::move(completionHandler);
    // Only this run connects ended, so the end of a synchronous run never reaches
    // taskDidTerminate.
    connect(m_executionTask.get(), &ChildProcess::ended, this, &QVSTaskExecutor::taskDidTerminate,
            Qt::DirectConnection);

    if (!m_shouldSuppressLogging)
        qCInfo(lcProcess).noquote() << QStringLiteral("Running external program.");
    if (!executeInPreparedEnvironmentUsingPath(path, arguments, false)) {
        // Taking the handler out of the member first means it is called once; here it runs
        // directly inside this call, before false is returned.
        CompletionHandler handler = std::move(m_completionHandler);
        m_completionHandler = nullptr;
        if (handler)
            handler(false, kLaunchRefused);
        return false;
    }
    return true;
}

void QVSTaskExecutor::taskDidTerminate()
{
    const qint32 result = m_executionTask->ending() == ChildProcess::Ending::Exited
                              ? m_executionTask->exitStatus()
                              : kAbnormalEnd;
    if (!m_shouldSuppressLogging) {
        if (m_hasInterrupted)
            qCInfo(lcProcess).noquote() << QStringLiteral("Sent signal to external program.");
        else if (result == kAbnormalEnd)
            qCInfo(lcProcess).noquote() << QStringLiteral("External program did not exit normally.");
        else
            qCInfo(lcProcess).noquote()
                << QStringLiteral("External program completed with return code %1.").arg(result);
    }
    // After the move the member is empty, so a second end finds no handler and
    // deliverCompletionLater returns without calling anything.
    CompletionHandler handler = std::move(m_completionHandler);
    m_completionHandler = nullptr;
    deliverCompletionLater(handler, m_hasInterrupted, result);
}

bool QVSTaskExecutor::executeInPreparedEnvironmentUsingPath(const QString &path,
                                                            const std::optional<QStringList> &arguments,
                                                            bool waitingForCompletion)
{
    // The assertion acts only in debug builds; the check below repeats it, and also covers a
    // missing child object.
    Q_ASSERT_X(!path.isEmpty() && arguments, "QVSTaskExecutor", "invalid arguments");
    if (path.isEmpty() || !arguments || !m_executionTask)
        return false;

    // On a refused launch the delegate gets no taskDidLaunch.
    if (!m_executionTask->start(path, *arguments)) {
        qCCritical(lcProcess).noquote()
            << QStringLiteral("macOS refused to launch an external program: '%1' - %2")
                   .arg(m_executionTask->launchErrorName(), m_executionTask->launchError());
        return false;
    }
    if (QVSTaskExecutorDelegate *d = delegate())
        d->taskDidLaunch(this);

    // Only the synchronous run waits; the warning is logged only when the wait failed because the
    // time limit passed, and the caller then maps that ending to -998.
    if (waitingForCompletion && !m_executionTask->waitForEnd(m_timeLimitMs)
        && m_executionTask->ending() == ChildProcess::Ending::TimedOut) {
        qCWarning(lcProcess).noquote()
            << QStringLiteral("QVSTaskExecutor: External program '%1' did not end within %2 ms and was killed.")
                   .arg(m_programName, QString::number(m_timeLimitMs));
    }
    return true;
}

void QVSTaskExecutor::receiveOutputFromSubTask(ChildProcess::Channel channel)
{
    switch (channel) {
    case ChildProcess::Channel::Output: processIncomingDataUpToEnd(false, false); break;
    case ChildProcess::Channel::Error: processIncomingDataUpToEnd(false, true); break;
    // The input stream never carries output, so nothing is read.
    case ChildProcess::Channel::Input: break;
    }
}

void QVSTaskExecutor::processIncomingDataUpToEnd(bool upToEnd, bool asError)
{
    Q_UNUSED(upToEnd);   // once the child has ended, what is available is everything up to the end
    if (!m_executionTask)
        return;
    const QByteArray data =
        m_executionTask->readAvailable(asError ? ChildProcess::Channel::Error : ChildProcess::Channel::Output);
    // The chunk is delivered even when it is empty.
    deliver(data, asError);
}

void QVSTaskExecutor::deliver(const QByteArray &data, bool isError)
{
    // A delegate gets every chunk, empty ones included; the fallback to the own streams skips
    // empty chunks.
    if (QVSTaskExecutorDelegate *d = delegate()) {
        d->receiveTaskOutput(data, isError);
        return;
    }
    if (data.isEmpty())
        return;
    FILE *stream = isError ? stderr : stdout;
    if (std::fwrite(data.constData(), 1, size_t(data.size()), stream) != size_t(data.size())
        || std::fflush(stream) != 0) {
        // errno is saved right after the failed write or flush, before the logging call can change
        // it.
        const int error = errno;
        qCWarning(lcProcess).noquote()
            << QStringLiteral("Handled unexpected exception '%1' (%2) while redirecting unmonitored channel "
                              "data from subtask!")
                   .arg(QStringLiteral("WriteFailed"), QString::fromLocal8Bit(std::strerror(error)));
    }
}

bool QVSTaskExecutor::canInterruptProgram() const
{
    // After the clean-up the child object is gone, so this answers false.
    return m_executionTask && m_executionTask->isRunning();
}

void QVSTaskExecutor::interruptProgramUsingTerminationRequest(bool terminationRequest)
{
    if (!canInterruptProgram())
        return;
    setDelegate(nullptr);
    // taskDidTerminate reads this flag to choose its log line and the handler's interrupted
    // argument.
    m_hasInterrupted = true;
    // A child that ended in the meantime cannot be signalled; that is not an error.
    if (terminationRequest)
        m_executionTask->terminate();
    else
        m_executionTask->interrupt();
}

void QVSTaskExecutor::closeFileHandle(ChildProcess::Channel handle, bool usedForWriting)
{
    Q_UNUSED(usedForWriting);
    if (m_executionTask)
        m_executionTask->closeChannel(handle);
}

void QVSTaskExecutor::cleanUpAfterTaskHasEnded()
{
    const bool running = canInterruptProgram();
    // A refused clean-up changes nothing, so it can be asked for again once the child has ended.
    if (running || m_hasCleanedUp) {
        qCWarning(lcProcess).noquote()
            << QStringLiteral("%1: Ignoring request to clean up. (Task running: %2, cleaned up: %3)")
                   .arg(QStringLiteral("QVSTaskExecutor"), QString::number(int(running)),
                        QString::number(int(m_hasCleanedUp)));
        return;
    }
    if (m_executionTask) {
        // Standard output is drained before standard error, so its remaining bytes reach the
        // delegate first.
        processIncomingDataUpToEnd(true, false);
        processIncomingDataUpToEnd(true, true);
        closeFileHandle(ChildProcess::Channel::Output, false);
        closeFileHandle(ChildProcess::Channel::Error, false);
        closeFileHandle(ChildProcess::Channel::Input, true);
        // Disconnecting before reset keeps the destruction of the child object from emitting into
        // this executor.
        m_executionTask->disconnect(this);
        m_executionTask.reset();
    }
    m_completionHandler = nullptr;

    // Let events queued while the child ran be handled before the caller goes on.
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    // From here on prepareRun refuses every run on this executor.
    m_hasCleanedUp = true;
}
