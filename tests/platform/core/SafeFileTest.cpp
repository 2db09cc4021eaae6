#include "common/FileSizeLimit.h"
#include "common/ScopedTestEnvironment.h"
#include "common/TestFiles.h"
#include "platform/FileNotes.h"
#include "platform/core/SafeFile.h"

#include "platform/Clock.h"
#include "platform/core/Log.h"
#include "platform/fake/FakeClock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <cstddef>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace platform;

namespace {

using test_files::readFile;
using test_files::writeFile;

// A Unix-domain socket bound at path, as a server leaves it; the descriptor is closed again.
bool makeSocket(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    if (name.size() >= qsizetype(sizeof(address.sun_path)))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}

class SafeFileTest : public ::testing::Test
{
protected:
    ScopedTestEnvironment testEnvironment;

    void SetUp() override
    {
        m_clock = &testEnvironment.clock();
        m_clock->setNow(QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
        ASSERT_TRUE(m_dir.isValid());
    }

    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString stamp() const { return m_clock->now().toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss")); }
    QStringList entries() const { return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name); }

    FakeClock *m_clock = nullptr;
    QTemporaryDir m_dir;
};

TEST_F(SafeFileTest, WriteCreatesOrReplacesTheWholeFileAndLeavesNoTemporaryFile)
{
    QString error;
    ASSERT_TRUE(SafeFile::writeAtomically(path("a.bin"), "first, longer content", &error)) << error.toStdString();
    ASSERT_TRUE(SafeFile::writeAtomically(path("a.bin"), "second", &error)) << error.toStdString();
    EXPECT_EQ(readFile(path("a.bin")), QByteArray("second"));
    EXPECT_EQ(entries(), QStringList{"a.bin"});
}

TEST_F(SafeFileTest, FailedWriteReportsAReasonAndChangesNothing)
{
    QString error;
    EXPECT_FALSE(SafeFile::writeAtomically(path("missing/a.bin"), "x", &error));
    EXPECT_FALSE(error.isEmpty());

    ASSERT_TRUE(QDir(m_dir.path()).mkdir("folder"));
    error.clear();
    EXPECT_FALSE(SafeFile::writeAtomically(path("folder"), "x", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QFileInfo(path("folder")).isDir());
    EXPECT_EQ(entries(), QStringList{"folder"});
}

TEST_F(SafeFileTest, AWriteThatFailsAfterItsFirstBytesLeavesTheOldFileWhole)
{
    const QByteArray old("the old content, which must survive");
    const QByteArray longer(64 * 1024, 'n');
    const QByteArray shorter(200, 's');   // small enough to sit in a write buffer until the end
    const struct { const char *name; std::function<bool()> write; } cases[] = {
        {"the disk refuses more bytes part-way", [&] {
             FileSizeLimit limit(4096);
             return SafeFile::writeAtomically(path("a.bin"), longer);
         }},
        {"the disk refuses the rest of a short write", [&] {
             FileSizeLimit limit(100);
             return SafeFile::writeAtomically(path("a.bin"), shorter);
         }},
        {"the write fails once every byte is out", [&] {
             SafeFile::setFailureHookForTesting([](SafeFile::Operation, const QString &) { return QStringLiteral("I/O error"); });
             const bool written = SafeFile::writeAtomically(path("a.bin"), longer);
             SafeFile::setFailureHookForTesting(nullptr);
             return written;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path("a.bin"), old);
        EXPECT_FALSE(c.write());
        EXPECT_EQ(readFile(path("a.bin")), old);
        EXPECT_EQ(entries(), QStringList{"a.bin"});
    }
}

TEST_F(SafeFileTest, AWriteThatRunsOutOfSpaceGivesTheSystemsReason)
{
    writeFile(path("a.bin"), "old");
    // A file-size limit refuses the write the way a full disk does, for any user.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    const bool written = SafeFile::writeAtomically(path("a.bin"), QByteArray(256 * 1024, 'x'), &error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
    EXPECT_TRUE(error.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << qPrintable(error);
    EXPECT_EQ(readFile(path("a.bin")), QByteArray("old"));
    EXPECT_EQ(entries(), QStringList{"a.bin"});
}

TEST_F(SafeFileTest, OnlyLeftoversOfOwnAtomicWritesAreRemoved)
{
    for (const char *name : {"Log.plist", "Log.plist.aB3xY9", "Log.plist.backup", "Log.plist.aB3xY", "Other.plist.aB3xY9",
                             "Log.plist.unreadable-20240101-120000"})
        writeFile(path(QString::fromLatin1(name)), "x");
    EXPECT_EQ(SafeFile::removeLeftoverTemporaryFiles(m_dir.path(),
                                                      [](const QString &name) { return name == "Log.plist"; }),
              1);
    EXPECT_EQ(entries(), (QStringList{"Log.plist", "Log.plist.aB3xY", "Log.plist.backup",
                                      "Log.plist.unreadable-20240101-120000", "Other.plist.aB3xY9"}));
}

TEST_F(SafeFileTest, UnreadableFileIsMovedAsideUnderATimeStampedNameAndLogged)
{
    writeFile(path("log.plist"), "garbage");
    LogCapture log;
    const QString aside = SafeFile::moveUnreadableFileAside(path("log.plist"), "not a property list", Clock::shared().now());
    EXPECT_EQ(aside, path("log.plist.unreadable-" + stamp()));
    EXPECT_FALSE(QFile::exists(path("log.plist")));
    EXPECT_EQ(readFile(aside), QByteArray("garbage"));
    EXPECT_TRUE(log.contains("not a property list"));
    EXPECT_TRUE(log.contains(aside));

    // A second unreadable file in the same second does not replace the first one set aside.
    writeFile(path("log.plist"), "more garbage");
    const QString second = SafeFile::moveUnreadableFileAside(path("log.plist"), "again", Clock::shared().now());
    EXPECT_EQ(second, aside + "-2");
    EXPECT_EQ(readFile(aside), QByteArray("garbage"));
    EXPECT_EQ(readFile(second), QByteArray("more garbage"));
}

// A link to a regular file (a dotfile kept elsewhere) is the user's: moving it aside copies what it
// leads to and keeps the link, and the next atomic write goes through it to the same target.
TEST_F(SafeFileTest, AnUnreadableFileBehindALinkIsCopiedAsideAndTheLinkIsWrittenThrough)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("dotfiles"));
    writeFile(path("dotfiles/conf"), "# a comment");
    ASSERT_TRUE(QFile::link(path("dotfiles/conf"), path("app.conf")));
    const QString aside = SafeFile::moveUnreadableFileAside(path("app.conf"), "a comment line", Clock::shared().now());
    EXPECT_EQ(aside, path("app.conf.unreadable-" + stamp()));
    EXPECT_FALSE(QFileInfo(aside).isSymLink());
    EXPECT_EQ(readFile(aside), QByteArray("# a comment"));
    ASSERT_TRUE(QFileInfo(path("app.conf")).isSymLink());
    ASSERT_TRUE(SafeFile::writeAtomically(path("app.conf"), "Key=1\n"));
    EXPECT_TRUE(QFileInfo(path("app.conf")).isSymLink());
    EXPECT_EQ(QFileInfo(path("app.conf")).symLinkTarget(), path("dotfiles/conf"));
    EXPECT_EQ(readFile(path("dotfiles/conf")), QByteArray("Key=1\n"));
}

// Whether a file may be opened for reading is asked of the system, never assumed: a file that opens
// (root opens every file, whatever its mode) and what is no regular file answer false.
TEST_F(SafeFileTest, OnlyARegularFileThatMayNotBeOpenedLacksPermission)
{
    writeFile(path("plain"), "x");
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("folder"));
    for (const char *name : {"plain", "folder", "absent"})
        EXPECT_FALSE(SafeFile::isUnreadableForLackOfPermission(path(name))) << name;
    ASSERT_EQ(::chmod(QFile::encodeName(path("plain")).constData(), 0), 0);
    QString why;
    EXPECT_EQ(SafeFile::isUnreadableForLackOfPermission(path("plain"), &why), ::geteuid() != 0);
    if (::geteuid() != 0) {
        EXPECT_EQ(why, QString::fromLocal8Bit(std::strerror(EACCES)));
    }
    FileNotes::shared().noteWithoutPermission(path("a"));
    FileNotes::shared().noteWithoutPermission(path("b"));
    FileNotes::shared().noteWithoutPermission(path("a"));
    EXPECT_EQ(FileNotes::shared().takeWithoutPermission(), QStringList({path("a"), path("b")}));
    EXPECT_EQ(FileNotes::shared().takeWithoutPermission(), QStringList());
}

TEST_F(SafeFileTest, CopyAsideKeepsTheFileInPlace)
{
    writeFile(path("h.bin"), "partly bad");
    const QString aside = SafeFile::copyUnreadableFileAside(path("h.bin"), "one entry refused", Clock::shared().now());
    EXPECT_EQ(aside, path("h.bin.unreadable-" + stamp()));
    EXPECT_EQ(readFile(aside), QByteArray("partly bad"));
    EXPECT_EQ(readFile(path("h.bin")), QByteArray("partly bad"));
}

TEST_F(SafeFileTest, AReadableFileIsCopiedUnderAPreviousNameBeforeItIsRewritten)
{
    writeFile(path("log.plist"), "older version");
    LogCapture log;
    const QString copy = SafeFile::keepCopyBeforeRewriting(path("log.plist"), "written by another version", Clock::shared().now());
    EXPECT_EQ(copy, path("log.plist.previous-" + stamp()));
    EXPECT_EQ(readFile(copy), QByteArray("older version"));
    EXPECT_EQ(readFile(path("log.plist")), QByteArray("older version"));
    EXPECT_TRUE(log.contains("kept a copy of " + path("log.plist") + " (written by another version) before rewriting it"));
    EXPECT_FALSE(log.contains("could not be read"));
    EXPECT_EQ(SafeFile::keepCopyBeforeRewriting(path("log.plist"), "again", Clock::shared().now()), copy + "-2");
}

// A named pipe, a socket, a device, or a link to one is never opened for reading (a pipe without a
// writer would block for ever) nor written through; setting it aside moves the entry itself. The
// special files are the test's own: a fault here must never write through a system path.
TEST_F(SafeFileTest, SpecialFilesAreNeitherReadNorWrittenThroughAndAreSetAsideThemselves)
{
    const QString pipe = path("elsewhere.fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(pipe, path("link to pipe")));
    const QString socket = path("elsewhere.socket");
    ASSERT_TRUE(makeSocket(socket));
    ASSERT_TRUE(makeSocket(path("socket")));
    ASSERT_TRUE(QFile::link(socket, path("link to socket")));
    for (const char *name : {"pipe", "link to pipe", "socket", "link to socket"}) {
        SCOPED_TRACE(name);
        m_clock->advance(3600.0);   // a new aside name for each
        const QString at = path(QString::fromLatin1(name));
        EXPECT_TRUE(SafeFile::isSpecialFile(at));
        QFile file;
        QString error;
        EXPECT_FALSE(SafeFile::openRegularFileForReading(file, at, &error));
        EXPECT_TRUE(error.contains(QStringLiteral("not a regular file"))) << qPrintable(error);
        EXPECT_FALSE(SafeFile::writeAtomically(at, "data", &error));
        EXPECT_TRUE(error.contains(QStringLiteral("not a regular file"))) << qPrintable(error);
        LogCapture log;
        const QString aside = SafeFile::moveUnreadableFileAside(at, QStringLiteral("it is not a regular file"), Clock::shared().now());
        EXPECT_EQ(aside, at + QStringLiteral(".unreadable-") + stamp());
        EXPECT_TRUE(log.contains(aside));
        EXPECT_FALSE(QFileInfo::exists(at) || QFileInfo(at).isSymLink());
        EXPECT_TRUE(SafeFile::isSpecialFile(aside));
        EXPECT_TRUE(SafeFile::writeAtomically(at, "data"));
        EXPECT_EQ(readFile(at), QByteArray("data"));
    }
    // What the links led to is as it was.
    struct stat target;
    ASSERT_EQ(::stat(QFile::encodeName(pipe).constData(), &target), 0);
    EXPECT_TRUE(S_ISFIFO(target.st_mode));
    ASSERT_EQ(::stat(QFile::encodeName(socket).constData(), &target), 0);
    EXPECT_TRUE(S_ISSOCK(target.st_mode));

    // Regular files, folders and links to them, and links that lead nowhere are not special.
    writeFile(path("plain"), "x");
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("folder")));
    ASSERT_TRUE(QFile::link(path("plain"), path("link to plain")));
    ASSERT_TRUE(QFile::link(path("nothing"), path("dangling")));
    for (const char *name : {"plain", "folder", "link to plain", "dangling", "absent"})
        EXPECT_FALSE(SafeFile::isSpecialFile(path(QString::fromLatin1(name)))) << name;
    QFile plain;
    ASSERT_TRUE(SafeFile::openRegularFileForReading(plain, path("link to plain")));
    EXPECT_EQ(plain.readAll(), QByteArray("x"));
}

TEST_F(SafeFileTest, NothingIsSetAsideWithoutAPlainFile)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("folder"));
    LogCapture log;
    EXPECT_EQ(SafeFile::moveUnreadableFileAside(path("absent"), "x", Clock::shared().now()), QString());
    EXPECT_EQ(SafeFile::moveUnreadableFileAside(path("folder"), "x", Clock::shared().now()), QString());
    EXPECT_EQ(SafeFile::copyUnreadableFileAside(path("folder"), "x", Clock::shared().now()), QString());
    EXPECT_EQ(SafeFile::keepCopyBeforeRewriting(path("folder"), "x", Clock::shared().now()), QString());
    EXPECT_TRUE(log.messages().isEmpty());
    EXPECT_EQ(entries(), QStringList{"folder"});
}

} // namespace

