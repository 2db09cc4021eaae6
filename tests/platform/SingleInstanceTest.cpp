// The single-instance guard in a private folder: who holds the lock, the starts that must be
// refused (the lock cannot be taken and no live process holds it), and a flood on the socket.
// The home folder taken from the user's account when HOME is missing.

#include "common/ScopedEnv.h"
#include "common/WaitUntil.h"
#include "platform/HomeFolder.h"
#include "platform/SingleInstance.h"
#include "platform/core/Log.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <sys/stat.h>

using platform::SingleInstance;

namespace {

TEST(SingleInstanceTest, ALockThatNoLiveProcessHoldsRefusesTheStart)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString dir = folder.path();
    // A regular file where the runtime folder should be: nothing can be created in it.
    QFile blocker(dir + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A link at the lock's name, to a plain file or to nothing: no start made it, so the start
    // says what is there (and neither reads nor removes it).
    const auto linkTo = [](const QString &target) {
        return [target](const QString &d) {
            QDir().mkpath(d);
            QFile::link(target, d + QStringLiteral("/Ampervale.lock"));
        };
    };
    const struct { const char *name; QString directory; std::function<void(const QString &)> prepare;
                   SingleInstance::Failure failure; const char *what; } cases[] = {
        {"folder cannot be made", dir + QStringLiteral("/file/run"), {}, SingleInstance::Failure::CannotCreate,
         "cannot be created"},
        {"lock name taken by a folder", dir + QStringLiteral("/a"),
         [](const QString &d) { QDir(d).mkpath(QStringLiteral("Ampervale.lock")); }, SingleInstance::Failure::InTheWay,
         "is a folder, not a lock file"},
        {"unreadable lock content", dir + QStringLiteral("/b"),
         [](const QString &d) {
             QDir().mkpath(d);
             QFile lock(d + QStringLiteral("/Ampervale.lock"));
             lock.open(QIODevice::WriteOnly);
             lock.write("garbage");
         }, SingleInstance::Failure::LeftOver, "cannot be removed"},
        {"a link to a plain file", dir + QStringLiteral("/c"), linkTo(dir + QStringLiteral("/file")),
         SingleInstance::Failure::InTheWay, "is a symbolic link to"},
        {"a link to nothing", dir + QStringLiteral("/d"), linkTo(dir + QStringLiteral("/nothing")),
         SingleInstance::Failure::InTheWay, "is a symbolic link to"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.prepare)
            c.prepare(c.directory);
        platform::LogCapture capture;
        SingleInstance instance(QStringLiteral("Ampervale"), c.directory);
        EXPECT_EQ(instance.start(), SingleInstance::Role::Failed);
        EXPECT_TRUE(instance.failureReason().contains(instance.lockFilePath())) << qPrintable(instance.failureReason());
        EXPECT_TRUE(instance.failureReason().contains(QString::fromLatin1(c.what))) << qPrintable(instance.failureReason());
        EXPECT_EQ(instance.failure(), c.failure);
        EXPECT_EQ(capture.count(QStringLiteral("SingleInstance:")), 1);
    }
    // The link is left as it was, and what it leads to too.
    EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/c/Ampervale.lock")).isSymLink());
    EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/file")).isFile());

    // Held by this live process: a later guard is secondary (nobody answers on its socket here).
    SingleInstance first(QStringLiteral("Held"), dir);
    ASSERT_EQ(first.start(), SingleInstance::Role::Primary);
    SingleInstance second(QStringLiteral("Held"), dir);
    EXPECT_EQ(second.start(), SingleInstance::Role::Secondary);
    EXPECT_TRUE(second.failureReason().isEmpty());
}

// A lock file whose owner ended between creating and writing it (empty), or that holds no owner,
// is taken once it is old, and a named pipe at its name at once; one that cannot be removed still
// refuses the start.
TEST(SingleInstanceTest, AnOldLockFileThatCannotBeReadIsRemovedAndTaken)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QDateTime tenMinutesAgo = QDateTime::currentDateTime().addSecs(-600);
    const struct { const char *name; QByteArray content; bool folder; SingleInstance::Role role; } cases[] = {
        {"empty", "", false, SingleInstance::Role::Primary},
        {"garbage", "garbage", false, SingleInstance::Role::Primary},
        {"a folder", "", true, SingleInstance::Role::Failed},
        {"a named pipe", "", false, SingleInstance::Role::Primary},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = folder.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(QDir().mkpath(dir));
        const QString lockPath = dir + QStringLiteral("/Ampervale.lock");
        if (c.folder) {
            ASSERT_TRUE(QDir().mkpath(lockPath));
        } else if (c.name == std::string("a named pipe")) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(lockPath).constData(), 0600), 0);
        } else {
            QFile lock(lockPath);
            ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
            lock.write(c.content);
            lock.flush();
            ASSERT_TRUE(lock.setFileTime(tenMinutesAgo, QFileDevice::FileModificationTime));
        }
        platform::LogCapture capture;
        SingleInstance instance(QStringLiteral("Ampervale"), dir);
        EXPECT_EQ(instance.start(), c.role);
        if (c.role == SingleInstance::Role::Primary) {
            EXPECT_EQ(capture.count(QStringLiteral("SingleInstance: removing")), 1);
            // The lock is this process's now.
            QLockFile held(lockPath);
            qint64 pid = 0;
            QString host, application;
            ASSERT_TRUE(held.getLockInfo(&pid, &host, &application));
            EXPECT_EQ(pid, QCoreApplication::applicationPid());
        } else {
            EXPECT_TRUE(instance.failureReason().contains(QStringLiteral("is a folder, not a lock file")))
                << qPrintable(instance.failureReason());
        }
    }
}

