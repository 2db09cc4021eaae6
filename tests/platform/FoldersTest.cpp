#include "platform/Folders.h"
#include "platform/HomeFolder.h"

#include "common/ScopedEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace platform;


TEST(Folders, ApplicationSupportFollowsXdgDataHome)
{
    QTemporaryDir dir;
    ScopedEnv data("XDG_DATA_HOME", dir.path().toUtf8());
    EXPECT_EQ(Folders::applicationSupport(), dir.path() + QStringLiteral("/Ampervale"));
    EXPECT_FALSE(QDir(dir.path() + QStringLiteral("/Ampervale")).exists());   // not created here
}

TEST(Folders, DesktopIsEmptyUnlessTheFolderExists)
{
    QTemporaryDir home;
    ScopedEnv h("HOME", home.path().toUtf8());
    ScopedEnv config("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    EXPECT_EQ(Folders::desktop(), QString());
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("Desktop")));
    EXPECT_EQ(Folders::desktop(), home.path() + QStringLiteral("/Desktop"));
}

TEST(Folders, OverridesWinAndAnEmptyTextRestores)
{
    QTemporaryDir dir;
    ScopedEnv data("XDG_DATA_HOME", dir.path().toUtf8());
    Folders::setApplicationSupportOverride(QStringLiteral("/x/support"));
    Folders::setDesktopOverride(QStringLiteral("/x/desk"));
    EXPECT_EQ(Folders::applicationSupport(), QStringLiteral("/x/support"));
    EXPECT_EQ(Folders::desktop(), QStringLiteral("/x/desk"));
    Folders::setApplicationSupportOverride({});
    Folders::setDesktopOverride({});
    EXPECT_EQ(Folders::applicationSupport(), dir.path() + QStringLiteral("/Ampervale"));
}

// The XDG rules: a relative XDG_DATA_HOME or XDG_CONFIG_HOME is ignored (HOME's folders are used).
// A HOME whose name is not UTF-8 (Latin-1 "café") names that very folder: a file made at the answer
// lands in it, not in a folder of a similar name beside it.
TEST(Folders, ARelativeXdgFolderIsIgnoredAndAHomeThatIsNotUtf8KeepsItsBytes)
{
    QTemporaryDir dir;
    {
        ScopedEnv h("HOME", dir.path().toUtf8());
        ScopedEnv data("XDG_DATA_HOME", "reldata");
        ScopedEnv config("XDG_CONFIG_HOME", "relcfg");
        EXPECT_EQ(Folders::applicationSupport(), dir.path() + QStringLiteral("/.local/share/Ampervale"));
        EXPECT_EQ(HomeFolder::configHome(), dir.path() + QStringLiteral("/.config"));
    }
    const QByteArray home = QFile::encodeName(dir.path()) + "/caf\xe9";
    ScopedEnv h("HOME", home);
    ScopedEnv data("XDG_DATA_HOME", "");
    const QString support = Folders::applicationSupport();
    ASSERT_FALSE(support.isEmpty());
    ASSERT_TRUE(QDir().mkpath(support));
    QFile file(support + QStringLiteral("/probe"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    struct stat info;
    EXPECT_EQ(::stat((home + "/.local/share/Ampervale/probe").constData(), &info), 0);
    EXPECT_NE(::lstat((QFile::encodeName(dir.path()) + "/caf\xef\xbf\xbd").constData(), &info), 0);
    // QDir cannot name the folder to remove it.
    EXPECT_EQ(QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), dir.path()}), 0);
}
