// The real program, offscreen on the sample registry, with its own folders, and its files as users
// leave them:
// - files the user may not read (the capacity log and the history archive at mode 000, a settings
//   file of root's at mode 600), with the program run as a user who is not root (root reads
//   everything): each is left with the same bytes and mode at the same path, nothing is set aside,
//   the user is told, and once the files are readable again the next start reads what they hold;
// - links at the data and settings paths to files that cannot be parsed (a dotfile with a comment
//   line): every link is kept and written through;
// - two termination signals close together end the program in order, its saves done;
// - relative XDG_CONFIG_HOME and XDG_DATA_HOME are ignored, and a home folder whose name is not
//   UTF-8 keeps its bytes.
// AMPERVALE_FILES_TEST_APP runs another build of the program (an older one, to see these fail).

#include "platform/core/KeyedArchive.h"
#include "platform/core/SafeFile.h"
#include "platform/core/PropertyList.h"
#include "support/QVSCircularHistoryBuffer.h"
#include "common/LaunchedProgram.h"
#include "common/OtherUser.h"
#include "common/TestFiles.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <csignal>
#include <fcntl.h>
#include <ftw.h>
#include <sys/resource.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t kOtherUser = OtherUser::kUid;
constexpr gid_t kOtherGroup = OtherUser::kGid;

const char *const kSerialArchive = "BatteryHistory-C02XK1Z9JHD2.qvsbth";
// A dataset of the history configuration.
const QString kDataset = QStringLiteral("currentCapacity");

bool runsAsRoot()
{
    return OtherUser::testRunsAsRoot();
}

// Hands path and everything below it to the other user (when the test runs as root), by the bytes
// of their names, except the paths in rootsOwn (and what is below them).
QList<QByteArray> g_rootsOwn;

int handOver(const char *path, const struct stat *, int, struct FTW *)
{
    if (g_rootsOwn.contains(QByteArray(path)))
        return FTW_SKIP_SUBTREE;
    EXPECT_EQ(::lchown(path, kOtherUser, kOtherGroup), 0) << path;
    return FTW_CONTINUE;
}

void giveToOtherUser(const QString &path, const QStringList &rootsOwn = {})
{
    if (!runsAsRoot())
        return;
    g_rootsOwn.clear();
    for (const QString &own : rootsOwn)
        g_rootsOwn.append(QFile::encodeName(own));
    ::nftw(QFile::encodeName(path).constData(), handOver, 16, FTW_PHYS | FTW_ACTIONRETVAL);
}

struct FileState
{
    QByteArray bytes;
    mode_t mode = 0;
    uid_t owner = 0;
    bool operator==(const FileState &) const = default;
};

FileState stateOf(const QString &path)
{
    FileState state;
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return state;
    state.mode = info.st_mode;
    state.owner = info.st_uid;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))   // the test may read it: root, or a mode that lets it
        state.bytes = file.readAll();
    return state;
}

// The program's folders in a temporary folder; the program runs as another user when the test runs
// as root (the program's files are then that user's).
struct Sandbox
{
    QTemporaryDir folder;
    QDir root{folder.path()};
    QProcessEnvironment environment = LaunchedProgram::applicationEnvironment(
        QProcessEnvironment::systemEnvironment(), ApplicationFolders::beside(folder.path()), QStringLiteral("offscreen"));
    QByteArray rawHome;   // set: HOME as these bytes, which need not be UTF-8
    QByteArray rawConfigHome;   // set: XDG_CONFIG_HOME as these bytes
    QByteArray rawDataHome;     // set: XDG_DATA_HOME as these bytes
    QStringList rootsOwn;   // files that stay root's when the program runs as the other user
    bool asOtherUser = true;

    Sandbox()
    {
        root.mkpath(QStringLiteral("work"));
        // The sample registry where the other user may read it.
        QFile::copy(QStringLiteral(AMPERVALE_SOURCE_DIR "/resources/samples/SampleNotebook.plist"), path("Sample.plist"));
        environment.insert(QStringLiteral("AMPERVALE_REGISTRY"), path("Sample.plist"));
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=") + path("run/no-bus"));
    }
    QString path(const char *name) const { return root.filePath(QString::fromLatin1(name)); }
    QString settings() const { return configHome() + QStringLiteral("/Ampervale/Ampervale.conf"); }
    QString capacityLog() const { return dataHome() + QStringLiteral("/Ampervale/BatteryCapacityLog.plist"); }
    QString archive() const { return dataHome() + QStringLiteral("/Ampervale/") + QLatin1String(kSerialArchive); }
    QStringList files() const { return {settings(), capacityLog(), archive()}; }
    QString configHome() const { return environment.value(QStringLiteral("XDG_CONFIG_HOME")); }
    QString dataHome() const { return environment.value(QStringLiteral("XDG_DATA_HOME")); }
    // XDG_CONFIG_HOME and XDG_DATA_HOME; "" puts back the sandbox's own.
    void setHomes(const QString &config, const QString &data)
    {
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.isEmpty() ? path("config") : config);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), data.isEmpty() ? path("data") : data);
    }

    // Starts the program (AMPERVALE_FILES_TEST_APP names another build) in the folder "work", as the
    // other user when the test runs as root; its log is its standard error.
    bool start(LaunchedProgram &process) const
    {
        if (asOtherUser)
            giveToOtherUser(folder.path(), rootsOwn);
        process.setWorkingDirectory(path("work"));
        process.setChannels(LaunchedProgram::Channels::Separate);
        const bool drop = asOtherUser && runsAsRoot();
        process.setChildSetup([drop] {
            // A write past a file size limit fails (as on a full disk) instead of ending the program.
            std::signal(SIGXFSZ, SIG_IGN);
            if (drop && !OtherUser::become())
                ::_exit(127);
        });
        const QString built = LaunchedProgram::application("AMPERVALE_FILES_TEST_APP");
        const QString program = drop ? OtherUser::programItCanRun(built) : built;
        if (rawHome.isEmpty() && rawConfigHome.isEmpty() && rawDataHome.isEmpty())
            return process.start(program, {}, environment);
        // The environment of QProcess is text; a shell sets the variables to the bytes (printf's
        // octal escapes) and becomes the program.
        auto printed = [](const QByteArray &bytes) {
            QByteArray escaped;
            for (const char c : bytes)
                escaped += (c & 0x80) || c == '\\' || c == '%' || c == '\''
                    ? QByteArray("\\") + QByteArray::number(uchar(c), 8) : QByteArray(1, c);
            return QString::fromLatin1(escaped);
        };
        QString script;
        if (!rawHome.isEmpty())
            script += QStringLiteral("HOME=\"$(printf '%1')\"; export HOME; ").arg(printed(rawHome));
        if (!rawConfigHome.isEmpty())
            script += QStringLiteral("XDG_CONFIG_HOME=\"$(printf '%1')\"; export XDG_CONFIG_HOME; ").arg(printed(rawConfigHome));
        if (!rawDataHome.isEmpty())
            script += QStringLiteral("XDG_DATA_HOME=\"$(printf '%1')\"; export XDG_DATA_HOME; ").arg(printed(rawDataHome));
        return process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script + QStringLiteral("exec \"$0\""), program},
                             environment);
    }
};