namespace {

// Runs check in a child process as the account 65534 when the test runs as root (root may enter
// and read anything), and answers what it wrote.
QByteArray runAsOtherUser(const std::function<QByteArray()> &check)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        const QByteArray answer = check();
        const bool written = ::write(pipeEnds[1], answer.constData(), size_t(answer.size())) == answer.size();
        ::_exit(written ? 0 : 3);
    }
    ::close(pipeEnds[1]);
    QByteArray answer;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, n);
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? answer : QByteArray("child failed");
}

const char *stateName(SafeFile::PathState state)
{
    switch (state) {
    case SafeFile::PathState::Missing: return "missing";
    case SafeFile::PathState::File: return "file";
    case SafeFile::PathState::NoPermission: return "no permission";
    case SafeFile::PathState::Loop: return "loop";
    case SafeFile::PathState::Special: return "special";
    case SafeFile::PathState::Folder: return "folder";
    case SafeFile::PathState::Unusable: return "unusable";
    }
    return "?";
}

// "<state> <save|nosave> <folder that cannot be entered, relative to base>"
QByteArray describe(const SafeFile::PathCheck &check, const QString &base)
{
    QString folder = check.blockingFolder;
    if (folder.startsWith(base))
        folder = folder.mid(base.size() + 1);
    return QStringLiteral("%1 %2 %3")
        .arg(QLatin1String(stateName(check.state)), check.canSave ? QStringLiteral("save") : QStringLiteral("nosave"),
             folder.isEmpty() ? QStringLiteral("-") : folder)
        .toUtf8();
}

} // namespace

