// The real application, offscreen, on the sample registry, with its own home, configuration, data
// and runtime folders: a second start hands over to the running one and ends with status 0, the
// first gets the request, brings its overview forward and runs on, and ends with status 0 on SIGTERM
// after its shut-down saves: the window list, the history archive and the capacity log
// are on disk. And the starts that must not run: no battery, no single-instance lock;
// a termination while their alert is open ends them without a file written. Racing starts, a lock
// file left empty, and named pipes at the data paths. And with every ampervale logging category off,
// the program prints nothing.

#include "app/history/HistoryConfiguration.h"
#include "platform/core/KeyedArchive.h"
#include "platform/core/PropertyList.h"
#include "support/QVSCircularHistoryBuffer.h"
#include "common/LaunchedProgram.h"
#include "common/TestFiles.h"

#include <QByteArray>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <QDirIterator>

#include <algorithm>
#include <functional>

#include <csignal>
#include <sys/stat.h>
#include <utime.h>

namespace {

// The files under a folder, recursively.
QStringList filesUnder(const QString &path)
{
    QStringList files;
    QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

// Private home, configuration, data and runtime folders and the environment that names them.
struct InstanceSandbox
{
    QTemporaryDir folder;
    QDir root{folder.path()};
    QProcessEnvironment environment = LaunchedProgram::applicationEnvironment(
        QProcessEnvironment::systemEnvironment(), ApplicationFolders::beside(folder.path()), QStringLiteral("offscreen"));

    InstanceSandbox()
    {
        // No session bus of the user's: the application runs without one.
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    }
    QString path(const char *name) const { return root.filePath(QString::fromLatin1(name)); }
    // Starts the application (timeoutMs 0: without waiting until it runs); its log is its standard
    // error.
    bool start(LaunchedProgram &process, int timeoutMs = LaunchedProgram::kWaitMs) const
    {
        process.setChannels(LaunchedProgram::Channels::Separate);
        return process.start(LaunchedProgram::application(), {}, environment, timeoutMs);
    }
};

TEST(SecondInstanceTest, ASecondStartBringsTheOverviewForwardEvenWhenItDoesNotOpenAtStart)
{
    InstanceSandbox box;
    ASSERT_TRUE(box.folder.isValid());
    // The overview does not open at start and no window was open at the last quit: nothing shows.
    ASSERT_TRUE(QDir().mkpath(box.path("config") + QStringLiteral("/Ampervale")));
    QFile settings(box.path("config") + QStringLiteral("/Ampervale/Ampervale.conf"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[General]\nAutoOpenOverview=false\n");
    settings.close();

    LaunchedProgram first;
    ASSERT_TRUE(box.start(first));
    const QString socket = box.path("run") + QStringLiteral("/Ampervale.socket");
    ASSERT_TRUE(first.waitFor([&] { return QFile::exists(socket); })) << first.errorOutput().constData();

    LaunchedProgram second;
    box.start(second);
    ASSERT_TRUE(second.waitForEnd());
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(first.waitFor([&] { return first.errorOutput().contains("Bringing the overview window forward"); }))
        << first.errorOutput().constData();

    first.signal(SIGTERM);
    ASSERT_TRUE(first.waitForEnd());
    // The windows open at the quit: the overview, which only the second start showed.
    const QString stored = QString::fromUtf8(test_files::readFile(settings.fileName()));
    EXPECT_TRUE(stored.contains(QStringLiteral("OverviewWindow=ApplicationDelegate"))) << qPrintable(stored);
}

// Starts that must not run: each shows its alert (which nobody answers offscreen), and a SIGTERM
// while it is open ends the process with the start's status; nothing is written.
TEST(SecondInstanceTest, AStartThatMayNotRunEndsOnATerminationDuringItsAlertWithoutWriting)
{
    const struct { const char *name; const char *logLine; int status; } cases[] = {
        {"no battery", "No battery found", 0},
        {"the lock cannot be taken", "Ampervale cannot run", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        InstanceSandbox box;
        ASSERT_TRUE(box.folder.isValid());
        if (c.status == 0) {
            // A registry with no battery in it.
            QFile dump(box.root.filePath(QStringLiteral("NoBattery.plist")));
            ASSERT_TRUE(dump.open(QIODevice::WriteOnly));
            dump.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>IORegistry</key>"
                       "<dict><key>IOObjectClass</key><string>IOPlatformExpertDevice</string>"
                       "<key>IORegistryEntryName</key><string>Root</string></dict></dict></plist>\n");
            dump.close();
            box.environment.insert(QStringLiteral("AMPERVALE_REGISTRY"), dump.fileName());
        } else {
            // The lock's name is taken by a folder that no process holds and that cannot be removed
            // as a lock (an unwritable runtime folder fails alike, but root may write anywhere).
            ASSERT_TRUE(QDir(box.path("run")).mkdir(QStringLiteral("Ampervale.lock")));
        }
        LaunchedProgram process;
        ASSERT_TRUE(box.start(process));
        ASSERT_TRUE(process.waitFor([&] { return process.errorOutput().contains(c.logLine); }))
            << process.errorOutput().constData();
        ASSERT_TRUE(process.isRunning()) << "the alert should be open";
        process.signal(SIGTERM);
        ASSERT_TRUE(process.waitForEnd());
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << process.errorOutput().constData();
        EXPECT_EQ(process.exitCode(), c.status) << process.errorOutput().constData();
        EXPECT_EQ(filesUnder(box.path("config")), QStringList());
        EXPECT_EQ(filesUnder(box.path("data")), QStringList());
    }
}

// Starts at the same moment (a double click on the launcher): one runs, the others hand over to it
// and end with status 0; none refuses to run. And a lock file left empty by a start that ended
// between creating and writing it, ten minutes ago, does not keep the application from running.
TEST(SecondInstanceTest, RacingStartsAndAnOldEmptyLockFileLeaveOneRunningInstance)
{
    {
        SCOPED_TRACE("racing starts");
        InstanceSandbox box;
        ASSERT_TRUE(box.folder.isValid());
        constexpr int kStarts = 3;
        LaunchedProgram starts[kStarts];
        for (LaunchedProgram &process : starts)
            box.start(process, 0);
        int ended = 0;
        for (QDeadlineTimer deadline(LaunchedProgram::kWaitMs); ended < kStarts - 1 && !deadline.hasExpired();) {
            ended = 0;
            for (LaunchedProgram &process : starts) {
                process.waitForEnd(30);
                ended += process.isRunning() ? 0 : 1;
            }
        }
        ASSERT_EQ(ended, kStarts - 1) << starts[0].errorOutput().constData() << starts[1].errorOutput().constData()
                                      << starts[2].errorOutput().constData();
        for (LaunchedProgram &process : starts) {
            EXPECT_FALSE(process.errorOutput().contains("Ampervale cannot run")) << process.errorOutput().constData();
            if (!process.isRunning()) {
                EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
                EXPECT_EQ(process.exitCode(), 0) << process.errorOutput().constData();
                continue;
            }
            process.signal(SIGTERM);
            ASSERT_TRUE(process.waitForEnd());
            EXPECT_EQ(process.exitCode(), 0);
        }
    }
    {
        SCOPED_TRACE("an empty lock file ten minutes old");
        InstanceSandbox box;
        ASSERT_TRUE(box.folder.isValid());
        QFile lock(box.path("run") + QStringLiteral("/Ampervale.lock"));
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        ASSERT_TRUE(lock.setFileTime(QDateTime::currentDateTime().addSecs(-600), QFileDevice::FileModificationTime));
        lock.close();
        LaunchedProgram process;
        box.start(process);
        const QString socket = box.path("run") + QStringLiteral("/Ampervale.socket");
        ASSERT_TRUE(process.waitFor([&] { return QFile::exists(socket); })) << process.errorOutput().constData();
        EXPECT_TRUE(process.errorOutput().contains("removing the unreadable lock file")) << process.errorOutput().constData();
        process.signal(SIGTERM);
        ASSERT_TRUE(process.waitForEnd());
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
    }
}

// Named pipes at the settings file's and the capacity log's paths, and at the history archive's a
// link to a pipe elsewhere: the start reads none of them (a pipe would block it for ever), acts on
// SIGTERM, sets each entry aside and writes files of its own; the pipe the link led to is left alone.
TEST(SecondInstanceTest, NamedPipesAtTheDataPathsNeitherBlockTheStartNorAreWrittenThrough)
{
    InstanceSandbox box;
    ASSERT_TRUE(box.folder.isValid());
    const QString settings = box.path("config") + QStringLiteral("/Ampervale/Ampervale.conf");
    const QString log = box.path("data") + QStringLiteral("/Ampervale/BatteryCapacityLog.plist");
    const QString archive = box.path("data") + QStringLiteral("/Ampervale/BatteryHistory-C02XK1Z9JHD2.qvsbth");
    const QString elsewhere = box.root.filePath(QStringLiteral("elsewhere.fifo"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(settings).absolutePath()));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(log).absolutePath()));
    for (const QString &pipe : {settings, log, elsewhere})
        ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(elsewhere, archive));

    LaunchedProgram process;
    box.start(process);
    const QByteArrayList setAside{"Ampervale.conf could not be read (it is not a regular file)",
                                  "BatteryCapacityLog.plist cannot be read (cannot be opened: it is not a regular file)",
                                  "BatteryHistory-C02XK1Z9JHD2.qvsbth is not a regular file"};
    EXPECT_TRUE(process.waitFor([&] {
        const QByteArray output = process.errorOutput();
        return std::all_of(setAside.cbegin(), setAside.cend(), [&](const QByteArray &line) { return output.contains(line); });
    })) << process.errorOutput().constData();
    process.signal(SIGTERM);
    ASSERT_TRUE(process.waitForEnd()) << "SIGTERM was not acted on";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << process.errorOutput().constData();
    EXPECT_EQ(process.exitCode(), 0) << process.errorOutput().constData();

    for (const QString &path : {settings, log, archive}) {
        const QFileInfo written(path);
        EXPECT_TRUE(written.isFile() && !written.isSymLink()) << qPrintable(path);
        const QStringList aside = written.dir().entryList({written.fileName() + QStringLiteral(".unreadable-*")},
                                                          QDir::AllEntries | QDir::System);
        EXPECT_EQ(aside.size(), 1) << qPrintable(path);
    }
    struct stat target;
    ASSERT_EQ(::stat(QFile::encodeName(elsewhere).constData(), &target), 0);
    EXPECT_TRUE(S_ISFIFO(target.st_mode));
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

    QProcessEnvironment environment = LaunchedProgram::applicationEnvironment(
        QProcessEnvironment::systemEnvironment(), ApplicationFolders::beside(folder.path()), QStringLiteral("offscreen"));
    // No session bus of the user's and no system bus (so no Bluetooth adapter of the machine): the
    // application runs without them.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + root.filePath(QStringLiteral("run/no-system-bus")));

    LaunchedProgram first;
    first.setChannels(LaunchedProgram::Channels::Separate);
    ASSERT_TRUE(first.start(LaunchedProgram::application(), {}, environment));
    const QString socket = run + QStringLiteral("/Ampervale.socket");
    ASSERT_TRUE(first.waitFor([&] { return QFile::exists(socket); }))
        << "the first instance does not listen; its log:\n" << first.errorOutput().constData();

    LaunchedProgram second;
    second.setChannels(LaunchedProgram::Channels::Separate);
    ASSERT_TRUE(second.start(LaunchedProgram::application(), {}, environment));
    ASSERT_TRUE(second.waitForEnd());
    const QByteArray secondLog = second.errorOutput();
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << secondLog.constData();
    EXPECT_FALSE(secondLog.contains("does not answer")) << secondLog.constData();
    EXPECT_TRUE(second.output().isEmpty());

    const QByteArray request = "a later start asked this instance to come forward";
    EXPECT_TRUE(first.waitFor([&] { return first.errorOutput().contains(request); }))
        << "the first instance did not get the request; its log:\n" << first.errorOutput().constData();
    EXPECT_EQ(first.errorOutput().count(request), 1);
    ASSERT_TRUE(first.isRunning()) << first.errorOutput().constData();

    first.signal(SIGTERM);
    ASSERT_TRUE(first.waitForEnd());
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit) << first.errorOutput().constData();
    EXPECT_EQ(first.exitCode(), 0) << first.errorOutput().constData();
    // The shut-down stored the window list of the first instance.
    EXPECT_TRUE(QString::fromUtf8(test_files::readFile(root.filePath(QStringLiteral("config/Ampervale/Ampervale.conf"))))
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

// Starts the application with the window probe on its standard input and output, and waits until
// it answers with its windows: the start is over. Answers the windows' JSON text ("" when the
// start did not end in time). meanwhile runs on every turn of the wait.
QByteArray startAndWaitForTheWindows(InstanceSandbox &box, LaunchedProgram &process, const std::function<void()> &meanwhile = {})
{
    box.environment.insert(QStringLiteral("AMPERVALE_WINDOW_PROBE"), QStringLiteral("1"));
    if (!box.start(process))
        return {};
    process.write("windows");
    std::optional<QByteArray> reply;
    process.waitFor([&] {
        if (meanwhile)
            meanwhile();
        return (reply = process.takeLine("probe: windows ")).has_value();
    });
    return reply.value_or(QByteArray());
}

// A settings file edited by hand: a comment line and a line without "=" are not the settings
// format, but every value around them is kept; the file as it was is set aside.
TEST(SecondInstanceTest, ASettingsFileWithACommentLineKeepsEveryValue)
{
    InstanceSandbox box;
    ASSERT_TRUE(box.folder.isValid());
    const QString settings = box.path("config") + QStringLiteral("/Ampervale/Ampervale.conf");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(settings).absolutePath()));
    const QByteArray edited = "# my notes\n"
                              "[General]\n"
                              "MenuBarDisplay=true\n"
                              "TemperatureUnit=2\n"
                              "the tray only\n"
                              "NotifyOnFullCharge=true\n";
    test_files::writeFile(settings, edited);

