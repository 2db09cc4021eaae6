#include "common/FileSizeLimit.h"
#include "common/ScopedTestEnvironment.h"
#include "common/TestFiles.h"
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

#include <sys/resource.h>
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
    const QString aside = SafeFile::moveUnreadableFileAside(path("log.plist"), "not a property list");
    EXPECT_EQ(aside, path("log.plist.unreadable-" + stamp()));
    EXPECT_FALSE(QFile::exists(path("log.plist")));
    EXPECT_EQ(readFile(aside), QByteArray("garbage"));
    EXPECT_TRUE(log.contains("not a property list"));
    EXPECT_TRUE(log.contains(aside));

    // A second unreadable file in the same second does not replace the first one set aside.
    writeFile(path("log.plist"), "more garbage");
    const QString second = SafeFile::moveUnreadableFileAside(path("log.plist"), "again");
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
    const QString aside = SafeFile::moveUnreadableFileAside(path("app.conf"), "a comment line");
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
    SafeFile::noteFileWithoutPermission(path("a"));
    SafeFile::noteFileWithoutPermission(path("b"));
    SafeFile::noteFileWithoutPermission(path("a"));
    EXPECT_EQ(SafeFile::takeFilesWithoutPermission(), QStringList({path("a"), path("b")}));
    EXPECT_EQ(SafeFile::takeFilesWithoutPermission(), QStringList());
}

TEST_F(SafeFileTest, CopyAsideKeepsTheFileInPlace)
{
    writeFile(path("h.bin"), "partly bad");
    const QString aside = SafeFile::copyUnreadableFileAside(path("h.bin"), "one entry refused");
    EXPECT_EQ(aside, path("h.bin.unreadable-" + stamp()));
    EXPECT_EQ(readFile(aside), QByteArray("partly bad"));
    EXPECT_EQ(readFile(path("h.bin")), QByteArray("partly bad"));
}

TEST_F(SafeFileTest, AReadableFileIsCopiedUnderAPreviousNameBeforeItIsRewritten)
{
    writeFile(path("log.plist"), "older version");
    LogCapture log;
    const QString copy = SafeFile::keepCopyBeforeRewriting(path("log.plist"), "written by another version");
    EXPECT_EQ(copy, path("log.plist.previous-" + stamp()));
    EXPECT_EQ(readFile(copy), QByteArray("older version"));
    EXPECT_EQ(readFile(path("log.plist")), QByteArray("older version"));
    EXPECT_TRUE(log.contains("kept a copy of " + path("log.plist") + " (written by another version) before rewriting it"));
    EXPECT_FALSE(log.contains("could not be read"));
    EXPECT_EQ(SafeFile::keepCopyBeforeRewriting(path("log.plist"), "again"), copy + "-2");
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
        const QString aside = SafeFile::moveUnreadableFileAside(at, QStringLiteral("it is not a regular file"));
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
    EXPECT_EQ(SafeFile::moveUnreadableFileAside(path("absent"), "x"), QString());
    EXPECT_EQ(SafeFile::moveUnreadableFileAside(path("folder"), "x"), QString());
    EXPECT_EQ(SafeFile::copyUnreadableFileAside(path("folder"), "x"), QString());
    EXPECT_EQ(SafeFile::keepCopyBeforeRewriting(path("folder"), "x"), QString());
    EXPECT_TRUE(log.messages().isEmpty());
    EXPECT_EQ(entries(), QStringList{"folder"});
}

} // namespace