// Starts the program and waits until its start is over (the window probe answers).
bool startAndWait(Sandbox &box, LaunchedProgram &process)
{
    box.environment.insert(QStringLiteral("AMPERVALE_WINDOW_PROBE"), QStringLiteral("1"));
    return box.start(process) && process.probe("windows").startsWith("windows ");
}

// The entries beside path named as path set aside ("<name>.unreadable-...").
QStringList setAside(const QString &path)
{
    const QFileInfo info(path);
    return info.dir().entryList({info.fileName() + QStringLiteral(".unreadable-*")},
                                QDir::AllEntries | QDir::Hidden | QDir::System);
}

// A capacity log with the log "Old Battery 1" and its reading, in this version's form.
QByteArray capacityLogWithAnOldBattery()
{
    using platform::PlistValue;
    const PlistValue reading(PlistValue::Dict{{QStringLiteral("LogDate"), PlistValue(PlistValue::Date{700000000.0})},
                                              {QStringLiteral("Capacity"), PlistValue(4321.0)}});
    const PlistValue version(PlistValue::Dict{
        {QStringLiteral("Version"), PlistValue(qint64(2))},
        {QStringLiteral("KnownBatteries"), PlistValue(PlistValue::Dict{{QStringLiteral("$Old$1$$"), PlistValue(QStringLiteral("Old Battery 1"))}})}});
    const PlistValue root(PlistValue::Dict{
        {QStringLiteral("Old Battery 1"), PlistValue(PlistValue::Array{reading})},
        {QStringLiteral("com.quorvel.ampervale.pseudobattery"), PlistValue(PlistValue::Array{version, reading})}});
    return platform::PropertyList::write(root, platform::PropertyList::Format::Binary);
}

// A history archive holding only the dataset "OldMarker" (a dataset the configuration does not
// name is kept and written back).
QByteArray archiveWithAnOldDataset()
{
    platform::KeyedArchive::RootDictionary root;
    platform::KeyedArchive::Object buffer(QVSCircularHistoryBuffer::className());
    QVSCircularHistoryBuffer::initWithCapacity(2880, 60.0)->encodeWithCoder(buffer);
    root.insert(QStringLiteral("OldMarker"), buffer);
    QString error;
    return platform::KeyedArchive::write(root, &error);
}

const QByteArray kSettings = "[General]\nTemperatureUnit=2\nNotifyOnFullCharge=true\n";

bool archiveHolds(const QString &path, const QString &key)
{
    QString error;
    const auto read = platform::KeyedArchive::read(test_files::readFile(path), {QVSCircularHistoryBuffer::className()}, &error);
    return read && read->root.contains(key);
}

// The names of the logs in the capacity log at path (its version entry left out).
QStringList capacityLogNames(const QString &path)
{
    const auto read = platform::PropertyList::read(test_files::readFile(path));
    if (!read || !read->dict())
        return {};
    QStringList names = read->dict()->keys();
    names.removeAll(QStringLiteral("com.quorvel.ampervale.pseudobattery"));
    return names;
}

} // namespace

// Run as a user who is not root: the capacity log and the history archive at mode 000 (the user's
// own), the settings file root's at mode 600. Each stays exactly as it was, nothing is set aside,
// the program runs, tells the user once and ends in order. Made readable again (and the user's),
// the next start reads what each file holds and writes it back with its own.
TEST(UserFilesTest, FilesTheUserMayNotReadAreLeftAloneAndReadOnceAllowed)
{
    Sandbox box;
    ASSERT_TRUE(box.folder.isValid());
    test_files::writeFile(box.settings(), kSettings);
    test_files::writeFile(box.capacityLog(), capacityLogWithAnOldBattery());
    test_files::writeFile(box.archive(), archiveWithAnOldDataset());
    giveToOtherUser(box.folder.path());
    box.rootsOwn = {box.settings()};
    ASSERT_EQ(::chmod(QFile::encodeName(box.capacityLog()).constData(), 0), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(box.archive()).constData(), 0), 0);
    if (runsAsRoot()) {
        ASSERT_EQ(::chown(QFile::encodeName(box.settings()).constData(), 0, 0), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(box.settings()).constData(), 0600), 0);
    } else {
        ASSERT_EQ(::chmod(QFile::encodeName(box.settings()).constData(), 0), 0);
    }
    const QStringList files{box.settings(), box.capacityLog(), box.archive()};
    QList<FileState> before;
    for (const QString &path : files)
        before.append(stateOf(path));

    {
        LaunchedProgram process;
        // The start is over; the program is still running (the alert does not wait for an answer).
        ASSERT_TRUE(startAndWait(box, process)) << process.errorOutput().constData();
        EXPECT_TRUE(process.waitFor([&] { return process.errorOutput().contains("cannot be read for lack of permission"); }))
            << process.errorOutput().constData();
        ASSERT_TRUE(process.terminateInOrder()) << process.errorOutput().constData();
        EXPECT_EQ(process.errorOutput().count("Telling the user that these files cannot be read"), 1) << process.errorOutput().constData();
        for (const QString &path : files)
            EXPECT_TRUE(process.errorOutput().contains(path.toUtf8())) << "the user is not told of " << qPrintable(path);
        EXPECT_TRUE(process.errorOutput().contains("Permission denied")) << process.errorOutput().constData();
        EXPECT_FALSE(process.errorOutput().contains("it cannot be parsed")) << process.errorOutput().constData();
    }
    for (qsizetype i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files.at(i).toStdString());
        const FileState after = stateOf(files.at(i));
        EXPECT_EQ(after.mode, before.at(i).mode);
        EXPECT_EQ(after.owner, before.at(i).owner);
        EXPECT_EQ(after.bytes, before.at(i).bytes) << "the file was written over";
        EXPECT_EQ(setAside(files.at(i)), QStringList());
    }

    // Readable again, and the user's: the next start reads each file and writes it back with its own.
    for (const QString &path : files)
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    box.rootsOwn.clear();
    LaunchedProgram process;
    ASSERT_TRUE(startAndWait(box, process)) << process.errorOutput().constData();
    ASSERT_TRUE(process.terminateInOrder()) << process.errorOutput().constData();
    EXPECT_FALSE(process.errorOutput().contains("Telling the user")) << process.errorOutput().constData();
    const QByteArray settings = test_files::readFile(box.settings());
    EXPECT_TRUE(settings.contains("TemperatureUnit=2") && settings.contains("NotifyOnFullCharge=true")
                && settings.contains("OverviewWindow"))
        << settings.constData();
    // The old log, and the log of the sample's battery.
    const QStringList names = capacityLogNames(box.capacityLog());
    EXPECT_TRUE(names.contains(QStringLiteral("Old Battery 1")) && names.size() == 2) << names.join(", ").toStdString();
    EXPECT_TRUE(archiveHolds(box.archive(), QStringLiteral("OldMarker")));
    EXPECT_TRUE(archiveHolds(box.archive(), kDataset));
}

