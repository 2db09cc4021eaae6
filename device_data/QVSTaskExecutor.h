#pragma once
// Runs one external program as a child process and hands its output to a delegate.
//
// One executor serves one run: hasCleanedUp and hasInterrupted are never cleared, so callers create a
// new executor for each run. The program is run directly (never through a shell) with its arguments
// kept apart; the child's standard input is closed right after the launch.
//
// Run results (the synchronous run answers them; the asynchronous run hands them to its handler):
//   0 and up  the child exited normally with this status
//   -1        refused before the launch: empty path, no argument list, or a run already set up
//   -998      the child did not exit normally: it ended by a signal, or the synchronous run's time
//             limit passed and the child was killed
//   -999      the launch was refused (missing file, not executable, no resources)
//
// Output reaches the delegate's receiveTaskOutput() on the thread that started the run, in the order
// the child wrote it, each stream on its own; the clean-up hands over the rest (possibly an empty
// chunk per stream). Without a delegate the output goes to this process's own standard output and
// standard error.
//
// The synchronous run blocks its caller without running the event loop while the child runs; output
// is read and delivered meanwhile. Its clean-up gives the event loop one pass that does not block, so
// a caller must expect timers to fire there.

#include "device_data/QVSTaskExecutorDelegate.h"
#include "platform/ChildProcess.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QVSTaskExecutor : public QObject
{
    Q_OBJECT
public:
    static constexpr qint32 kRefusedBeforeLaunch = -1;
    static constexpr qint32 kAbnormalEnd = -998;
    static constexpr qint32 kLaunchRefused = -999;

    // interrupted: whether this executor sent the child a signal; result: a run result above.
    using CompletionHandler = std::function<void(bool interrupted, qint32 result)>;

    explicit QVSTaskExecutor(QObject *parent = nullptr);
    // Destroying an executor whose child still runs kills the child; its completion handler is then
    // not called.
    ~QVSTaskExecutor() override;
    QVSTaskExecutor(const QVSTaskExecutor &) = delete;
    QVSTaskExecutor &operator=(const QVSTaskExecutor &) = delete;

    // Whether the executable at path and the folder holding it may be run: after resolving symbolic
    // links, the file must exist and not be a folder, its folder must be a folder, and both must
    // belong to user 0 and group 0 and be writable by neither group nor others (mode & 022 == 0).
    // resolvedPath, when given, receives the checked path (only on success): run that one, so what is
    // run is what was checked.
    static bool hasExecutableSafePermissionsAtPath(const QString &path, QString *resolvedPath = nullptr);

    // Synchronous run: blocks until the child ended (or the time limit passed), its output was
    // delivered and the executor was cleaned up. Answers a run result.
    qint32 executeProgramAtPath(const QString &path, const std::optional<QStringList> &arguments);

    // Asynchronous run: answers true when the child was launched. completionHandler is called once,
    // always later from the main thread's event loop: with the result when the child ended, or with
    // (false, -999) when the launch was refused (the call then answers false). A run refused before
    // the launch answers false without calling it. The caller cleans up (cleanUpAfterTaskHasEnded)
    // once the handler has run.
    bool executeProgramAtPath(const QString &path, const std::optional<QStringList> &arguments,
                              CompletionHandler completionHandler);

    // Whether the child runs (and so can be interrupted).
    bool canInterruptProgram() const;
    // While the child runs: drops the delegate (later output goes to the own standard streams), sets
    // hasInterrupted and sends SIGTERM (terminationRequest true) or SIGINT (false).
    void interruptProgramUsingTerminationRequest(bool terminationRequest);
    // After the child ended: delivers the rest of its output, closes the streams, releases the child
    // process object, gives the event loop one non-blocking pass and sets hasCleanedUp. Refused (and
    // logged) while the child runs or when already cleaned up.
    void cleanUpAfterTaskHasEnded();

    // The steps both runs share.
    // Launches path with arguments, waiting for the end (within the time limit) when asked. Answers
    // whether the launch succeeded.
    bool executeInPreparedEnvironmentUsingPath(const QString &path, const std::optional<QStringList> &arguments,
                                               bool waitingForCompletion);
    // Output can be read on a stream: delivers what is there now.
    void receiveOutputFromSubTask(platform::ChildProcess::Channel channel);
    // Delivers what the child wrote on standard error (asError) or standard output: what is there
    // now, or (upToEnd) everything still held; a chunk is delivered even when empty.
    void processIncomingDataUpToEnd(bool upToEnd, bool asError);
    // Closes one stream of the child on this side; usedForWriting is not consulted.
    void closeFileHandle(platform::ChildProcess::Channel handle, bool usedForWriting);

    bool shouldSuppressLogging() const { return m_shouldSuppressLogging; }
    void setShouldSuppressLogging(bool suppress) { m_shouldSuppressLogging = suppress; }
    bool hasInterrupted() const { return m_hasInterrupted; }
    void setHasInterrupted(bool interrupted) { m_hasInterrupted = interrupted; }
    bool hasCleanedUp() const { return m_hasCleanedUp; }
    void setHasCleanedUp(bool cleanedUp) { m_hasCleanedUp = cleanedUp; }

    // The delegate is not owned. A delegate that is also a QObject reads as absent once destroyed;
    // any other delegate must outlive the run or be cleared first.
    QVSTaskExecutorDelegate *delegate() const;
    void setDelegate(QVSTaskExecutorDelegate *delegate);

    // The child process object of the current run (between the start of a run and its clean-up).
    platform::ChildProcess *executionTask() const { return m_executionTask.get(); }

    // The synchronous run's limit; the child is killed when it passes (-998).
    int timeLimitMs() const { return m_timeLimitMs; }
    void setTimeLimitMs(int milliseconds) { m_timeLimitMs = milliseconds; }

private:
    bool prepareRun(const QString &path, const std::optional<QStringList> &arguments);
    void deliver(const QByteArray &data, bool isError);
    void taskDidTerminate();

    bool m_shouldSuppressLogging = false;
    bool m_hasInterrupted = false;
    bool m_hasCleanedUp = false;
    QVSTaskExecutorDelegate *m_delegate = nullptr;
    QPointer<QObject> m_delegateObject;   // set when the delegate is a QObject
    bool m_delegateIsObject = false;
    std::unique_ptr<platform::ChildProcess> m_executionTask;
    CompletionHandler m_completionHandler;
    QString m_programName;
    int m_timeLimitMs = platform::ChildProcess::kDefaultTimeLimitMs;
};
