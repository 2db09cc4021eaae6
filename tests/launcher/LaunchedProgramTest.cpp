// The launcher of the programs the tests start ends each one the one way every test relies on:
// stop() sends SIGTERM, sends SIGKILL to a program still running after the grace time, and waits
// for its end, so that nothing a test started is left running or unreaped when stop() returns.

#include "common/LaunchedProgram.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cerrno>
#include <csignal>
#include <sys/wait.h>

namespace {

struct StopCase
{
    const char *name;
    const char *script;   // for sh -c: writes its process id, then waits as the program it becomes
    int graceMs;
    int endingSignal;     // the signal the program ends by
};

// The grace time of a program that ignores SIGTERM is short: only the SIGKILL after it ends the
// program. One that ends on SIGTERM has the launcher's own long grace (an upper bound only).
const StopCase kStopCases[] = {
    {"ProgramEndingOnTerm", "echo $$; exec sleep 600", LaunchedProgram::kWaitMs, SIGTERM},
    {"ProgramIgnoringTerm", "trap '' TERM; echo $$; exec sleep 600", 200, SIGKILL},
};

class LaunchedProgramStop : public ::testing::TestWithParam<StopCase>
{
};

TEST_P(LaunchedProgramStop, EndsTheProgramAndWaitsForIt)
{
    const StopCase &stopCase = GetParam();
    LaunchedProgram program;
    ASSERT_TRUE(program.start(QStringLiteral("sh"), {QStringLiteral("-c"), QString::fromLatin1(stopCase.script)},
                              QProcessEnvironment::systemEnvironment()))
        << program.errorString().toStdString();
    const std::optional<QByteArray> line = program.nextLine(QByteArray());
    ASSERT_TRUE(line.has_value()) << program.errorString().toStdString();
    bool isNumber = false;
    const pid_t pid = pid_t(line->trimmed().toInt(&isNumber));
    ASSERT_TRUE(isNumber && pid > 0) << line->toStdString();

    program.stop(stopCase.graceMs);

    EXPECT_FALSE(program.isRunning());
    EXPECT_EQ(program.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(program.exitCode(), stopCase.endingSignal) << program.errorString().toStdString();
    // Reaped: no child of this process with that id is left, not even one that has ended and waits
    // to be collected (WNOWAIT leaves one found where it is).
    siginfo_t info{};
    const int waited = ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    const int error = errno;
    EXPECT_EQ(waited, -1) << "the program (" << pid << ") is left " << (info.si_pid == 0 ? "running" : "unreaped");
    EXPECT_EQ(error, ECHILD);
    EXPECT_FALSE(QDir(QStringLiteral("/proc/%1").arg(pid)).exists());
}

INSTANTIATE_TEST_SUITE_P(Programs, LaunchedProgramStop, ::testing::ValuesIn(kStopCases),
                         [](const ::testing::TestParamInfo<StopCase> &info) { return std::string(info.param.name); });

} // namespace