// Links at the settings, capacity log and history archive paths to files elsewhere that cannot be
// parsed (a dotfile with a comment line, damaged data files): each link stays and leads to the same
// file, which now holds what the program wrote; what it held before is copied aside.
TEST(UserFilesTest, LinksToFilesThatCannotBeParsedAreKeptAndWrittenThrough)
{
    Sandbox box;
    ASSERT_TRUE(box.folder.isValid());
    const QByteArray dotfile = "# kept in my dotfiles\n[General]\nTemperatureUnit=2\n";
    const struct { QString link; QString target; QByteArray bytes; } links[] = {
        {box.settings(), box.path("home") + QStringLiteral("/dotfiles/ampervale.conf"), dotfile},
        {box.capacityLog(), box.path("home") + QStringLiteral("/dotfiles/capacity.plist"), "not a property list"},
        {box.archive(), box.path("home") + QStringLiteral("/dotfiles/history.qvsbth"), "not an archive"},
    };
    for (const auto &l : links) {
        test_files::writeFile(l.target, l.bytes);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(l.link).absolutePath()));
        ASSERT_TRUE(QFile::link(l.target, l.link));
    }

    LaunchedProgram process;
    ASSERT_TRUE(startAndWait(box, process)) << process.errorOutput().constData();
    ASSERT_TRUE(process.terminateInOrder()) << process.errorOutput().constData();

    for (const auto &l : links) {
        SCOPED_TRACE(l.link.toStdString());
        const QFileInfo link(l.link);
        EXPECT_TRUE(link.isSymLink()) << "the link was replaced";
        EXPECT_EQ(link.symLinkTarget(), l.target);
        EXPECT_NE(test_files::readFile(l.target), l.bytes) << "nothing was written through the link";
        const QStringList aside = setAside(l.link);
        ASSERT_EQ(aside.size(), 1) << aside.join(' ').toStdString();
        const QFileInfo copy(link.dir().filePath(aside.first()));
        EXPECT_FALSE(copy.isSymLink());
        EXPECT_EQ(test_files::readFile(copy.filePath()), l.bytes);
    }
    const QByteArray settings = test_files::readFile(box.settings());
    EXPECT_TRUE(settings.contains("TemperatureUnit=2") && settings.contains("OverviewWindow")) << settings.constData();
    EXPECT_EQ(capacityLogNames(box.capacityLog()).size(), 1);
    EXPECT_TRUE(archiveHolds(box.archive(), kDataset));
}

// Two SIGTERMs, or two SIGHUPs (a terminal closing: the shell's and the kernel's), 10 ms apart after
// the start: the program ends in order with status 0, its history written.
TEST(UserFilesTest, TwoTerminationSignalsCloseTogetherEndTheProgramInOrder)
{
    for (int signo : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signo);
        Sandbox box;
        ASSERT_TRUE(box.folder.isValid());
        LaunchedProgram process;
        ASSERT_TRUE(startAndWait(box, process)) << process.errorOutput().constData();
        ASSERT_TRUE(process.signal(signo));
        ::usleep(10000);
        ASSERT_TRUE(process.signal(signo));
        ASSERT_TRUE(process.waitForEnd());
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "ended by the second signal\n" << process.errorOutput().constData();
        EXPECT_EQ(process.exitCode(), 0) << process.errorOutput().constData();
        EXPECT_TRUE(archiveHolds(box.archive(), kDataset)) << "no history written";
        EXPECT_EQ(capacityLogNames(box.capacityLog()).size(), 1) << "no capacity log written";
    }
}

// Relative XDG_CONFIG_HOME and XDG_DATA_HOME are ignored: the files go below HOME, nothing into the
// working folder. And a HOME whose name is not UTF-8 (Latin-1 "café") is the folder written in, not
// a folder of a similar name beside it.
TEST(UserFilesTest, RelativeXdgFoldersAreIgnoredAndTheHomeFolderKeepsItsBytes)
{
    {
        SCOPED_TRACE("relative XDG folders");
        Sandbox box;
        ASSERT_TRUE(box.folder.isValid());
        box.environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("relcfg"));
        box.environment.insert(QStringLiteral("XDG_DATA_HOME"), QStringLiteral("reldata"));
        LaunchedProgram process;
        ASSERT_TRUE(startAndWait(box, process)) << process.errorOutput().constData();
        ASSERT_TRUE(process.terminateInOrder()) << process.errorOutput().constData();
        EXPECT_EQ(QDir(box.path("work")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        EXPECT_TRUE(QFileInfo(box.path("home") + QStringLiteral("/.config/Ampervale/Ampervale.conf")).isFile());
        EXPECT_TRUE(QFileInfo(box.path("home") + QStringLiteral("/.local/share/Ampervale/BatteryCapacityLog.plist")).isFile());
        EXPECT_TRUE(process.errorOutput().contains("XDG_CONFIG_HOME=relcfg is not an absolute path")) << process.errorOutput().constData();
    }
    {
        SCOPED_TRACE("a home folder whose name is not UTF-8");
        Sandbox box;
        ASSERT_TRUE(box.folder.isValid());
        const QByteArray base = QFile::encodeName(box.folder.path());
        box.rawHome = base + "/caf\xe9";
        box.asOtherUser = false;   // QDir cannot name the folder to hand it over
        ASSERT_EQ(::mkdir(box.rawHome.constData(), 0700), 0);
        box.environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
        box.environment.remove(QStringLiteral("XDG_DATA_HOME"));
        LaunchedProgram process;
        ASSERT_TRUE(startAndWait(box, process)) << process.errorOutput().constData();
        ASSERT_TRUE(process.terminateInOrder()) << process.errorOutput().constData();
        struct stat info;
        EXPECT_EQ(::stat((box.rawHome + "/.config/Ampervale/Ampervale.conf").constData(), &info), 0);
        EXPECT_EQ(::stat((box.rawHome + "/.local/share/Ampervale/BatteryCapacityLog.plist").constData(), &info), 0);
        EXPECT_NE(::lstat((base + "/caf\xef\xbf\xbd").constData(), &info), 0) << "a folder beside HOME was written";
        QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), box.folder.path()});   // QDir cannot name it either
    }
}

