/*
 * Tests QVSTaskExecutor, which runs an external program and hands its output to a delegate on the
 * main thread. The tests cover both the synchronous call and the asynchronous call with a
 * completion handler. Results are the exit status, or kAbnormalEnd for a signal or timeout,
 * kLaunchRefused when launching fails, and kRefusedBeforeLaunch for bad arguments or a wrong
 * state. An executor serves one run, and after an asynchronous run cleanUpAfterTaskHasEnded must
 * be called once the task has ended. The last tests check hasExecutableSafePermissionsAtPath
 * through a hook that supplies owner, group, mode and folder flag per path.
 */
#include "device_data/QVSTaskExecutor.h"
#include "platform/core/Log.h"

#include "ScriptDir.h"

#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <map>

using platform::ChildProcess;

namespace {

// Records each chunk per stream and the order of delegate calls, so tests can check both the
// content and the sequence of events.
struct RecordingDelegate : QVSTaskExecutorDelegate
{
    void receiveTaskOutput(const QByteArray &data, bool isError) override
    {
        (isError ? errorChunks : outputChunks).append(data);
        events.append(isError ? "error" : "output");
        // Output must reach the delegate on the application's main thread, even for a synchronous
        // run.
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
    }
    void taskWillExecute(QVSTaskExecutor *) override { events.append("willExecute"); }
    void taskDidLaunch(QVSTaskExecutor *) override { events.append("didLaunch"); }

    QByteArray output() const { return outputChunks.join(); }
    QByteArray error() const { return errorChunks.join(); }

    QList<QByteArray> outputChunks;
    QList<QByteArray> errorChunks;
    QStringList events;
};

// After a synchronous run the executor must already be cleaned up and hold no task; the checks
// here apply to every test that uses this helper.
qint32 runSync(const QString &path, const QStringList &arguments, RecordingDelegate *delegate = nullptr,
               int timeLimitMs = 20000)
{
    QVSTaskExecutor executor;
    executor.setDelegate(delegate);
    executor.setTimeLimitMs(timeLimitMs);
    const qint32 result = executor.executeProgramAtPath(path, arguments);
    EXPECT_TRUE(executor.hasCleanedUp());
    EXPECT_EQ(executor.executionTask(), nullptr);
    return result;
}

} // namespace

TEST(QVSTaskExecutorTest, SynchronousRunAnswersTheExitStatusOrMinus998ForASignal)
{
    ScriptDir dir;
    // Both exit codes come back as given, and death by any signal gives kAbnormalEnd; in each case
    // output written before the end still arrives.
    const struct { const char *body; qint32 result; } cases[] = {
        {"echo out; exit 0", 0},
        {"echo out; exit 3", 3},
        {"echo out; kill -SEGV $$", QVSTaskExecutor::kAbnormalEnd},
        {"echo out; kill -TERM $$", QVSTaskExecutor::kAbnormalEnd},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body);
        RecordingDelegate delegate;
        EXPECT_EQ(runSync(dir.script("s", c.body), {}, &delegate), c.result);
        EXPECT_EQ(delegate.output(), "out\n");
        ASSERT_GE(delegate.events.size(), 3);
        // willExecute and didLaunch come first, before any output, and at least one output event
        // follows them.
        EXPECT_EQ(delegate.events.mid(0, 2), (QStringList{"willExecute", "didLaunch"}));
    }
}

TEST(QVSTaskExecutorTest, ArgumentsReachTheChildApartAndUninterpreted)
{
    ScriptDir dir;
    // The script prints the argument count and then each argument in brackets, so any splitting,
    // expansion or loss of an empty argument shows in the output.
    const QString script = dir.script("args", "printf '[%s]\\n' \"$#\" \"$@\"");
    RecordingDelegate delegate;
    // Spaces, variables, command separators, backquotes, an empty string and a glob all arrive as
    // six literal arguments.
    EXPECT_EQ(runSync(script, {"a b", "$HOME", "; exit 7", "`id`", "", "*"}, &delegate), 0);
    EXPECT_EQ(delegate.output(), "[6]\n[a b]\n[$HOME]\n[; exit 7]\n[`id`]\n[]\n[*]\n");

    RecordingDelegate none;
    EXPECT_EQ(runSync(script, QStringList{}, &none), 0);
    EXPECT_EQ(none.output(), "[0]\n");
}