    LaunchedProgram process;
    EXPECT_FALSE(startAndWaitForTheWindows(box, process).isEmpty()) << process.errorOutput().constData();
    ASSERT_TRUE(process.terminateInOrder()) << process.errorOutput().constData();

    const QString stored = QString::fromUtf8(test_files::readFile(settings));
    for (const char *kept : {"MenuBarDisplay=true", "TemperatureUnit=2", "NotifyOnFullCharge=true"})
        EXPECT_TRUE(stored.contains(QString::fromLatin1(kept))) << kept << "\n" << qPrintable(stored);
    const QDir folder = QFileInfo(settings).dir();
    const QStringList aside = folder.entryList({QStringLiteral("Ampervale.conf.unreadable-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1) << folder.entryList(QDir::Files).join(' ').toStdString();
    EXPECT_EQ(test_files::readFile(folder.filePath(aside.first())), edited);
}

// A settings lock left empty by a run killed while it wrote the settings (kept fresh here, so it
// never grows old enough for QSettings to take it as stale): the overview comes and a SIGTERM ends
// the program at once.
TEST(SecondInstanceTest, AnEmptySettingsLockNeitherBlocksTheStartNorATermination)
{
    InstanceSandbox box;
    ASSERT_TRUE(box.folder.isValid());
    const QString lock = box.path("config") + QStringLiteral("/Ampervale/Ampervale.conf.lock");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(lock).absolutePath()));
    test_files::writeFile(lock, QByteArray());
    const QByteArray lockName = QFile::encodeName(lock);

    LaunchedProgram process;
    const QByteArray windows = startAndWaitForTheWindows(box, process, [&] {
        ::utime(lockName.constData(), nullptr);   // fresh, while it is there (no file is made)
    });
    EXPECT_TRUE(windows.contains("\"name\":\"OverviewWindow\"")) << "no overview; the log:\n"
                                                                  << process.errorOutput().constData();
    ASSERT_TRUE(process.terminateInOrder()) << "SIGTERM was not acted on; the log:\n" << process.errorOutput().constData();
    EXPECT_FALSE(QFileInfo::exists(lock));
    EXPECT_TRUE(process.errorOutput().contains("removed the settings lock")) << process.errorOutput().constData();
}

// A start with the clock set back to 2015 (a dead clock battery before network time comes) keeps
// every sample of a full 48-hour history: the archive it writes at its end is the one it read.
TEST(SecondInstanceTest, AClockSetBackCostsNoStoredHistorySample)
{
    // libfaketime, preloaded: the program's clock starts at the time given.
    QString faketime;
    for (const QString &lib : QDir(QStringLiteral("/usr/lib")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString candidate = QStringLiteral("/usr/lib/%1/faketime/libfaketime.so.1").arg(lib);
        if (faketime.isEmpty() && QFileInfo::exists(candidate))
            faketime = candidate;
    }
    if (faketime.isEmpty())
        GTEST_SKIP() << "libfaketime is not installed (Debian package faketime)";
    InstanceSandbox box;
    ASSERT_TRUE(box.folder.isValid());
    const std::optional<HistoryConfiguration> configuration = HistoryConfiguration::fromBundle();
    ASSERT_TRUE(configuration && !configuration->datasets().isEmpty());

    // Every dataset full: 2880 samples, one a minute, the latest a minute ago.
    constexpr qint64 kSlots = 2880;
    const double latest = double(QDateTime::currentSecsSinceEpoch() - 60 - 978307200);   // seconds since 2001
    QByteArray history(kSlots * 4, Qt::Uninitialized);
    for (qint64 i = 0; i < kSlots; ++i)
        qToLittleEndian<qint32>(qint32(256 * (1000 + i)), history.data() + 4 * i);
    platform::KeyedArchive::RootDictionary root;
    QStringList keys;
    for (const HistoryDataset &dataset : configuration->datasets()) {
        platform::KeyedArchive::Object buffer(QVSCircularHistoryBuffer::className());
        buffer.encodeInt64(QStringLiteral("Capacity"), kSlots);
        buffer.encodeDouble(QStringLiteral("TimeResolution"), 60.0);
        buffer.encodeBytes(QStringLiteral("History"), history);
        buffer.encodeInt64(QStringLiteral("Index"), kSlots - 1);
        buffer.encodeDate(QStringLiteral("LatestTime"), platform::PlistValue::Date{latest});
        root.insert(dataset.key, buffer);
        keys.append(dataset.key);
    }
    const QString archive = box.path("data") + QStringLiteral("/Ampervale/BatteryHistory-C02XK1Z9JHD2.qvsbth");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(archive).absolutePath()));
    QString error;
    test_files::writeFile(archive, platform::KeyedArchive::write(root, &error));