namespace {

// One entry under a folder, as ls -li and cmp would tell it apart.
struct Entry
{
    mode_t mode = 0;
    ino_t inode = 0;
    uid_t owner = 0;
    nlink_t links = 0;
    QByteArray target;   // a link's
    QByteArray bytes;    // a regular file's, when the test may read it
    bool operator==(const Entry &) const = default;
};

using Tree = QMap<QByteArray, Entry>;

Tree *g_tree = nullptr;
QByteArray g_treeRoot;

int recordEntry(const char *path, const struct stat *info, int, struct FTW *)
{
    // A folder's count of links changes with the folders made in it: not compared.
    Entry entry{info->st_mode, info->st_ino, info->st_uid, S_ISDIR(info->st_mode) ? 0 : info->st_nlink, {}, {}};
    if (S_ISLNK(info->st_mode)) {
        char target[4096];
        const ssize_t n = ::readlink(path, target, sizeof target);
        entry.target = QByteArray(target, n > 0 ? qsizetype(n) : 0);
    } else if (S_ISREG(info->st_mode)) {
        const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            char buffer[65536];
            for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
                entry.bytes.append(buffer, n);
            ::close(fd);
        }
    }
    g_tree->insert(QByteArray(path).mid(g_treeRoot.size()), entry);
    return 0;
}

// Everything under root, by the bytes of its names, links not followed; "/run" (the program's lock
// and socket) left out.
Tree treeOf(const QByteArray &root)
{
    Tree tree;
    g_tree = &tree;
    g_treeRoot = root;
    ::nftw(root.constData(), recordEntry, 16, FTW_PHYS);
    g_tree = nullptr;
    for (auto it = tree.begin(); it != tree.end();)
        it = it.key() == "/run" || it.key().startsWith("/run/") ? tree.erase(it) : std::next(it);
    return tree;
}

// What changed between two trees, one line per entry.
QStringList changes(const Tree &before, const Tree &after)
{
    QStringList lines;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!after.contains(it.key()))
            lines.append(QStringLiteral("gone: ") + QString::fromLocal8Bit(it.key()));
        else if (after.value(it.key()) != it.value())
            lines.append(QStringLiteral("changed: ") + QString::fromLocal8Bit(it.key()));
    }
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (!before.contains(it.key()))
            lines.append(QStringLiteral("new: ") + QString::fromLocal8Bit(it.key()));
    }
    return lines;
}

// Sends the window probe a command and answers its reply ("" when none came, or it was an error).
QByteArray ask(LaunchedProgram &process, const QByteArray &command)
{
    const QByteArray reply = process.probe(command);
    return reply.startsWith(command + ' ') ? reply.mid(command.size() + 1) : QByteArray();
}

struct StartResult
{
    QByteArray log;
    QString alerts;   // the messages and informative texts of the alerts shown, one after another
    bool ended = false;
};

// Starts the program, reads the alerts it shows once its start is over, and ends it.
StartResult startAndEnd(Sandbox &box)
{
    StartResult run;
    LaunchedProgram process;
    if (startAndWait(box, process)) {
        const QJsonArray alerts = QJsonDocument::fromJson(ask(process, "alerts")).array();
        for (const QJsonValue &alert : alerts)
            run.alerts += alert[QStringLiteral("text")].toString() + QLatin1Char('\n')
                + alert[QStringLiteral("informativeText")].toString() + QLatin1Char('\n');
        run.ended = process.terminateInOrder();
    }
    run.log = process.errorOutput();
    return run;
}

using Found = platform::SafeFile::PathState;
using Told = std::optional<platform::SafeFile::FileTrouble>;
using platform::SafeFile::FileTrouble;

// What the alert says first, and the heading the files stand under, for each trouble.
struct Telling
{
    FileTrouble trouble;
    const char *message;
    const char *heading;
};
const Telling kTellings[] = {
    {FileTrouble::CannotRead, "may not read some of its files", "no permission to read these files"},
    {FileTrouble::CannotUse, "cannot use some of its files", "These paths cannot hold"},
    {FileTrouble::CannotSave, "cannot save some of its files", "can be read, but changes in this run cannot be saved"},
    {FileTrouble::SaveFailed, "could not save some of its files", "These files could not be saved"},
};

const Telling &telling(FileTrouble trouble)
{
    for (const Telling &t : kTellings) {
        if (t.trouble == trouble)
            return t;
    }
    ADD_FAILURE() << "no telling for a trouble";
    return kTellings[0];
}

// A state of the paths of the three files (the settings file, the capacity log, the history
// archive), of the folders above them, or of XDG_CONFIG_HOME and XDG_DATA_HOME, made for all three
// at once.
struct PathState
{
    const char *name;
    bool hasData;                                                  // the files hold data before
    std::function<void(Sandbox &, const QString &file)> make;     // after the files are written
    std::function<void(Sandbox &, const QString &file)> putRight;
    Found found;   // what the program finds at the files' paths
    Told told;     // the heading the files are told under, if any
    bool needsRoot = false;   // another account's files: only root can make them
    bool setsAside = false;   // the entry in the file's place is set aside and the file made anew
};

void setMode(const QString &path, mode_t mode)
{
    EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << qPrintable(path);
}

