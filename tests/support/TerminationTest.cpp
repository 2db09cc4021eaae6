// Termination requests from outside end a running application through its normal terminate path, so
// the diagnostic report is closed: checked on a child application for each signal. A second request
// ends an application that hangs in its terminate path.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

namespace {

// The next line the child writes on its standard output ("" when it ends or stays silent).
QByteArray nextLine(QProcess &child)
{
    while (!child.canReadLine() && child.waitForReadyRead(10000)) {
    }
    return child.readLine().trimmed();
}

void start(QProcess &child, const QStringList &arguments)
{
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QStringLiteral(AMPERVALE_TERMINATION_CHILD), arguments);
    ASSERT_TRUE(child.waitForStarted(10000));
    ASSERT_EQ(nextLine(child), QByteArray("ready")) << child.readAllStandardError().toStdString();
}

} // namespace

TEST(TerminationRequests, EverySignalEndsTheApplicationWithTheReportClosed)
{
    for (int signo : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signo);
        QTemporaryDir desktop;
        QProcess child;
        ASSERT_NO_FATAL_FAILURE(start(child, {desktop.path()}));

        ASSERT_EQ(::kill(pid_t(child.processId()), signo), 0);
        ASSERT_TRUE(child.waitForFinished(10000));
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0);

        QFile report(QDir(desktop.path()).filePath(QStringLiteral("Child-Report.txt")));
        ASSERT_TRUE(report.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = report.readAll().trimmed().split('\n');
        ASSERT_GE(lines.size(), 3);
        EXPECT_TRUE(lines.at(lines.size() - 3).endsWith("[WebTraffic-info]: --- End of log WebTraffic-info ---"));
        EXPECT_TRUE(lines.at(lines.size() - 2).endsWith("[Application-startup]: --- End of log Application-startup ---"));
        EXPECT_TRUE(lines.last().endsWith(" 00001 [General]: Application entered termination phase. [1] EOF."))
            << lines.last().toStdString();
    }
}

TEST(TerminationRequests, ASecondSignalEndsAnApplicationThatHangsWhileTerminating)
{
    for (int signo : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signo);
        QTemporaryDir desktop;
        QProcess child;
        ASSERT_NO_FATAL_FAILURE(start(child, {desktop.path(), QStringLiteral("hang")}));
        ASSERT_EQ(::kill(pid_t(child.processId()), signo), 0);
        ASSERT_EQ(nextLine(child), QByteArray("hung")) << child.readAllStandardError().toStdString();

        ASSERT_EQ(::kill(pid_t(child.processId()), signo), 0);
        ASSERT_TRUE(child.waitForFinished(10000)) << "the second signal did not end the application";
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(child.exitCode(), signo);
    }
}