// Every state of a path, as a user who is not root sees it: what is there, whether it can be read,
// and whether an atomic write could make or replace it.
TEST_F(SafeFileTest, EveryStateOfAPathIsToldApart)
{
    const bool root = ::geteuid() == 0;
    auto mode = [&](const char *name, mode_t m) { ASSERT_EQ(::chmod(QFile::encodeName(path(name)).constData(), m), 0) << name; };
    auto link = [&](const char *target, const char *name) { ASSERT_TRUE(QFile::link(QString::fromLatin1(target), path(name))) << name; };
    QDir dir(m_dir.path());
    writeFile(path("plain"), "x");
    writeFile(path("ro/file"), "x");
    writeFile(path("shut/file"), "x");
    writeFile(path("closed/file"), "x");
    for (const char *name : {"mode000", "mode200", "mode444", "rootsown", "rootsown666", "rootsfolder/file"})
        writeFile(path(name), "x");
    ASSERT_TRUE(dir.mkdir("folder"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600), 0);
    link("nowhere/file", "dangling");
    link("dangling", "dangling-2");
    link("loop-b", "loop-a");
    link("loop-a", "loop-b");
    link("closed/file", "into-closed");
    link("rootsfolder/file", "to-rootsown");
    if (root) {
        // Everything the other account's, but the files that stay root's.
        for (const QString &name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System))
            ASSERT_EQ(::lchown(QFile::encodeName(path(name)).constData(), 65534, 65534), 0);
        for (const char *name : {"ro/file", "shut/file", "closed/file"})
            ASSERT_EQ(::chown(QFile::encodeName(path(name)).constData(), 65534, 65534), 0);
        ASSERT_EQ(::chown(QFile::encodeName(m_dir.path()).constData(), 65534, 65534), 0);
        ASSERT_EQ(::chown(QFile::encodeName(path("rootsown")).constData(), 0, 0), 0);
        ASSERT_EQ(::chown(QFile::encodeName(path("rootsown666")).constData(), 0, 0), 0);
        ASSERT_EQ(::chown(QFile::encodeName(path("rootsfolder")).constData(), 0, 0), 0);
        ASSERT_EQ(::chown(QFile::encodeName(path("rootsfolder/file")).constData(), 0, 0), 0);
        ASSERT_EQ(::lchown(QFile::encodeName(path("to-rootsown")).constData(), 65534, 65534), 0);
    }
    mode("ro", 0555);
    mode("shut", 0);
    mode("closed", 0);
    mode("mode000", 0);
    mode("mode200", 0200);
    mode("mode444", 0444);
    mode("rootsown", 0644);
    mode("rootsown666", 0666);
    mode("rootsfolder", 0755);

    static const QByteArray tooLong(300, 'x');
    const struct { const char *name; const char *expected; bool needsRoot; } rows[] = {
        {"absent", "missing save -", false},
        {"dangling-2", "missing save -", false},
        {tooLong.constData(), "unusable nosave -", false},
        {"rootsown666", "file nosave -", true},
        {"absent-folder/absent", "missing save -", false},
        {"dangling", "missing save -", false},
        {"loop-a", "loop nosave -", false},
        {"into-closed", "no permission nosave closed", false},
        {"shut/file", "no permission nosave shut", false},
        {"ro/file", "file nosave -", false},
        {"ro/absent", "missing nosave -", false},
        {"ro/absent-folder/absent", "missing nosave -", false},
        {"mode000", "no permission nosave -", false},
        {"mode200", "no permission nosave -", false},
        {"mode444", "file nosave -", false},
        {"rootsown", "file nosave -", true},
        {"to-rootsown", "file nosave -", true},
        {"plain", "file save -", false},
        {"plain/below", "unusable nosave -", false},
        {"folder", "folder nosave -", false},
        {"fifo", "special nosave -", false},
    };
    QStringList names;
    for (const auto &row : rows)
        names.append(path(row.name));
    const QString base = m_dir.path();
    const QByteArray answers = runAsOtherUser([&] {
        QByteArrayList lines;
        for (const QString &name : names)
            lines.append(describe(SafeFile::checkPath(name), base));
        return lines.join('\n');
    });
    const QByteArrayList lines = answers.split('\n');
    ASSERT_EQ(lines.size(), qsizetype(std::size(rows))) << answers.constData();
    for (size_t i = 0; i < std::size(rows); ++i) {
        if (rows[i].needsRoot && !root)
            continue;   // only root can give a file to another account
        EXPECT_EQ(lines.at(qsizetype(i)), QByteArray(rows[i].expected)) << rows[i].name;
    }
    mode("shut", 0700);
    mode("closed", 0700);
}