QString folderOf(const QString &file)
{
    return QFileInfo(file).absolutePath();
}

// A folder of another account (root's, when the test runs as root) for each file of the row.
QString othersFolder(Sandbox &box, const QString &file)
{
    return box.path("other/") + QFileInfo(file).fileName().left(12);
}

void linkToOthersFolder(Sandbox &box, const QString &file, mode_t folderMode, mode_t fileMode = 0644)
{
    const QString folder = othersFolder(box, file);
    const QString target = folder + QLatin1Char('/') + QFileInfo(file).fileName();
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::rename(file, target));
    ASSERT_TRUE(QFile::link(target, file));
    box.rootsOwn << box.path("other");
    if (runsAsRoot()) {
        ASSERT_EQ(::chown(QFile::encodeName(target).constData(), 0, 0), 0);
        setMode(target, fileMode);
    }
    setMode(folder, folderMode);
}

void giveBackOthersFolder(Sandbox &box, const QString &file)
{
    setMode(othersFolder(box, file), 0755);
    box.rootsOwn.clear();   // the next start hands everything to the program's user
}

// XDG_CONFIG_HOME and XDG_DATA_HOME as links that lead nowhere, through levels of links, to
// folders in "home/dotfiles" that are not there yet.
void danglingHomes(Sandbox &box, int levels)
{
    QDir().mkpath(box.path("home/dotfiles"));
    QStringList homes;
    for (const char *name : {"config", "data"}) {
        QString link = box.path("home/dotfiles/sync/") + QLatin1String(name);
        for (int level = 1; level <= levels; ++level) {
            const QString next = box.path("links/") + QLatin1String(name) + QString::number(level);
            QDir().mkpath(folderOf(next));
            if (!QFileInfo(next).isSymLink())
                QFile::link(link, next);
            link = next;
        }
        homes.append(link);
    }
    box.setHomes(homes.at(0), homes.at(1));
}

const PathState kPathStates[] = {
    {"missing", false, [](Sandbox &, const QString &file) { QFile::remove(file); }, nullptr, Found::Missing, {}},
    {"a link that leads nowhere", false,
     [](Sandbox &box, const QString &file) {
         QFile::remove(file);
         QDir().mkpath(box.path("home/dotfiles"));
         QFile::link(box.path("home/dotfiles/") + QFileInfo(file).fileName(), file);
     },
     nullptr, Found::Missing, {}},
    {"XDG_CONFIG_HOME and XDG_DATA_HOME links that lead nowhere", false,
     [](Sandbox &box, const QString &) { danglingHomes(box, 1); }, nullptr, Found::Missing, {}},
    {"XDG_CONFIG_HOME and XDG_DATA_HOME links to links that lead nowhere", false,
     [](Sandbox &box, const QString &) { danglingHomes(box, 2); }, nullptr, Found::Missing, {}},
    {"a named pipe in the file's place", false,
     [](Sandbox &, const QString &file) {
         QFile::remove(file);
         EXPECT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
     },
     nullptr, Found::Special, {}, false, true},
    {"a loop of links", false,
     [](Sandbox &, const QString &file) {
         QFile::remove(file);
         QFile::link(file + QStringLiteral(".loop"), file);
         QFile::link(file, file + QStringLiteral(".loop"));
     },
     [](Sandbox &, const QString &file) {
         QFile::remove(file);
         QFile::remove(file + QStringLiteral(".loop"));
     },
     Found::Loop, FileTrouble::CannotUse},
    {"a folder in the file's place", false,
     [](Sandbox &, const QString &file) {
         QFile::remove(file);
         QDir().mkpath(file);
     },
     [](Sandbox &, const QString &file) { QDir().rmdir(file); }, Found::Folder, FileTrouble::CannotUse},
    {"a file in the place of the folder", true,
     [](Sandbox &, const QString &file) {
         const QString folder = folderOf(file);
         if (QFileInfo(folder).isDir()) {
             ASSERT_TRUE(QFile::rename(folder, folder + QStringLiteral(".kept")));
             test_files::writeFile(folder, "a file where a folder belongs");
         }
     },
     [](Sandbox &, const QString &file) {
         const QString folder = folderOf(file);
         if (QFileInfo(folder).isFile()) {
             QFile::remove(folder);
             QFile::rename(folder + QStringLiteral(".kept"), folder);
         }
     },
     Found::Unusable, FileTrouble::CannotUse},
    {"XDG_CONFIG_HOME and XDG_DATA_HOME names too long", true,
     [](Sandbox &box, const QString &) {
         const QString tooLong(300, QLatin1Char('x'));
         box.setHomes(box.path("config/") + tooLong, box.path("data/") + tooLong);
     },
     [](Sandbox &box, const QString &) { box.setHomes({}, {}); }, Found::Unusable, FileTrouble::CannotUse},
    {"a link into a folder the user cannot enter", true,
     [](Sandbox &box, const QString &file) { linkToOthersFolder(box, file, runsAsRoot() ? 0700 : 0); },
     giveBackOthersFolder, Found::NoPermission, FileTrouble::CannotRead},
    {"the folder at 000", true, [](Sandbox &, const QString &file) { setMode(folderOf(file), 0); },
     [](Sandbox &, const QString &file) { setMode(folderOf(file), 0700); }, Found::NoPermission, FileTrouble::CannotRead},
    {"the folder at 555", true, [](Sandbox &, const QString &file) { setMode(folderOf(file), 0555); },
     [](Sandbox &, const QString &file) { setMode(folderOf(file), 0700); }, Found::File, FileTrouble::CannotSave},
    {"the file at 000", true, [](Sandbox &, const QString &file) { setMode(file, 0); },
     [](Sandbox &, const QString &file) { setMode(file, 0644); }, Found::NoPermission, FileTrouble::CannotRead},
    {"the file at 200", true, [](Sandbox &, const QString &file) { setMode(file, 0200); },
     [](Sandbox &, const QString &file) { setMode(file, 0644); }, Found::NoPermission, FileTrouble::CannotRead},
    {"the file at 444", true, [](Sandbox &, const QString &file) { setMode(file, 0444); },
     [](Sandbox &, const QString &file) { setMode(file, 0644); }, Found::File, FileTrouble::CannotSave},
    {"the file another account's, readable", true,
     [](Sandbox &box, const QString &file) {
         box.rootsOwn << file;
         EXPECT_EQ(::chown(QFile::encodeName(file).constData(), 0, 0), 0);
         setMode(file, 0644);
     },
     [](Sandbox &box, const QString &) { box.rootsOwn.clear(); }, Found::File, FileTrouble::CannotSave, true},
    {"the file another account's, at 666", true,
     [](Sandbox &box, const QString &file) {
         box.rootsOwn << file;
         EXPECT_EQ(::chown(QFile::encodeName(file).constData(), 0, 0), 0);
         setMode(file, 0666);
     },
     [](Sandbox &box, const QString &) { box.rootsOwn.clear(); }, Found::File, FileTrouble::CannotSave, true},
    {"a link to another account's file", true,
     [](Sandbox &box, const QString &file) { linkToOthersFolder(box, file, 0755); }, giveBackOthersFolder, Found::File,
     FileTrouble::CannotSave, true},
    {"a link to another account's file at 666", true,
     [](Sandbox &box, const QString &file) { linkToOthersFolder(box, file, 0755, 0666); }, giveBackOthersFolder,
     Found::File, FileTrouble::CannotSave, true},
};

