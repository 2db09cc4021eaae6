// Termination requests from outside end a running application through its normal terminate path, so
// the diagnostic report is closed: checked on a child application for each signal. A second request
// close behind the first waits for it; a late one ends an application that hangs in its terminate
// path.

#include "common/LaunchedProgram.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

namespace {

// The next line the child writes on its standard output ("" when it ends or stays silent).
QByteArray nextLine(LaunchedProgram &child)
{
    return child.nextLine(QByteArray(), 10000).value_or(QByteArray()).trimmed();
}

void start(LaunchedProgram &child, const QStringList &arguments)
{
    child.setChannels(LaunchedProgram::Channels::Separate);
    ASSERT_TRUE(child.start(QStringLiteral(AMPERVALE_TERMINATION_CHILD), arguments, QProcessEnvironment::systemEnvironment(),
                            10000));
    ASSERT_EQ(nextLine(child), QByteArray("ready")) << child.errorOutput().toStdString();
}

} // namespace

TEST(TerminationRequests, EverySignalEndsTheApplicationWithTheReportClosed)
{
    for (int signo : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signo);
        QTemporaryDir desktop;
        LaunchedProgram child;
        ASSERT_NO_FATAL_FAILURE(start(child, {desktop.path()}));

        ASSERT_TRUE(child.signal(signo));
        ASSERT_TRUE(child.waitForEnd(10000));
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
    LaunchedProgram children[3];
    QElapsedTimer sinceFirst[3];
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(signalNumbers[i]);
        ASSERT_NO_FATAL_FAILURE(start(children[i], {desktops[i].path(), QStringLiteral("hang")}));
        ASSERT_TRUE(children[i].signal(signalNumbers[i]));
        sinceFirst[i].start();
        ASSERT_EQ(nextLine(children[i]), QByteArray("hung")) << children[i].errorOutput().toStdString();
        ASSERT_TRUE(children[i].signal(signalNumbers[i]));
    }
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(signalNumbers[i]);
        EXPECT_FALSE(children[i].waitForEnd(500)) << "an early second signal ended the application";
    }
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(signalNumbers[i]);
        const qint64 wait = 5000 + 100 - sinceFirst[i].elapsed();
        if (wait > 0)
            QThread::msleep(quint64(wait));
        ASSERT_TRUE(children[i].signal(signalNumbers[i]));
        ASSERT_TRUE(children[i].waitForEnd(10000)) << "a late signal did not end the application";
        EXPECT_EQ(children[i].exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(children[i].exitCode(), signalNumbers[i]);
    }
}