// A racing start: the lock file exists but its owner is written only a moment later. The start
// waits for it and hands over instead of refusing.
TEST(SingleInstanceTest, ALockFileBeingWrittenIsReadOnceItsOwnerIsIn)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    SingleInstance holder(QStringLiteral("Held"), folder.filePath(QStringLiteral("holder")));
    ASSERT_EQ(holder.start(), SingleInstance::Role::Primary);
    QFile held(holder.lockFilePath());
    ASSERT_TRUE(held.open(QIODevice::ReadOnly));
    const QByteArray owner = held.readAll();   // names this live process

    const QString dir = folder.filePath(QStringLiteral("racing"));
    ASSERT_TRUE(QDir().mkpath(dir));
    QFile racing(dir + QStringLiteral("/Held.lock"));
    ASSERT_TRUE(racing.open(QIODevice::WriteOnly));   // created, still empty
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        racing.write(owner);
        racing.flush();
    });
    platform::LogCapture capture;
    SingleInstance later(QStringLiteral("Held"), dir);
    const SingleInstance::Role role = later.start();
    writer.join();
    EXPECT_EQ(role, SingleInstance::Role::Secondary);
    EXPECT_EQ(capture.count(QStringLiteral("left over or unreadable")), 0);
    EXPECT_EQ(capture.count(QStringLiteral("removing")), 0);
}

TEST(SingleInstanceTest, AFloodOnTheSocketDropsTheConnectionWithOneLogLine)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    SingleInstance instance(QStringLiteral("Ampervale"), folder.path());
    ASSERT_EQ(instance.start(), SingleInstance::Role::Primary);
    int reopens = 0;
    QObject::connect(&instance, &SingleInstance::reopenRequested, [&] { ++reopens; });

    platform::LogCapture capture;
    QByteArray flood;
    for (int i = 0; i < 100000; ++i)
        flood += "garbage line\n";   // 1.3 MB of short lines
    QLocalSocket attacker;
    attacker.connectToServer(instance.socketPath());
    ASSERT_TRUE(attacker.waitForConnected(5000));
    attacker.write(flood);
    EXPECT_TRUE(waitUntil([&] {
        attacker.waitForBytesWritten(10);
        return attacker.state() == QLocalSocket::UnconnectedState;
    }, 20000)) << "the connection was not dropped";
    EXPECT_EQ(capture.count(QStringLiteral("SingleInstance:")), 1) << qPrintable(capture.messages().join('\n'));
    EXPECT_EQ(reopens, 0);

    // The real request still works afterwards, once per connection.
    QLocalSocket later;
    later.connectToServer(instance.socketPath());
    ASSERT_TRUE(later.waitForConnected(5000));
    later.write("reopen\nreopen\n");
    later.flush();
    EXPECT_TRUE(waitUntil([&] { return reopens > 0; }));
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(reopens, 1);
}

TEST(HomeFolderTest, AMissingHomeIsTakenFromTheAccount)
{
    const QString account = platform::HomeFolder::accountHomeFolder();
    ASSERT_FALSE(account.isEmpty());
    for (const bool unset : {false, true}) {
        SCOPED_TRACE(unset ? "unset" : "empty");
        ScopedEnv home("HOME", QByteArray());
        if (unset)
            qunsetenv("HOME");
        EXPECT_EQ(platform::HomeFolder::ensureHomeVariable(), account);
        EXPECT_EQ(qEnvironmentVariable("HOME"), account);
        EXPECT_EQ(QDir::homePath(), QDir::cleanPath(account));
    }
    const ScopedEnv set("HOME", "/somewhere/else");
    EXPECT_EQ(platform::HomeFolder::ensureHomeVariable(), QStringLiteral("/somewhere/else"));
}

} // namespace