class EveryStateOfAPath : public ::testing::TestWithParam<PathState>
{
};

// The new entries a start may make where it is told nothing: the program's own files, through the
// links, and the entries set aside.
bool mayBeMade(const QString &line, bool setsAside)
{
    return line.startsWith(QStringLiteral("new: /config/Ampervale/")) || line.startsWith(QStringLiteral("new: /data/Ampervale/"))
        || line.startsWith(QStringLiteral("new: /home/dotfiles/"))
        || (setsAside && (line.contains(QStringLiteral(".unreadable-")) || line.startsWith(QStringLiteral("changed: "))));
}

} // namespace

// Every state of a path that the policy knows, and every heading the user is told under, has a row
// in the tables of the real program below (the start's, and the run's for a failed save).
TEST(UserFilesTest, EveryStateAndEveryHeadingHasARow)
{
    for (const Found state : platform::SafeFile::kPathStates) {
        bool found = false;
        for (const PathState &row : kPathStates)
            found = found || row.found == state;
        EXPECT_TRUE(found) << "no row for the path state " << int(state);
    }
    for (const FileTrouble trouble : platform::SafeFile::kFileTroubles) {
        bool told = trouble == FileTrouble::SaveFailed;   // the run's table: every row
        for (const PathState &row : kPathStates)
            told = told || row.told == trouble;
        EXPECT_TRUE(told) << "no row tells under the heading " << telling(trouble).heading;
    }
}

// Run as a user who is not root, with the three files (and their folders) in one state: two starts
// change nothing under the test's root that the state does not allow, the alert of each start names
// every file that cannot be read or saved under the heading of its trouble (the advice on
// permissions only where permissions are the cause), and once the state is put right the next start
// finds every value stored before.
TEST_P(EveryStateOfAPath, IsHandledAlikeForEveryFile)
{
    const PathState &state = GetParam();
    SCOPED_TRACE(state.name);
    if (state.needsRoot && !runsAsRoot())
        GTEST_SKIP() << "only root can give a file to another account";
    Sandbox box;
    ASSERT_TRUE(box.folder.isValid());
    test_files::writeFile(box.settings(), kSettings);
    test_files::writeFile(box.capacityLog(), capacityLogWithAnOldBattery());
    test_files::writeFile(box.archive(), archiveWithAnOldDataset());
    // The folders before the files: a file in a folder at 000 cannot be reached any more.
    for (const QString &file : {box.settings(), box.archive(), box.capacityLog()})
        state.make(box, file);
    const QStringList files = box.files();   // where the program now looks for them
    // Handed to the program's user now (as the start does), so that the tree to compare is final.
    giveToOtherUser(box.folder.path(), box.rootsOwn);
    const QByteArray root = QFile::encodeName(box.folder.path());
    const Tree before = treeOf(root);

    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        const StartResult run = startAndEnd(box);
        ASSERT_TRUE(run.ended) << run.log.constData();
        EXPECT_FALSE(run.log.contains("/proc/self/fd")) << run.log.constData();
        const Tree after = treeOf(root);
        if (!state.told) {
            EXPECT_EQ(run.alerts, QString()) << run.log.constData();
            // Only the program's files are made (through the links), and nothing that was there changes.
            for (const QString &line : changes(before, after))
                EXPECT_TRUE(mayBeMade(line, state.setsAside)) << qPrintable(line);
            for (const QString &file : files) {
                EXPECT_TRUE(QFileInfo(file).isFile()) << "not made: " << qPrintable(file);
                const QByteArray key = QFile::encodeName(file).mid(root.size());
                if (before.contains(key) && !state.setsAside) {
                    EXPECT_EQ(after.value(key).inode, before.value(key).inode) << "the link was replaced: " << qPrintable(file);
                }
            }
            continue;
        }
        EXPECT_EQ(changes(before, after), QStringList()) << run.log.constData();
        const Telling &told = telling(*state.told);
        EXPECT_TRUE(run.alerts.contains(QLatin1String(told.message))) << qPrintable(run.alerts) << run.log.constData();
        EXPECT_TRUE(run.alerts.contains(QLatin1String(told.heading))) << qPrintable(run.alerts);
        for (const Telling &other : kTellings) {
            if (&other != &told) {
                EXPECT_FALSE(run.alerts.contains(QLatin1String(other.heading))) << qPrintable(run.alerts);
            }
        }
        EXPECT_EQ(run.alerts.contains(QStringLiteral("chmod")), *state.told != FileTrouble::CannotUse)
            << "the advice on permissions belongs to permissions alone\n" << qPrintable(run.alerts);
        // Each file with the system's reason.
        for (const QString &file : files)
            EXPECT_TRUE(run.alerts.contains(file + QStringLiteral(" ("))) << "the alert does not name " << qPrintable(file)
                                                                          << " with a reason\n" << qPrintable(run.alerts);
        // The log says so once, with every file.
        const qsizetype toldAt = run.log.indexOf("Telling the user that these files");
        const QByteArray line = toldAt < 0 ? QByteArray() : run.log.mid(toldAt, run.log.indexOf('\n', toldAt) - toldAt);
        EXPECT_EQ(run.log.count("Telling the user that these files"), 1) << run.log.constData();
        for (const QString &file : files)
            EXPECT_TRUE(line.contains(file.toUtf8())) << "the log does not name " << qPrintable(file);
    }

    // Put right: the next start reads what each file held, and writes it back with its own.
    if (state.putRight) {
        for (const QString &file : files)
            state.putRight(box, file);
    }
    const StartResult run = startAndEnd(box);
    ASSERT_TRUE(run.ended) << run.log.constData();
    EXPECT_EQ(run.alerts, QString()) << run.log.constData();
    const QByteArray settings = test_files::readFile(box.settings());
    EXPECT_TRUE(settings.contains("OverviewWindow")) << settings.constData();
    EXPECT_TRUE(archiveHolds(box.archive(), kDataset));
    if (state.hasData) {
        EXPECT_TRUE(settings.contains("TemperatureUnit=2") && settings.contains("NotifyOnFullCharge=true"))
            << settings.constData();
        EXPECT_TRUE(capacityLogNames(box.capacityLog()).contains(QStringLiteral("Old Battery 1")));
        EXPECT_TRUE(archiveHolds(box.archive(), QStringLiteral("OldMarker")));
    }
    const QDir other(box.path("other"));
    if (other.exists())
        setMode(other.path(), 0755);
}