// Folders are made through links that lead nowhere (a dotfiles or synced folder not there yet), one
// or two levels deep, at the folder itself or above it; a file on the way, or a loop, is refused
// with the system's reason and nothing is made.
TEST_F(SafeFileTest, FoldersAreMadeThroughLinksThatLeadNowhere)
{
    ASSERT_TRUE(QFile::link(path("sync/data"), path("one")));
    ASSERT_TRUE(QFile::link(path("one"), path("two")));
    ASSERT_TRUE(QFile::link(path("elsewhere/a/b"), path("above")));
    ASSERT_TRUE(QFile::link(path("loop-b"), path("loop-a")));
    ASSERT_TRUE(QFile::link(path("loop-a"), path("loop-b")));
    writeFile(path("plain"), "x");
    const struct { const char *folder; const char *made; const char *refused; } rows[] = {
        {"one/Ampervale", "sync/data/Ampervale", nullptr},
        {"two/Ampervale", "sync/data/Ampervale", nullptr},
        {"above/deeper/Ampervale", "elsewhere/a/b/deeper/Ampervale", nullptr},
        {"plain/Ampervale", nullptr, "Not a directory"},
        {"loop-a/Ampervale", nullptr, "Too many levels of symbolic links"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.folder);
        QString error;
        EXPECT_EQ(SafeFile::makeFolders(QFile::encodeName(path(row.folder)), &error), row.refused == nullptr) << qPrintable(error);
        if (row.made)
            EXPECT_TRUE(QFileInfo(path(row.made)).isDir());
        else
            EXPECT_EQ(error, QLatin1String(row.refused));
    }
    EXPECT_TRUE(QFileInfo(path("one")).isSymLink() && QFileInfo(path("two")).isSymLink()) << "a link was replaced";
    QString error;
    EXPECT_TRUE(SafeFile::makeFoldersFor(path("two/Ampervale/file"), &error)) << qPrintable(error);
}