TEST(QVSTaskExecutorTest, RefusedLaunchAnswersMinus999AndLogsTheFault)
{
    ScriptDir dir;
    const QString missing = dir.path("missing");
    const QString notExecutable = dir.file("plain", "#!/bin/sh\nexit 0\n");
    // A missing path, a file without execute permission and a folder each fail at launch rather
    // than before it.
    for (const QString &path : {missing, notExecutable, dir.folder("folder")}) {
        SCOPED_TRACE(path.toStdString());
        platform::LogCapture log;
        RecordingDelegate delegate;
        EXPECT_EQ(runSync(path, {}, &delegate), QVSTaskExecutor::kLaunchRefused);
        // A failed launch is logged, and didLaunch is never sent.
        EXPECT_TRUE(log.contains("macOS refused to launch an external program: 'FailedToStart' - "));
        EXPECT_FALSE(delegate.events.contains("didLaunch"));
    }
}

TEST(QVSTaskExecutorTest, RunIsRefusedBeforeLaunchWithMinus1)
{
    ScriptDir dir;
    const QString marker = dir.path("ran");
    // The marker file is created only if this script ever runs; the final check proves that none
    // of the three refusals below launched it.
    const QString script = dir.script("touch", "touch '" + marker.toUtf8() + "'");

    {
        platform::LogCapture log;
        QVSTaskExecutor executor;
        EXPECT_EQ(executor.executeProgramAtPath(QString(), QStringList{}), QVSTaskExecutor::kRefusedBeforeLaunch);
        // Both an empty path and absent arguments are refused, and each refusal logs once.
        EXPECT_EQ(executor.executeProgramAtPath(script, std::nullopt), QVSTaskExecutor::kRefusedBeforeLaunch);
        EXPECT_EQ(log.count("Invalid arguments or status for task executor."), 2);
    }
    {   // a synchronous run on an executor whose asynchronous run is not cleaned up
        platform::LogCapture log;
        QVSTaskExecutor executor;
        bool completed = false;
        // While this asynchronous run is pending and not cleaned up, a second run on the same
        // executor is refused.
        ASSERT_TRUE(executor.executeProgramAtPath(dir.script("wait", "exec sleep 30"), QStringList{},
                                                  [&](bool, qint32) { completed = true; }));
        EXPECT_EQ(executor.executeProgramAtPath(script, QStringList{}), QVSTaskExecutor::kRefusedBeforeLaunch);
        EXPECT_TRUE(log.contains("Invalid arguments or status for task executor."));
        // The pending run is interrupted, awaited and cleaned up so the executor ends this block
        // with no running child.
        executor.interruptProgramUsingTerminationRequest(true);
        EXPECT_TRUE(waitUntil([&] { return completed; }));
        executor.cleanUpAfterTaskHasEnded();
    }
    {   // an executor serves one run
        QVSTaskExecutor executor;
        EXPECT_EQ(executor.executeProgramAtPath(dir.script("ok", "exit 0"), QStringList{}), 0);
        EXPECT_EQ(executor.executeProgramAtPath(script, QStringList{}), QVSTaskExecutor::kRefusedBeforeLaunch);
    }
    EXPECT_FALSE(QFileInfo::exists(marker));
}

TEST(QVSTaskExecutorTest, ChildThatReadsItsInputSeesEndOfFile)
{
    ScriptDir dir;
    RecordingDelegate delegate;
    // A child left waiting for input would be killed at the limit instead of ending with 0.
    EXPECT_EQ(runSync(dir.script("reader", "cat; read line || echo 'input closed'"), {}, &delegate, 10000), 0);
    EXPECT_EQ(delegate.output(), "input closed\n");
}

TEST(QVSTaskExecutorTest, ChildThatNeverEndsIsKilledAtTheTimeLimit)
{
    ScriptDir dir;
    platform::LogCapture log;
    RecordingDelegate delegate;
    // The 300 ms limit ends the endless sleep, and the kill reports kAbnormalEnd like a signal.
    EXPECT_EQ(runSync(dir.script("forever", "echo started; exec sleep 60"), {}, &delegate, 300),
              QVSTaskExecutor::kAbnormalEnd);
    EXPECT_EQ(delegate.output(), "started\n");
    // The log names the program by its file name and gives the limit in milliseconds.
    EXPECT_TRUE(log.contains("QVSTaskExecutor: External program 'forever' did not end within 300 ms and was killed."));
}