INSTANTIATE_TEST_SUITE_P(UserFilesTest, EveryStateOfAPath, ::testing::ValuesIn(kPathStates));

// Names that are not UTF-8: a HOME whose name is not (its capacity log at 000) is named in the alert
// and the log by the path the user knows, never by the process's own handle on it; an
// XDG_CONFIG_HOME that is not UTF-8 and is a file keeps the settings in memory, creates nothing
// anywhere and is named too.
TEST(UserFilesTest, NamesThatAreNotUtf8AreToldAsTheUserKnowsThem)
{
    {
        SCOPED_TRACE("a home folder whose name is not UTF-8");
        Sandbox box;
        ASSERT_TRUE(box.folder.isValid());
        const QByteArray base = QFile::encodeName(box.folder.path());
        box.rawHome = base + "/caf\xe9";
        box.environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
        box.environment.remove(QStringLiteral("XDG_DATA_HOME"));
        const QByteArray data = box.rawHome + "/.local/share/Ampervale";
        for (const QByteArray &folder : {box.rawHome, box.rawHome + "/.local", box.rawHome + "/.local/share", data})
            ASSERT_EQ(::mkdir(folder.constData(), 0700), 0) << folder.constData();
        // Written by its bytes: QFile cannot name it.
        const QByteArray log = capacityLogWithAnOldBattery();
        const int fd = ::open((data + "/BatteryCapacityLog.plist").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, log.constData(), size_t(log.size())), log.size());
        ::close(fd);
        giveToOtherUser(box.folder.path());
                ASSERT_EQ(::chmod((data + "/BatteryCapacityLog.plist").constData(), 0), 0);
        const StartResult run = startAndEnd(box);
        ASSERT_TRUE(run.ended) << run.log.constData();
        const QString shown = QStringLiteral("'%1/caf'$'\\351''/.local/share/Ampervale/BatteryCapacityLog.plist'")
                                  .arg(box.folder.path());
        EXPECT_TRUE(run.alerts.contains(shown)) << qPrintable(run.alerts);
        EXPECT_TRUE(run.log.contains(shown.toUtf8())) << run.log.constData();
        EXPECT_FALSE(run.alerts.contains(QStringLiteral("/proc/self/fd"))) << qPrintable(run.alerts);
        EXPECT_FALSE(run.log.contains("/proc/self/fd")) << run.log.constData();
        QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), box.folder.path()});
    }
    {
        SCOPED_TRACE("an XDG_CONFIG_HOME that is not UTF-8 and is a file");
        Sandbox box;
        ASSERT_TRUE(box.folder.isValid());
        const QByteArray root = QFile::encodeName(box.folder.path());
        box.rawConfigHome = root + "/cfg\xe9";
        const int fd = ::open(box.rawConfigHome.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
        giveToOtherUser(box.folder.path());
        const Tree before = treeOf(root);
        const StartResult run = startAndEnd(box);
        ASSERT_TRUE(run.ended) << run.log.constData();
        // Only the data files are made; no settings anywhere.
        for (const QString &line : changes(before, treeOf(root)))
            EXPECT_TRUE(line.startsWith(QStringLiteral("new: /data/"))) << qPrintable(line);
        const QString shown = QStringLiteral("'%1/cfg'$'\\351''/Ampervale/Ampervale.conf'").arg(box.folder.path());
        EXPECT_TRUE(run.alerts.contains(QStringLiteral("cannot use some of its files"))) << qPrintable(run.alerts);
        EXPECT_TRUE(run.alerts.contains(shown + QStringLiteral(" (Not a directory)"))) << qPrintable(run.alerts);
        QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), box.folder.path()});
    }
    {
        // Below a file: it cannot be made. No folder of a name like it is used in its place, and
        // its line in the log is written once, not at every save.
        SCOPED_TRACE("an XDG_DATA_HOME that is not UTF-8 and cannot be made");
        Sandbox box;
        ASSERT_TRUE(box.folder.isValid());
        const QByteArray root = QFile::encodeName(box.folder.path());
        test_files::writeFile(box.path("blocker"), "a file");
        box.rawDataHome = root + "/blocker/dat\xe9";
        giveToOtherUser(box.folder.path());
        const Tree before = treeOf(root);
        const StartResult run = startAndEnd(box);
        ASSERT_TRUE(run.ended) << run.log.constData();
        for (const QString &line : changes(before, treeOf(root)))
            EXPECT_TRUE(line.startsWith(QStringLiteral("new: /config/"))) << qPrintable(line);
        const QString shown = QStringLiteral("'%1/blocker/dat'$'\\351''/Ampervale'").arg(box.folder.path());
        EXPECT_TRUE(run.alerts.contains(QStringLiteral("cannot use some of its files"))) << qPrintable(run.alerts);
        EXPECT_TRUE(run.alerts.contains(shown + QStringLiteral(" (Not a directory)"))) << qPrintable(run.alerts);
        EXPECT_EQ(run.log.count("can be neither made nor opened"), 1) << run.log.constData();
        EXPECT_FALSE(run.log.contains("%E9")) << "named percent-encoded\n" << run.log.constData();
        QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), box.folder.path()});
    }
}