// The system may refuse to open a file with EPERM as well as EACCES (a security module, a sealed
// file): both are a lack of permission, left alone; any other refusal is not.
TEST_F(SafeFileTest, BothRefusalsOfPermissionAreALackOfPermission)
{
    writeFile(path("file"), "x");
    const QString file = path("file");
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(m_dir.path()).constData(), 65534, 65534), 0);
        ASSERT_EQ(::chown(QFile::encodeName(file).constData(), 65534, 65534), 0);
    }
    const struct { int refusal; const char *expected; } rows[] = {
        {EACCES, "1 no permission"},
        {EPERM, "1 no permission"},
        {EIO, "0 unusable"},
        {EMFILE, "0 unusable"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::strerror(row.refusal));
        const QByteArray answer = runAsOtherUser([&]() -> QByteArray {
            // Every later open of the child is refused with row.refusal.
            struct sock_filter filter[] = {
                BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
                BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 1),
                BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (unsigned(row.refusal) & SECCOMP_RET_DATA)),
                BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            };
            struct sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
            if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
                return "no seccomp";
            const bool unreadable = SafeFile::isUnreadableForLackOfPermission(file);
            return QByteArray::number(unreadable) + ' ' + stateName(SafeFile::checkPath(file).state);
        });
        if (answer == "no seccomp")
            GTEST_SKIP() << "the system refuses a seccomp filter";
        EXPECT_EQ(answer, QByteArray(row.expected));
    }
}

