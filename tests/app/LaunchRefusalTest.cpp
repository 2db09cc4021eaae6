// The refusals to run: an alert that says why, a log line, and a status that is not 0.

#include "AppTestSupport.h"

#include "app/LaunchRefusal.h"
#include "platform/core/Log.h"

using namespace app_test;

namespace {

// Adds nothing to AppTest; the `alerts` recorder used below comes from there.
class LaunchRefusalTest : public AppTest
{
};

TEST_F(LaunchRefusalTest, EachRefusalAlertsLogsAndAnswersAFailureStatus)
{
    const QString reason = QStringLiteral("the lock file /run/x/Ampervale.lock cannot be created (permission denied)");
    // Each case pairs a refusal call with the headline it must show and a text that the
    // informative text must contain.
    const struct { const char *name; std::function<int()> refuse; QString headline; QString detail; } cases[] = {
        {"no home folder", [] { return LaunchRefusal::refuseWithoutHomeFolder(); },
         QStringLiteral("Ampervale cannot find your home folder."), QStringLiteral("HOME is not set")},
        {"no instance lock", [&] { return LaunchRefusal::refuseWithoutInstanceLock(reason); },
         QStringLiteral("Ampervale cannot make sure it runs only once."), reason},
        // Something else at the lock's name: the user is told to remove it, not to look at the folder.
        {"a link at the lock's name",
         [&] {
             // Passing Failure::InTheWay changes the advice: the expected detail tells the user to
             // remove or move the entry.
             return LaunchRefusal::refuseWithoutInstanceLock(
                 QStringLiteral("/run/x/Ampervale.lock is a symbolic link to /tmp/y, not a lock file"),
                 platform::SingleInstance::Failure::InTheWay);
         },
         QStringLiteral("Ampervale cannot make sure it runs only once."),
         QStringLiteral("/run/x/Ampervale.lock is a symbolic link to /tmp/y, not a lock file. Ampervale leaves it alone. "
                        "Remove it or move it elsewhere")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder is shared across iterations, so it is cleared first; otherwise the size
        // check below would also count earlier cases' alerts.
        alerts->clear();
        // A capture made per case, so the count on the last check sees only this refusal's log
        // lines.
        platform::LogCapture capture;
        EXPECT_NE(c.refuse(), 0);
        ASSERT_EQ(alerts->shown().size(), 1);
        const platform::AlertSpec &alert = alerts->shown().first().alert;
        EXPECT_EQ(alert.style, platform::AlertStyle::Critical);
        EXPECT_EQ(alert.messageText, c.headline);
        EXPECT_TRUE(alert.informativeText.contains(c.detail)) << qPrintable(alert.informativeText);
        // Only the plain lock failure may advise checking permissions and free space; the
        // home-folder and link cases must not.
        EXPECT_EQ(alert.informativeText.contains(QStringLiteral("permissions and free space")),
                  std::string(c.name) == "no instance lock")
            << qPrintable(alert.informativeText);
        // Exactly one such line per refusal.
        EXPECT_EQ(capture.count(QStringLiteral("Ampervale cannot run")), 1);
    }
}

} // namespace