TEST(QVSTaskExecutorTest, LargeOutputArrivesCompleteAndInOrderPerStream)
{
    ScriptDir dir;
    QByteArray expected;
    for (int i = 1; i <= 100000; ++i)
        expected += QByteArray::number(i) + '\n';
    // Building the expected text in the test guards the size check below against a mistake in the
    // loop.
    ASSERT_EQ(expected.size(), 588895);

    RecordingDelegate delegate;
    EXPECT_EQ(runSync(dir.script("big", "seq 1 100000; echo first >&2; seq 1 100000 >&2; echo last >&2"), {},
                      &delegate),
              0);
    EXPECT_EQ(delegate.output(), expected);
    EXPECT_EQ(delegate.error(), "first\n" + expected + "last\n");
    // At least two output chunks show the output was delivered in pieces and then joined back in
    // order.
    EXPECT_GT(delegate.outputChunks.size(), 1);
    // The clean-up hands over what is left of each stream, output first: empty here.
    EXPECT_EQ(delegate.events.mid(delegate.events.size() - 2), (QStringList{"output", "error"}));
    // The final chunks delivered by the clean-up are empty because everything was already read.
    EXPECT_TRUE(delegate.outputChunks.last().isEmpty());
    EXPECT_TRUE(delegate.errorChunks.last().isEmpty());
}

TEST(QVSTaskExecutorTest, DelegateThatIsAQObjectReadsAsAbsentOnceDestroyed)
{
    // A delegate that is also a QObject lets the executor notice its destruction.
    struct ObjectDelegate : QObject, QVSTaskExecutorDelegate
    {
        void receiveTaskOutput(const QByteArray &, bool) override {}
    };
    QVSTaskExecutor executor;
    auto *delegate = new ObjectDelegate;
    executor.setDelegate(delegate);
    EXPECT_EQ(executor.delegate(), delegate);
    delete delegate;
    // After the delegate object is deleted, the executor reports no delegate, so no call reaches
    // freed memory.
    EXPECT_EQ(executor.delegate(), nullptr);
}

TEST(QVSTaskExecutorTest, AsynchronousRunCompletesOnTheMainThreadAfterDeliveringOutput)
{
    ScriptDir dir;
    platform::LogCapture log;
    RecordingDelegate delegate;
    QVSTaskExecutor executor;
    executor.setDelegate(&delegate);
    int calls = 0;
    bool interrupted = true;
    qint32 result = 0;
    QByteArray outputAtCompletion;
    ASSERT_TRUE(executor.executeProgramAtPath(dir.script("async", "echo hello; exit 4"), QStringList{},
                                              [&](bool i, qint32 r) {
                                                  ++calls;
                                                  interrupted = i;
                                                  result = r;
                                                  // Capturing the output inside the handler proves all
                                                  // output was delivered before completion.
                                                  outputAtCompletion = delegate.output();
                                                  EXPECT_EQ(QThread::currentThread(),
                                                            QCoreApplication::instance()->thread());
                                              }));
    EXPECT_EQ(calls, 0);   // never from inside the call
    ASSERT_TRUE(waitUntil([&] { return calls > 0; }));
    EXPECT_FALSE(interrupted);
    EXPECT_EQ(result, 4);
    EXPECT_EQ(outputAtCompletion, "hello\n");
    EXPECT_TRUE(log.contains("Running external program."));
    EXPECT_TRUE(log.contains("External program completed with return code 4."));

    // A finished asynchronous run stays uncleaned until cleanUpAfterTaskHasEnded is called, and
    // only that call releases the task.
    EXPECT_FALSE(executor.hasCleanedUp());
    executor.cleanUpAfterTaskHasEnded();
    EXPECT_TRUE(executor.hasCleanedUp());
    EXPECT_EQ(executor.executionTask(), nullptr);
    // Running any queued calls shows the handler ran exactly once.
    flushQueuedCalls();
    EXPECT_EQ(calls, 1);
}

TEST(QVSTaskExecutorTest, AsynchronousRunWithRefusedLaunchCallsTheHandlerWithMinus999)
{
    ScriptDir dir;
    QVSTaskExecutor executor;
    QList<std::pair<bool, qint32>> calls;
    // When the launch fails, the handler runs at once with (false, kLaunchRefused) and the call
    // returns false.
    EXPECT_FALSE(executor.executeProgramAtPath(dir.path("missing"), QStringList{},
                                               [&](bool i, qint32 r) { calls.append({i, r}); }));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.first(), std::make_pair(false, QVSTaskExecutor::kLaunchRefused));

    QVSTaskExecutor refused;
    // A refusal before launch returns false without calling the handler.
    EXPECT_FALSE(refused.executeProgramAtPath(QString(), QStringList{}, [&](bool i, qint32 r) { calls.append({i, r}); }));
    EXPECT_EQ(calls.size(), 1);   // not called when refused before the launch
}

