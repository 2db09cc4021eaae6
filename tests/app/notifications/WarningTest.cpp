// The unused-battery and calibration warnings: their conditions and intervals, the attention request
// and its withdrawal, both activation policies.

#include "NotificationRulesFixture.h"

#include "app/common/WindowProbe.h"

#include <QDialog>
#include <QScreen>

namespace rules_test {
namespace {

// Drives NotificationRules directly, without a delegate. A sampling tick moves the fake clock and
// runs both checks on the fixture's battery; the fixture's tick() is the output tick, which only
// withdraws warnings.
class WarningTest : public NotificationRulesTest
{
protected:
    // One sampling tick after seconds have passed.
    void samplingTick(double seconds = 60.0)
    {
        clock->advance(seconds);
        rules->checkForUnusedBattery(battery.get());
        rules->checkForCalibration(battery.get());
    }
    // Sampling ticks every minute for minutes minutes.
    void samplingMinutes(int minutes)
    {
        for (int i = 0; i < minutes; ++i)
            samplingTick();
    }
    // Reads visibility through the window controllers the rules own, so each check sees the same
    // window across ticks.
    bool unusedWindowShown() { return rules->chargeWarningWindow().window()->isVisible(); }
    bool calibrationWindowShown() { return rules->calibrationWarningWindow().window()->isVisible(); }
};

TEST_F(WarningTest, SixHoursOnTheAdapterWithoutChargingBringsTheUnusedWarningAgainAndAgain)
{
    // The arguments are the charge, whether the adapter is connected and whether the battery is
    // charging. Here that means full, on the adapter and not charging, which is unused.
    setState(100, true, false);
    adopt();
    samplingTick();                    // the count starts here
    samplingMinutes(359);
    EXPECT_FALSE(unusedWindowShown());
    EXPECT_TRUE(attention->requests().isEmpty());

    samplingTick();                    // six hours
    EXPECT_TRUE(unusedWindowShown());
    ASSERT_EQ(attention->requests().size(), 1);
    EXPECT_EQ(attention->requests().at(0).window, rules->chargeWarningWindow().window());
    EXPECT_EQ(rules->pendingUnusedAttRequest(), attention->requests().at(0).number);
    EXPECT_TRUE(attention->activations().isEmpty());   // the focus stays where it is
    // The time stamp is cleared once the warning is shown, so a new count begins at the next
    // sampling tick.
    EXPECT_FALSE(rules->unusedBatteryTimeStamp());

    rules->chargeWarningWindow().window()->close();    // the user closes it
    // Worked through: the first tick after the warning restarts the count, and the 361st tick is
    // six hours after it. So 360 ticks bring no second request, and one more tick brings it.
    samplingMinutes(360);              // the next six hours start with the tick after the warning
    EXPECT_EQ(attention->requests().size(), 1);
    samplingTick();
    EXPECT_EQ(attention->requests().size(), 2);
    EXPECT_TRUE(unusedWindowShown());
}

TEST_F(WarningTest, AnInterruptionOrAnAdoptionStartsTheCountAgain)
{
    setState(100, true, false);
    adopt();
    samplingTick();
    samplingMinutes(359);              // 5 h 59 min
    // One unplugged tick at 5 h 59 min clears the count. After plugging in again, the first of 360
    // ticks restarts the count and the next tick completes the six hours.
    setState(100, false, false);       // unplugged
    samplingTick();
    EXPECT_FALSE(rules->unusedBatteryTimeStamp());
    setState(100, true, false);
    samplingMinutes(360);
    EXPECT_FALSE(unusedWindowShown());
    samplingTick();
    EXPECT_TRUE(unusedWindowShown());

    // Hides the warning. Adoption at 5 h 59 min into the next count then clears it, so two more
    // minutes bring neither the window nor a second request.
    rules->chargeWarningWindow().orderOut();
    samplingMinutes(359);
    adopt();                           // the battery is adopted again
    EXPECT_FALSE(rules->unusedBatteryTimeStamp());
    samplingMinutes(2);
    EXPECT_FALSE(unusedWindowShown());
    EXPECT_EQ(attention->requests().size(), 1);
}

TEST_F(WarningTest, ChargingOrAMissingBatteryIsNotUnused)
{
    // Each case sets the adapter, charging and installed flags and gives the expected result. Only
    // adapter on, not charging and installed counts as unused.
    const struct { bool adapter; bool charging; bool installed; bool unused; } cases[] = {
        {true, false, true, true}, {true, true, true, false}, {false, false, true, false}, {true, false, false, false}};
    for (const auto &c : cases) {
        setState(80, c.adapter, c.charging);
        setProperty(QStringLiteral("BatteryInstalled"), PlistValue(c.installed));
        EXPECT_EQ(NotificationRules::isBatteryUnused(battery.get()), c.unused);
    }
    // A null battery is never unused.
    EXPECT_FALSE(NotificationRules::isBatteryUnused(nullptr));
}

TEST_F(WarningTest, TheWarningSwitchedOffWaitsUntilItIsSwitchedOn)
{
    // With the switch off, the count still runs: the stamp is still set after 500 minutes. The
    // first tick after switching it on therefore warns at once.
    setPreference(QStringLiteral("WarnAboutUnusedBattery"), false);
    setState(100, true, false);
    adopt();
    samplingTick();
    samplingMinutes(500);
    EXPECT_FALSE(unusedWindowShown());
    EXPECT_TRUE(rules->unusedBatteryTimeStamp());
    setPreference(QStringLiteral("WarnAboutUnusedBattery"), true);
    samplingTick();
    EXPECT_TRUE(unusedWindowShown());
}

TEST_F(WarningTest, WithdrawnWhenTheBatteryChargesBeforeTheUserCame)
{
    setState(100, true, false);
    adopt();
    samplingTick();
    samplingMinutes(360);
    ASSERT_TRUE(unusedWindowShown());
    // Kept so the cancellation can be matched to this exact request.
    const qint64 request = rules->pendingUnusedAttRequest();

    // An output tick while the battery is still unused leaves the warning in place.
    tick();                            // still unused: stays
    EXPECT_TRUE(unusedWindowShown());
    setState(99, true, true);          // charging again
    tick();
    EXPECT_FALSE(unusedWindowShown());
    EXPECT_EQ(attention->cancelled(), QList<qint64>{request});
    EXPECT_EQ(rules->pendingUnusedAttRequest(), -1);
    EXPECT_EQ(attention->openCount(), 0);
}

TEST_F(WarningTest, WithdrawalHappensEvenDuringTheHoldBackButNotAfterActivation)
{
    setState(100, true, false);
    adopt();
    samplingTick();
    samplingMinutes(360);
    // The wake starts the hold-back. An output tick with no time passed, on an unplugged battery,
    // still withdraws the warning, so withdrawal is not held back.
    wakeAfter(600);
    setState(100, false, false);
    tick(0);
    EXPECT_FALSE(unusedWindowShown());

    setState(100, true, false);
    samplingTick();
    samplingMinutes(360);
    ASSERT_TRUE(unusedWindowShown());
    // After activation no request number is kept. Charging then leaves the window open, and the
    // single earlier cancellation stays the only one.
    rules->applicationDidBecomeActive();   // the user came to the application
    EXPECT_EQ(rules->pendingUnusedAttRequest(), -1);
    setState(100, true, true);
    tick();
    EXPECT_TRUE(unusedWindowShown());
    EXPECT_EQ(attention->cancelled().size(), 1);
}

TEST_F(WarningTest, WithoutATaskbarEntryTheWarningTakesTheFocusAndIsNotWithdrawn)
{
    // When the query answers false, the window is activated instead of being given an attention
    // request. With no request number kept, charging withdraws nothing.
    rules->setRegularActivationPolicyQuery([] { return false; });
    setState(100, true, false);
    adopt();
    samplingTick();
    samplingMinutes(360);
    EXPECT_TRUE(unusedWindowShown());
    EXPECT_TRUE(attention->requests().isEmpty());
    ASSERT_EQ(attention->activations().size(), 1);
    EXPECT_EQ(attention->activations().at(0), rules->chargeWarningWindow().window());
    EXPECT_EQ(rules->pendingUnusedAttRequest(), -1);
    setState(100, true, true);
    tick();
    EXPECT_TRUE(unusedWindowShown());
}

TEST_F(WarningTest, CalibrationWarningFromAnErrorOfEightPercentAtMostDaily)
{
    // The threshold includes 8.0, while -1 and a missing value show nothing. Each case gets new
    // rules, so no time stamp from an earlier case interferes.
    const struct { double error; bool shows; } cases[] = {{8.0, true}, {7.99, false}, {25.0, true}, {-1.0, false}};
    for (const auto &c : cases) {
        rules = std::make_unique<NotificationRules>();
        setProperty(QStringLiteral("MaxErr"), PlistValue(c.error));
        samplingTick();
        EXPECT_EQ(calibrationWindowShown(), c.shows) << c.error;
    }
    setProperty(QStringLiteral("MaxErr"), PlistValue());   // not available
    rules = std::make_unique<NotificationRules>();
    samplingTick();
    EXPECT_FALSE(calibrationWindowShown());

    // Once per 24 hours, counted from the warning.
    setProperty(QStringLiteral("MaxErr"), PlistValue(9.0));
    rules = std::make_unique<NotificationRules>();
    samplingTick();
    const qsizetype requestsAfterFirst = attention->requests().size();
    rules->calibrationWarningWindow().orderOut();
    samplingMinutes(24 * 60 - 1);
    EXPECT_FALSE(calibrationWindowShown());
    samplingTick();
    EXPECT_TRUE(calibrationWindowShown());
    EXPECT_EQ(attention->requests().size(), requestsAfterFirst + 1);
    // The calibration request's number is not stored in the unused-battery slot.
    EXPECT_EQ(rules->pendingUnusedAttRequest(), -1);   // no number kept for this warning
}

TEST_F(WarningTest, CalibrationWarningSwitchedOffNeverShowsUntilSwitchedOn)
{
    setProperty(QStringLiteral("MaxErr"), PlistValue(12.0));
    // While switched off, no time stamp is written for three days. Switching on then warns at the
    // next tick and stamps the current clock time.
    setPreference(QStringLiteral("WarnOnCalibrationError"), false);
    samplingMinutes(3 * 24 * 60);
    EXPECT_FALSE(calibrationWindowShown());
    EXPECT_FALSE(rules->calibrationWarnTimeStamp());
    setPreference(QStringLiteral("WarnOnCalibrationError"), true);
    samplingTick();
    EXPECT_TRUE(calibrationWindowShown());
    EXPECT_EQ(rules->calibrationWarnTimeStamp(), clock->now());
}

TEST_F(WarningTest, NoCalibrationCheckWithoutABattery)
{
    setProperty(QStringLiteral("MaxErr"), PlistValue(12.0));
    // For a null battery both checks return without setting their time stamps.
    rules->checkForCalibration(nullptr);
    rules->checkForUnusedBattery(nullptr);
    EXPECT_FALSE(rules->calibrationWarnTimeStamp());
    EXPECT_FALSE(rules->unusedBatteryTimeStamp());
}

TEST_F(WarningTest, WarningWindowsLoadHiddenAndComeForwardCentered)
{
    // Both kinds are built on their own: the windows start hidden and not modal, and their titles
    // differ.
    WarningWindowController unused(WarningWindowController::Kind::UnusedBattery);
    WarningWindowController calibration(WarningWindowController::Kind::Calibration);
    EXPECT_FALSE(unused.window()->isVisible());
    EXPECT_FALSE(unused.window()->isModal());
    EXPECT_NE(unused.window()->windowTitle(), calibration.window()->windowTitle());
    calibration.centerAndOrderFront(false);
    ASSERT_TRUE(calibration.window()->isVisible());
    unused.centerAndOrderFront(false);
    // cutTexts lists the texts that do not fit, so an empty join means nothing is cut in either
    // window.
    for (const WarningWindowController *warning : {&calibration, &unused})
        EXPECT_EQ(WindowProbe::cutTexts(warning->window()).join(" | ").toStdString(), "");
    unused.orderOut();
    const QRect screen = calibration.window()->screen()->availableGeometry();
    // Centered as placed before showing; the frame the desktop adds may shift it by its margins.
    EXPECT_LE((calibration.window()->frameGeometry().center() - screen.center()).manhattanLength(), 8);
    EXPECT_FALSE(calibration.window()->testAttribute(Qt::WA_ShowWithoutActivating));
    calibration.orderOut();
    EXPECT_FALSE(calibration.window()->isVisible());
}

} // namespace
} // namespace rules_test