namespace {

// A change to the three files while the program runs, before its last save.
struct DuringTheRun
{
    const char *name;
    std::function<void(Sandbox &, LaunchedProgram &, const QString &file)> make;
    std::function<void(Sandbox &, const QString &file)> putRight;
    const char *reason;   // the system's reason the log gives for each file
    bool hasData;         // what the files held is still there once put right
    bool needsRoot = false;
    // The program runs as the test's own user: only then may the test change its limits (root in
    // a container may lack the capability to change another account's).
    bool asTestUser = false;
};

const DuringTheRun kDuringTheRun[] = {
    {"a folder made in the file's place",
     [](Sandbox &, LaunchedProgram &, const QString &file) {
         QFile::remove(file);
         QDir().mkpath(file);
     },
     [](Sandbox &, const QString &file) { QDir().rmdir(file); }, "Is a directory", false},
    {"a link turned to another account's file at 666",
     [](Sandbox &box, LaunchedProgram &, const QString &file) { linkToOthersFolder(box, file, 0755, 0666); },
     [](Sandbox &box, const QString &file) {
         QFile::remove(file);
         QFile::copy(othersFolder(box, file) + QLatin1Char('/') + QFileInfo(file).fileName(), file);
         box.rootsOwn.clear();
     },
     "the file belongs to another account", true, true},
    {"the disk full", [](Sandbox &, LaunchedProgram &process, const QString &) { EXPECT_TRUE(process.limitFileSize(0)); },
     nullptr, "File too large", true, false, true},
};

class EveryFailureDuringTheRun : public ::testing::TestWithParam<DuringTheRun>
{
};

void writeFilesWithData(Sandbox &box)
{
    test_files::writeFile(box.settings(), kSettings);
    test_files::writeFile(box.capacityLog(), capacityLogWithAnOldBattery());
    test_files::writeFile(box.archive(), archiveWithAnOldDataset());
}

void expectEverythingSaved(const Sandbox &box, bool hasData)
{
    const QByteArray settings = test_files::readFile(box.settings());
    EXPECT_TRUE(settings.contains("OverviewWindow")) << settings.constData();
    EXPECT_TRUE(archiveHolds(box.archive(), kDataset));
    EXPECT_FALSE(capacityLogNames(box.capacityLog()).isEmpty());
    if (hasData) {
        EXPECT_TRUE(settings.contains("TemperatureUnit=2")) << settings.constData();
        EXPECT_TRUE(capacityLogNames(box.capacityLog()).contains(QStringLiteral("Old Battery 1")));
        EXPECT_TRUE(archiveHolds(box.archive(), QStringLiteral("OldMarker")));
    }
}

} // namespace

// Run as a user who is not root: the files change under the running program, and a termination
// signal asks for the last save. Each file is named in the log with the system's reason, nothing
// under the test's root changes, and the program ends with status 1, not as if all were saved.
// Once the cause is gone, the next run saves everything.
TEST_P(EveryFailureDuringTheRun, IsToldAtTheLastSaveAndEndsWithAFailure)
{
    const DuringTheRun &change = GetParam();
    SCOPED_TRACE(change.name);
    if (change.needsRoot && !runsAsRoot())
        GTEST_SKIP() << "only root can give a file to another account";
    Sandbox box;
    ASSERT_TRUE(box.folder.isValid());
    box.asOtherUser = !change.asTestUser;
    writeFilesWithData(box);
    const QByteArray root = QFile::encodeName(box.folder.path());
    {
        LaunchedProgram process;
        ASSERT_TRUE(startAndWait(box, process)) << process.errorOutput().constData();
        for (const QString &file : box.files())
            change.make(box, process, file);
        const Tree before = treeOf(root);
        ASSERT_TRUE(process.signal(SIGTERM));
        ASSERT_TRUE(process.waitForEnd());
        const QByteArray log = process.errorOutput();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << log.constData();
        EXPECT_EQ(process.exitCode(), 1) << log.constData();
        const qsizetype at = log.indexOf("Ending without saving these files");
        ASSERT_GE(at, 0) << log.constData();
        const QByteArray line = log.mid(at, log.indexOf('\n', at) - at);
        for (const QString &file : box.files())
            EXPECT_TRUE(line.contains((file + QStringLiteral(" (") + QLatin1String(change.reason)).toUtf8()))
                << "not named with its reason: " << qPrintable(file) << "\n" << line.constData();
        EXPECT_EQ(changes(before, treeOf(root)), QStringList());
    }
    if (change.putRight) {
        for (const QString &file : box.files())
            change.putRight(box, file);
    }
    LaunchedProgram process;
    ASSERT_TRUE(startAndWait(box, process)) << process.errorOutput().constData();
    ASSERT_TRUE(process.terminateInOrder()) << process.errorOutput().constData();
    expectEverythingSaved(box, change.hasData);
}

INSTANTIATE_TEST_SUITE_P(UserFilesTest, EveryFailureDuringTheRun, ::testing::ValuesIn(kDuringTheRun));

// Quit from the menu while the disk is full: the user is told which files could not be saved, before
// the program ends, and may try again; once there is room, Try Again saves everything and the
// program ends in order.
TEST(UserFilesTest, QuitWithTheDiskFullTellsTheUserAndTriesAgain)
{
    Sandbox box;
    ASSERT_TRUE(box.folder.isValid());
    box.asOtherUser = false;   // the test changes the program's limits
    writeFilesWithData(box);
    LaunchedProgram process;
    ASSERT_TRUE(startAndWait(box, process)) << process.errorOutput().constData();
    ASSERT_TRUE(process.limitFileSize(0));
    ASSERT_EQ(process.probe("trigger actionQuit"), "triggered actionQuit") << process.errorOutput().constData();
    QString alerts;
    EXPECT_TRUE(process.waitFor([&] {
        alerts = QString::fromUtf8(ask(process, "alerts"));
        return alerts.contains(QStringLiteral("could not save some of its files"));
    })) << qPrintable(alerts) << process.errorOutput().constData();
    for (const QString &file : box.files())
        EXPECT_TRUE(alerts.contains(file + QStringLiteral(" (File too large)"))) << qPrintable(alerts);
    EXPECT_TRUE(process.isRunning()) << "ended before the user could answer";

    ASSERT_TRUE(process.limitFileSize(RLIM_INFINITY));
    ASSERT_EQ(process.probe("press Try Again"), "pressed Try Again");
    ASSERT_TRUE(process.waitForEnd()) << process.errorOutput().constData();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.errorOutput().constData();
    expectEverythingSaved(box, true);
}
