// Termination requests from outside end a running application through its normal terminate path, so
// the diagnostic report is closed: checked on a child application for each signal.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

TEST(TerminationRequests, EverySignalEndsTheApplicationWithTheReportClosed)
{
    for (int signo : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signo);
        QTemporaryDir desktop;
        QProcess child;
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QStringLiteral(AMPERVALE_TERMINATION_CHILD), {desktop.path()});
        ASSERT_TRUE(child.waitForStarted(10000));
        while (!child.canReadLine() && child.waitForReadyRead(10000)) {
        }
        ASSERT_EQ(child.readLine().trimmed(), QByteArray("ready")) << child.readAllStandardError().toStdString();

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
