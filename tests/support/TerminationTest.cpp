// Termination requests from outside end a running application through its normal terminate path, so
// the diagnostic report is closed: checked on a child application for each signal. A second request
// close behind the first waits for it; a late one ends an application that hangs in its terminate
// path.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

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

// A second signal close behind the first waits for the terminate path (the shell's and the kernel's
// SIGHUP when a terminal closes); one that comes 5 s or more after the first ends an application
// that hangs there. The three signals run side by side, so the grace time is waited once.
TEST(TerminationRequests, ALateSecondSignalEndsAnApplicationThatHangsWhileTerminatingAnEarlyOneWaits)
{
    const int signalNumbers[] = {SIGTERM, SIGINT, SIGHUP};
    QTemporaryDir desktops[3];
    QProcess children[3];
    QElapsedTimer sinceFirst[3];
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(signalNumbers[i]);
        ASSERT_NO_FATAL_FAILURE(start(children[i], {desktops[i].path(), QStringLiteral("hang")}));
        ASSERT_EQ(::kill(pid_t(children[i].processId()), signalNumbers[i]), 0);
        sinceFirst[i].start();
        ASSERT_EQ(nextLine(children[i]), QByteArray("hung")) << children[i].readAllStandardError().toStdString();
        ASSERT_EQ(::kill(pid_t(children[i].processId()), signalNumbers[i]), 0);
    }
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(signalNumbers[i]);
        EXPECT_FALSE(children[i].waitForFinished(500)) << "an early second signal ended the application";
    }
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(signalNumbers[i]);
        const qint64 wait = 5000 + 100 - sinceFirst[i].elapsed();
        if (wait > 0)
            QThread::msleep(quint64(wait));
        ASSERT_EQ(::kill(pid_t(children[i].processId()), signalNumbers[i]), 0);
        ASSERT_TRUE(children[i].waitForFinished(10000)) << "a late signal did not end the application";
        EXPECT_EQ(children[i].exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(children[i].exitCode(), signalNumbers[i]);
    }
}