TEST(QVSTaskExecutorTest, InterruptedAsynchronousRunReportsTheSignal)
{
    ScriptDir dir;
    // Both ways of interrupting, the termination request and the other signal, must end the child
    // the same way.
    for (const bool terminationRequest : {true, false}) {
        platform::LogCapture log;
        RecordingDelegate delegate;
        QVSTaskExecutor executor;
        executor.setDelegate(&delegate);
        std::optional<std::pair<bool, qint32>> completion;
        ASSERT_TRUE(executor.executeProgramAtPath(dir.script("wait", "exec sleep 30"), QStringList{},
                                                  [&](bool i, qint32 r) { completion = {i, r}; }));
        EXPECT_TRUE(executor.canInterruptProgram());

        // Cleaning up while the task runs is ignored and logged with the running and cleaned-up
        // flags.
        executor.cleanUpAfterTaskHasEnded();
        EXPECT_TRUE(log.contains("QVSTaskExecutor: Ignoring request to clean up. (Task running: 1, cleaned up: 0)"));
        EXPECT_FALSE(executor.hasCleanedUp());

        executor.interruptProgramUsingTerminationRequest(terminationRequest);
        EXPECT_TRUE(executor.hasInterrupted());
        // Interrupting detaches the delegate, so no further output reaches it.
        EXPECT_EQ(executor.delegate(), nullptr);
        ASSERT_TRUE(waitUntil([&] { return completion.has_value(); }));
        // The handler reports interrupted as true and the signal result kAbnormalEnd.
        EXPECT_EQ(*completion, std::make_pair(true, QVSTaskExecutor::kAbnormalEnd));
        EXPECT_TRUE(log.contains("Sent signal to external program."));
        // Once the child has ended it can no longer be interrupted, and clean-up is then accepted.
        EXPECT_FALSE(executor.canInterruptProgram());
        executor.cleanUpAfterTaskHasEnded();
        EXPECT_TRUE(executor.hasCleanedUp());
    }
}

TEST(QVSTaskExecutorTest, DestroyingAnExecutorKillsItsRunningChild)
{
    ScriptDir dir;
    qint64 pid = 0;
    {
        QVSTaskExecutor executor;
        // The handler fails the test if it ever runs, because destroying the executor must not
        // complete the run.
        ASSERT_TRUE(executor.executeProgramAtPath(dir.script("wait", "exec sleep 30"), QStringList{},
                                                  [](bool, qint32) { ADD_FAILURE() << "handler called"; }));
        pid = executor.executionTask()->processId();
        ASSERT_GT(pid, 0);
    }
    // The child's process entry is gone once the executor is destroyed.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)));
    flushQueuedCalls();   // a completion queued by the destruction would run here
}

// The safe-permissions test, with file attributes described through the hook.
class SafePermissionsTest : public ::testing::Test
{
protected:
    // A real folder, file, subfolder and links exist on disk, while their ownership and mode come
    // from the map through the hook.
    void SetUp() override
    {
        folder = dir.folder("bin");
        tool = dir.file("bin/tool", "x");
        subfolder = dir.folder("bin/sub");
        link = dir.path("link");
        ASSERT_TRUE(QFile::link(tool, link));
        ASSERT_TRUE(QFile::link(dir.path("nowhere"), dir.path("dangling")));
        // Each entry gives owner, group, mode and whether the path is a folder; the defaults pass
        // the check, and each test changes one entry.
        attributes[folder] = {0, 0, 0755, true};
        attributes[tool] = {0, 0, 0755, false};
        attributes[subfolder] = {0, 0, 0755, true};
        attributes[link] = {501, 20, 0777, false};   // never consulted: links are judged by their target
        // A path absent from the map has no readable attributes, which tests use to force that
        // failure.
        ChildProcess::setFileAttributesHook([this](const QString &path) -> std::optional<ChildProcess::FileAttributes> {
            const auto it = attributes.find(path);
            if (it == attributes.end())
                return std::nullopt;
            return it->second;
        });
    }
    // Clearing the hook makes later tests read real file attributes.
    void TearDown() override { ChildProcess::setFileAttributesHook({}); }

    ScriptDir dir;
    QString folder, tool, subfolder, link;
    std::map<QString, ChildProcess::FileAttributes> attributes;
};