    // The start shows the clock alert after reading the archive; the termination, taken in the
    // alert, saves the history.
    box.environment.insert(QStringLiteral("LD_PRELOAD"), faketime);
    box.environment.insert(QStringLiteral("FAKETIME"), QStringLiteral("@2015-01-01 00:00:00"));
    box.environment.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
    // Files keep their real times: the libraries' caches (fontconfig's, which a program run as root
    // keeps in /var/cache) stay valid, so the run rewrites none of them.
    box.environment.insert(QStringLiteral("NO_FAKE_STAT"), QStringLiteral("1"));
    LaunchedProgram process;
    ASSERT_TRUE(box.start(process));
    ASSERT_TRUE(process.waitFor([&] { return process.errorOutput().count("Unarchived history buffer") >= keys.size(); }))
        << process.errorOutput().constData();
    ASSERT_TRUE(process.terminateInOrder()) << process.errorOutput().constData();
    // The log names the datasets.
    EXPECT_TRUE(process.errorOutput().contains("Unarchived history buffer '" + keys.first().toUtf8() + "'"))
        << process.errorOutput().constData();

    QFile file(archive);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto read = platform::KeyedArchive::read(file.readAll(), {QVSCircularHistoryBuffer::className()}, &error);
    ASSERT_TRUE(read.has_value()) << error.toStdString();
    for (const QString &key : std::as_const(keys)) {
        SCOPED_TRACE(key.toStdString());
        ASSERT_TRUE(read->root.contains(key));
        const platform::KeyedArchive::Object &buffer = read->root.value(key);
        const std::optional<platform::PlistValue::Date> stored = buffer.decodeDate(QStringLiteral("LatestTime"));
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->secondsSince2001, latest) << "the samples were moved to another time";
        const QByteArray *slotBytes = buffer.decodeBytes(QStringLiteral("History"));
        ASSERT_TRUE(slotBytes);
        ASSERT_EQ(slotBytes->size(), kSlots * 4);
        qint64 samples = 0;
        for (qint64 i = 0; i < kSlots; ++i)
            samples += qFromLittleEndian<qint32>(slotBytes->constData() + 4 * i) != -1 ? 1 : 0;
        EXPECT_EQ(samples, kSlots);
    }
}

} // namespace

