#include "platform/Folders.h"

#include "common/ScopedEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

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
