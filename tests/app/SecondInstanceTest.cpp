// The real application started twice, offscreen, on the sample registry, with its own home,
// configuration, data and runtime folders: the second start hands over to the running one and
// ends with status 0, the first gets the request and runs on, and ends with status 0 on SIGTERM
// after its shut-down saves: the window list, the history archive and the capacity log are on disk.

#include "platform/core/KeyedArchive.h"
#include "platform/core/PropertyList.h"
#include "support/QVSCircularHistoryBuffer.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Generous: a start under AddressSanitizer on a busy machine takes seconds.
constexpr int kWaitMs = 60000;

// Reads what the process writes until the condition holds or the wait runs out.
bool waitFor(QProcess &process, QByteArray &output, const std::function<bool()> &condition)
{
    QDeadlineTimer deadline(kWaitMs);
    for (;;) {
        output += process.readAllStandardError();
        if (condition())
            return true;
        if (deadline.hasExpired() || process.state() == QProcess::NotRunning)
            return condition();
        process.waitForReadyRead(100);
    }
}

QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(SecondInstanceTest, ASecondStartOfTheApplicationHandsOverAndEndsWhileTheFirstRunsOn)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QDir root(folder.path());
    for (const char *name : {"home", "config", "data", "run"})
        ASSERT_TRUE(root.mkpath(QString::fromLatin1(name)));
    // The runtime folder must be private to the user, as the session's own is.
    const QString run = root.filePath(QStringLiteral("run"));
    ASSERT_TRUE(QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
    environment.insert(QStringLiteral("AMPERVALE_REGISTRY"),
                       QStringLiteral(AMPERVALE_SOURCE_DIR "/resources/samples/SampleNotebook.plist"));
    // No session bus of the user's and no system bus (so no Bluetooth adapter of the machine): the
    // application runs without them.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + root.filePath(QStringLiteral("run/no-system-bus")));
    environment.remove(QStringLiteral("QT_LOGGING_RULES"));

    QProcess first;
    first.setProcessEnvironment(environment);
    first.setProcessChannelMode(QProcess::SeparateChannels);
    first.setStandardOutputFile(QProcess::nullDevice());
    first.start(QStringLiteral(AMPERVALE_APPLICATION), {});
    ASSERT_TRUE(first.waitForStarted(kWaitMs));
    QByteArray firstLog;
    const QString socket = run + QStringLiteral("/Ampervale.socket");
    ASSERT_TRUE(waitFor(first, firstLog, [&] { return QFile::exists(socket); }))
        << "the first instance does not listen; its log:\n" << firstLog.constData();

    QProcess second;
    second.setProcessEnvironment(environment);
    second.setProcessChannelMode(QProcess::SeparateChannels);
    second.start(QStringLiteral(AMPERVALE_APPLICATION), {});
    ASSERT_TRUE(second.waitForStarted(kWaitMs));
    ASSERT_TRUE(second.waitForFinished(kWaitMs));
    const QByteArray secondLog = second.readAllStandardError();
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << secondLog.constData();
    EXPECT_FALSE(secondLog.contains("does not answer")) << secondLog.constData();
    EXPECT_TRUE(second.readAllStandardOutput().isEmpty());

    const QByteArray request = "a later start asked this instance to come forward";
    EXPECT_TRUE(waitFor(first, firstLog, [&] { return firstLog.contains(request); }))
        << "the first instance did not get the request; its log:\n" << firstLog.constData();
    EXPECT_EQ(firstLog.count(request), 1);
    ASSERT_EQ(first.state(), QProcess::Running) << firstLog.constData();

    first.terminate();   // SIGTERM
    ASSERT_TRUE(first.waitForFinished(kWaitMs));
    firstLog += first.readAllStandardError();
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit) << firstLog.constData();
    EXPECT_EQ(first.exitCode(), 0) << firstLog.constData();
    // The shut-down stored the window list of the first instance.
    EXPECT_TRUE(readAll(root.filePath(QStringLiteral("config/Ampervale/Ampervale.conf")))
                    .contains(QStringLiteral("OverviewWindow")));
    // And the files of the battery it watched: the history archive with its datasets, and the
    // capacity log with the battery's log beside the version entry.
    const QDir support(root.filePath(QStringLiteral("data/Ampervale")));
    const QStringList archives = support.entryList({QStringLiteral("BatteryHistory-*.qvsbth")}, QDir::Files);
    ASSERT_EQ(archives.size(), 1) << support.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(' ').toStdString();
    QFile archive(support.filePath(archives.first()));
    ASSERT_TRUE(archive.open(QIODevice::ReadOnly));
    QString error;
    const auto history = platform::KeyedArchive::read(archive.readAll(), {QVSCircularHistoryBuffer::className()}, &error);
    ASSERT_TRUE(history.has_value()) << error.toStdString();
    EXPECT_FALSE(history->root.isEmpty());
    const auto log = platform::PropertyList::readFile(support.filePath(QStringLiteral("BatteryCapacityLog.plist")), &error);
    ASSERT_TRUE(log && log->isDict()) << error.toStdString();
    EXPECT_EQ(log->dict()->size(), 2);
}

} // namespace