// With every ampervale category off, a start on a dump with odd values, its run and its shut-down
// print nothing of the program's own (offscreen Qt adds notes of its platform plugin); with the
// categories on, the same start logs the odd values.
TEST(SecondInstanceTest, WithTheAmpervaleCategoriesOffTheProgramPrintsNothing)
{
    InstanceSandbox box;
    ASSERT_TRUE(box.folder.isValid());
    auto dump = platform::PropertyList::readFile(QStringLiteral(AMPERVALE_SOURCE_DIR "/resources/samples/SampleNotebook.plist"));
    ASSERT_TRUE(dump && dump->dict());
    platform::PlistValue::Dict odd = *dump->dict();
    odd.insert(QStringLiteral("BatteryWarningLevel"), platform::PlistValue(qint64(7)));
    odd.insert(QStringLiteral("ExternalPowerAdapterDetails"), platform::PlistValue(platform::PlistValue::Array{}));
    QFile file(box.root.filePath(QStringLiteral("Odd.plist")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(platform::PropertyList::write(platform::PlistValue(odd), platform::PropertyList::Format::Xml));
    file.close();
    box.environment.insert(QStringLiteral("AMPERVALE_REGISTRY"), file.fileName());
    box.environment.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("%{category}: %{message}"));

    // The capacity log is saved at the shut-down: its file shows that the start ran to its end.
    const QString capacityLog = box.path("data") + QStringLiteral("/Ampervale/BatteryCapacityLog.plist");
    const auto run = [&](const QString &rules) {
        QFile::remove(capacityLog);
        box.environment.insert(QStringLiteral("QT_LOGGING_RULES"), rules);
        LaunchedProgram process;
        EXPECT_TRUE(process.start(LaunchedProgram::application(), {}, box.environment));
        // Up once the single-instance socket is there; the dump was read before.
        const QString socket = box.path("run") + QStringLiteral("/Ampervale.socket");
        process.waitFor([&] { return QFile::exists(socket); });
        EXPECT_TRUE(QFile::exists(socket));
        process.signal(SIGTERM);
        EXPECT_TRUE(process.waitForEnd());
        EXPECT_EQ(process.exitCode(), 0);
        EXPECT_TRUE(QFile::exists(capacityLog));
        QStringList lines = QString::fromUtf8(process.output()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        lines.removeIf([](const QString &line) { return line.startsWith(QStringLiteral("default: This plugin does not support")); });
        return lines;
    };
    const QStringList loud = run(QString());
    EXPECT_EQ(loud.filter(QStringLiteral("\"BatteryWarningLevel\" in the dump is not 1, 2 or 3")).size(), 1)
        << loud.join(QLatin1Char('\n')).toStdString();
    const QStringList quiet = run(QStringLiteral("ampervale.*=false"));
    EXPECT_TRUE(quiet.isEmpty()) << quiet.join(QLatin1Char('\n')).toStdString();
}