// A folder held open under /proc/self/fd (a name that is not UTF-8) is named as the user knows it,
// its odd bytes as a shell shows them; other paths are named as they are.
TEST_F(SafeFileTest, PathsAreNamedAsTheUserKnowsThem)
{
    SafeFile::registerHeldFolder(QStringLiteral("/proc/self/fd/97"), QByteArray("/home/caf\xe9"));
    const struct { QString path; QString shown; } rows[] = {
        {QStringLiteral("/proc/self/fd/97/.local/share/Ampervale/x.plist"),
         QStringLiteral("'/home/caf'$'\\351''/.local/share/Ampervale/x.plist'")},
        {QStringLiteral("/proc/self/fd/97"), QStringLiteral("'/home/caf'$'\\351'")},
        {QStringLiteral("/proc/self/fd/970/x"), QStringLiteral("/proc/self/fd/970/x")},
        {QStringLiteral("/home/me/My Files/Ampervale.conf"), QStringLiteral("/home/me/My Files/Ampervale.conf")},
        {QStringLiteral("/home/b\u00e9a/x"), QStringLiteral("/home/b\u00e9a/x")},
    };
    for (const auto &row : rows)
        EXPECT_EQ(SafeFile::shownPath(row.path), row.shown) << qPrintable(row.path);
    EXPECT_EQ(SafeFile::shownPathOfBytes("/tmp/cfg\xe9/Ampervale"), QStringLiteral("'/tmp/cfg'$'\\351''/Ampervale'"));
}

// Each file is told once in a run, whatever befalls it later; the listener hears of each new one.
TEST_F(SafeFileTest, EachFileIsToldOnceAndTheListenerHearsOfNewOnes)
{
    int heard = 0;
    FileNotes::shared().setListener([&] { ++heard; });
    FileNotes::shared().note(path("a"), SafeFile::FileTrouble::CannotSave, QStringLiteral("read-only"));
    FileNotes::shared().note(path("b"), SafeFile::FileTrouble::CannotRead);
    FileNotes::shared().note(path("a"), SafeFile::FileTrouble::SaveFailed);
    const QList<SafeFile::FileNote> notes = FileNotes::shared().take();
    ASSERT_EQ(notes.size(), 2);
    EXPECT_EQ(notes.at(0).path, path("a"));
    EXPECT_EQ(notes.at(0).trouble, SafeFile::FileTrouble::CannotSave);
    EXPECT_EQ(notes.at(0).detail, QStringLiteral("read-only"));
    EXPECT_EQ(notes.at(1).trouble, SafeFile::FileTrouble::CannotRead);
    FileNotes::shared().note(path("b"), SafeFile::FileTrouble::SaveFailed);
    FileNotes::shared().note(path("c"), SafeFile::FileTrouble::SaveFailed);
    EXPECT_EQ(FileNotes::shared().takeWithoutPermission(), QStringList{path("c")});
    EXPECT_EQ(heard, 3);
    FileNotes::shared().setListener(nullptr);
}
