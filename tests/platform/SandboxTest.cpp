/*
 * Checks the two sandbox backends. The live one, run unconfined, finds the account's home folder
 * even when HOME points elsewhere; the fake one answers whatever was passed to its constructor,
 * including its error.
 */
#include "platform/Sandbox.h"

#include "common/ScopedEnv.h"
#include "platform/fake/FakeSandbox.h"
#include "platform/linux/process/LiveSandbox.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

using namespace platform;

TEST(Sandbox, AChangedHomeIsNoSandbox)
{
    // Inside Flatpak or Snap the live backend would rightly report a sandbox, so the test cannot
    // run there.
    if (QFileInfo::exists(QStringLiteral("/.flatpak-info")) || qEnvironmentVariableIsSet("SNAP"))
        GTEST_SKIP() << "the tests themselves run confined";
    QTemporaryDir home;
    ScopedEnv env("HOME", QFile::encodeName(home.path()));
    auto live = createLiveSandbox();
    EXPECT_FALSE(live->isRunningInSandbox());
    // Preset to NoAccount so the test shows the backend wrote None.
    Sandbox::AccountError error = Sandbox::AccountError::NoAccount;
    const auto account = live->accountHomeFolder(&error);
    ASSERT_TRUE(account.has_value());
    EXPECT_EQ(error, Sandbox::AccountError::None);
    EXPECT_NE(*account, home.path());   // the account's home, not the process's
    EXPECT_FALSE(account->isEmpty());
}

TEST(Sandbox, FixedBackendAnswersWhatItWasGiven)
{
    auto fixed = std::make_unique<FakeSandbox>(true, std::nullopt, Sandbox::AccountError::NoHomeFolder);
    EXPECT_TRUE(fixed->isRunningInSandbox());
    // Preset to None so the test shows the backend wrote NoHomeFolder.
    Sandbox::AccountError error = Sandbox::AccountError::None;
    EXPECT_EQ(fixed->accountHomeFolder(&error), std::nullopt);
    EXPECT_EQ(error, Sandbox::AccountError::NoHomeFolder);
    // Called without an error pointer, which the fake also accepts.
    EXPECT_EQ(std::make_unique<FakeSandbox>(false, QStringLiteral("/home/u"))->accountHomeFolder(), std::optional<QString>(QStringLiteral("/home/u")));
}