TEST_F(SafePermissionsTest, OnlyRootOwnedFilesInRootOwnedFoldersThatOthersCannotChangePass)
{
    // A file passes only if it and its folder are both owned by user 0 and group 0 and neither is
    // group- or world-writable. The setuid bit does not fail a file, and the sticky bit does not
    // rescue a world-writable folder.
    const struct {
        const char *what;
        ChildProcess::FileAttributes file;
        ChildProcess::FileAttributes folder;
        bool safe;
    } cases[] = {
        {"0755 in a 0755 folder", {0, 0, 0755, false}, {0, 0, 0755, true}, true},
        {"0500 in a 0555 folder", {0, 0, 0500, false}, {0, 0, 0555, true}, true},
        {"setuid 04755", {0, 0, 04755, false}, {0, 0, 0755, true}, true},
        {"group-writable file", {0, 0, 0775, false}, {0, 0, 0755, true}, false},
        {"world-writable file", {0, 0, 0757, false}, {0, 0, 0755, true}, false},
        {"file of user 501", {501, 0, 0755, false}, {0, 0, 0755, true}, false},
        {"file of group 20", {0, 20, 0755, false}, {0, 0, 0755, true}, false},
        {"world-writable folder", {0, 0, 0755, false}, {0, 0, 0777, true}, false},
        {"group-writable folder", {0, 0, 0755, false}, {0, 0, 0775, true}, false},
        {"sticky world-writable folder", {0, 0, 0755, false}, {0, 0, 01777, true}, false},
        {"folder of user 501", {0, 0, 0755, false}, {501, 0, 0755, true}, false},
        {"folder of group 20", {0, 0, 0755, false}, {0, 20, 0755, true}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        attributes[tool] = c.file;
        attributes[folder] = c.folder;
        QString resolved;
        EXPECT_EQ(QVSTaskExecutor::hasExecutableSafePermissionsAtPath(tool, &resolved), c.safe);
        // The resolved path is written only on success and stays empty otherwise.
        EXPECT_EQ(resolved, c.safe ? tool : QString());
        // The link gets the same verdict as its target in every case, because only the target is
        // checked.
        EXPECT_EQ(QVSTaskExecutor::hasExecutableSafePermissionsAtPath(link), c.safe);
    }
}

TEST_F(SafePermissionsTest, FoldersMissingFilesAndUnreadableAttributesFail)
{
    // An empty path, a folder, a missing file and a dangling link all fail.
    EXPECT_FALSE(QVSTaskExecutor::hasExecutableSafePermissionsAtPath(QString()));
    EXPECT_FALSE(QVSTaskExecutor::hasExecutableSafePermissionsAtPath(subfolder));
    EXPECT_FALSE(QVSTaskExecutor::hasExecutableSafePermissionsAtPath(dir.path("bin/missing")));
    EXPECT_FALSE(QVSTaskExecutor::hasExecutableSafePermissionsAtPath(dir.path("dangling")));

    // Missing attributes for either the file or its folder fail the check.
    attributes.erase(tool);
    EXPECT_FALSE(QVSTaskExecutor::hasExecutableSafePermissionsAtPath(tool));
    attributes[tool] = {0, 0, 0755, false};
    attributes.erase(folder);
    EXPECT_FALSE(QVSTaskExecutor::hasExecutableSafePermissionsAtPath(tool));
    attributes[folder] = {0, 0, 0755, false};   // the holder is no folder
    EXPECT_FALSE(QVSTaskExecutor::hasExecutableSafePermissionsAtPath(tool));
}

TEST_F(SafePermissionsTest, LinkResolvesToTheCheckedTarget)
{
    QString resolved;
    // The resolved path is the link's target, not the link itself.
    EXPECT_TRUE(QVSTaskExecutor::hasExecutableSafePermissionsAtPath(link, &resolved));
    EXPECT_EQ(resolved, tool);
    // A path with ".." resolves to the same file and passes.
    EXPECT_TRUE(QVSTaskExecutor::hasExecutableSafePermissionsAtPath(dir.path("bin/sub/../tool")));
}

TEST(QVSTaskExecutorRealFilesTest, RootOwnedSystemProgramPassesAndOwnScriptWithGroupWriteFails)
{
    const QFileInfo env(QStringLiteral("/usr/bin/env"));
    // The real-file check depends on the host giving /usr/bin/env a root owner and group, so the
    // test is skipped otherwise.
    if (env.ownerId() != 0 || env.groupId() != 0)
        GTEST_SKIP() << "/usr/bin/env is not owned by root here";
    EXPECT_TRUE(QVSTaskExecutor::hasExecutableSafePermissionsAtPath(QStringLiteral("/usr/bin/env")));

    ScriptDir dir;
    // A script made by the test is owned by the running user and is group-writable, so it must
    // fail.
    const QString script = dir.script("tool", "exit 0",
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                          | QFile::WriteGroup | QFile::ExeGroup);
    EXPECT_FALSE(QVSTaskExecutor::hasExecutableSafePermissionsAtPath(script));
}
