// The rules and warnings inside the application controller: the output tick announces, a wake holds
// the rules back, the sampling tick brings the unused-battery warning, the output tick withdraws it,
// the sampling tick runs the calibration check, and adoption and activation reset what the rules keep.

#include "../AppTestSupport.h"

#include "app/ApplicationDelegate.h"
#include "platform/Defaults.h"

#include <QCoreApplication>
#include <QDialog>

using namespace app_test;

namespace {

// Fixture for whole ApplicationDelegate instances over the test environment's fake speech,
// user-notification and attention services. The pointers are borrowed from testEnvironment, and
// the helpers drive the output tick and the first battery's charge.
class NotificationWiringTest : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // Installs a single voice and makes it the default, so announcements have a voice to speak
        // with and the fake speech records each utterance.
        const QString voice = QStringLiteral("org.test.en_US.anna");
        speech = &testEnvironment.speech();
        speech->setVoices({{voice, QStringLiteral("Anna"), QStringLiteral("en_US"), 100}});
        speech->setDefaultVoice(voice);
        notifications = &testEnvironment.userNotifications();
        attention = &testEnvironment.attention();
    }

    // Runs both launch steps in order. applicationWillFinishLaunching must succeed first; a
    // failure is reported, but the delegate is still returned so the test can go on.
    std::unique_ptr<ApplicationDelegate> started()
    {
        auto d = std::make_unique<ApplicationDelegate>();
        EXPECT_TRUE(d->applicationWillFinishLaunching());
        d->applicationDidFinishLaunching();   // the timers: a wake runs the missed sampling tick
        return d;
    }
    // Writes CurrentCapacity of the first battery. In the wake test, 2000 mAh reads as 40 % and
    // 1000 mAh as 20 %, so that battery's full charge is 5000 mAh.
    void setCharge(qint64 mAh) { setBatteryProperty(0, QStringLiteral("CurrentCapacity"), PlistValue(mAh)); }
    // Moves the fake clock before updating, so the rules see how much time has passed. The default
    // one second is a normal output tick. A step of 600 seconds is what the wake test treats as
    // ten minutes asleep.
    void outputTick(ApplicationDelegate &d, double seconds = 1.0)
    {
        clock->advance(seconds);
        d.updateOutputChannels();
    }
    // Keeps only the texts of the utterances, in the order spoken, so that a whole sequence can be
    // compared as one list.
    QStringList spoken() const
    {
        QStringList texts;
        for (const auto &u : speech->spoken())
            texts.append(u.text);
        return texts;
    }

    platform::FakeSpeech *speech = nullptr;
    platform::FakeUserNotifications *notifications = nullptr;
    platform::FakeAttention *attention = nullptr;
};

TEST_F(NotificationWiringTest, TheOutputTickAnnouncesAndAWakeHoldsTheRulesBack)
{
    // Both switches are on, so one drop in charge is expected both as speech and as a delivered
    // notification.
    platform::Defaults::shared().setValue(QStringLiteral("NotifyDischargePercentage"), true);
    platform::Defaults::shared().setValue(QStringLiteral("EnableUserNotifications"), true);
    auto d = started();   // 50 %
    setCharge(2000);      // 40 %
    // One tick from 50 % to 40 % gives exactly one utterance and one notification.
    outputTick(*d);
    EXPECT_EQ(spoken(), QStringList{QStringLiteral("The battery has discharged to 40%.")});
    ASSERT_EQ(notifications->delivered().size(), 1);
    EXPECT_EQ(notifications->delivered().at(0).title, QStringLiteral("Battery charge changed"));

    // The 600-second step below counts as a wake, so the drop to 30 % seen in that tick is not
    // announced.
    setCharge(1500);      // 30 % after ten minutes of sleep: not announced
    outputTick(*d, 600);
    // Lets the sampling tick that the wake queues run now, before the hold-back ticks.
    QCoreApplication::processEvents();   // the sampling tick the wake runs at once
    setCharge(1000);      // 20 % during the hold-back
    // Twenty one-second ticks all fall inside the hold-back, so the count of utterances stays at
    // one. The next tick ends the hold-back and announces the 20 % reached meanwhile; 30 % is
    // never spoken.
    for (int second = 1; second <= 20; ++second)
        outputTick(*d);
    EXPECT_EQ(speech->spoken().size(), 1);
    outputTick(*d);
    EXPECT_EQ(spoken(), (QStringList{QStringLiteral("The battery has discharged to 40%."),
                                     QStringLiteral("The battery has discharged to 20%.")}));
}

TEST_F(NotificationWiringTest, SamplingTicksBringTheUnusedWarningAndTheOutputTickWithdrawsIt)
{
    // The adapter is connected and the battery is not charging, so the battery counts as unused
    // from the launch's sampling tick onward.
    setBatteryProperty(0, QStringLiteral("ExternalConnected"), PlistValue(true));
    auto d = started();   // the start's sampling tick starts the count
    ASSERT_TRUE(d->notificationRules().unusedBatteryTimeStamp());
    // 360 one-minute sampling ticks after the count's start make the six hours that bring the
    // warning.
    for (int minute = 1; minute <= 360; ++minute) {
        clock->advance(60);
        d->performPeriodicTasks();
    }
    QDialog *warning = d->notificationRules().chargeWarningWindow().window();
    EXPECT_TRUE(warning->isVisible());
    ASSERT_EQ(attention->requests().size(), 1);
    // The rules keep the number of the attention request, so that the output tick can cancel that
    // same request later.
    EXPECT_EQ(d->notificationRules().pendingUnusedAttRequest(), attention->requests().at(0).number);

    // Charging ends the unused state. The next output tick hides the window, forgets the request
    // number and leaves no attention open.
    setBatteryProperty(0, QStringLiteral("IsCharging"), PlistValue(true));
    outputTick(*d);
    EXPECT_FALSE(warning->isVisible());
    EXPECT_EQ(d->notificationRules().pendingUnusedAttRequest(), -1);
    EXPECT_EQ(attention->openCount(), 0);

    // Adoption starts the count again.
    setBatteryProperty(0, QStringLiteral("IsCharging"), PlistValue(false));
    // One sampling tick while unused again restarts the count, so there is a time stamp for
    // adoption to clear.
    clock->advance(60);
    d->performPeriodicTasks();
    ASSERT_TRUE(d->notificationRules().unusedBatteryTimeStamp());
    // Clearing the unit and adopting the first available battery again drops the time stamp, even
    // though it is the same battery.
    d->setBatteryUnit(nullptr);
    d->setBatteryUnit(ApplicationDelegate::firstAvailableBattery());
    EXPECT_FALSE(d->notificationRules().unusedBatteryTimeStamp());
}

TEST_F(NotificationWiringTest, TheSamplingTickRunsTheCalibrationCheck)
{
    // 7.99 lies just under the threshold that the second step reaches with 8.0.
    setBatteryProperty(0, QStringLiteral("MaxErr"), PlistValue(7.99));
    auto d = started();   // the start's sampling tick: below the threshold
    QDialog *warning = d->notificationRules().calibrationWarningWindow().window();
    EXPECT_FALSE(warning->isVisible());
    EXPECT_TRUE(attention->requests().isEmpty());

    setBatteryProperty(0, QStringLiteral("MaxErr"), PlistValue(8.0));
    clock->advance(60);
    d->performPeriodicTasks();
    EXPECT_TRUE(warning->isVisible());
    ASSERT_EQ(attention->requests().size(), 1);
    // The attention request refers to the calibration window itself.
    EXPECT_EQ(attention->requests().at(0).window, warning);
}

TEST_F(NotificationWiringTest, ActivationKeepsTheWarningFromBeingWithdrawn)
{
    setBatteryProperty(0, QStringLiteral("ExternalConnected"), PlistValue(true));
    auto d = started();
    for (int minute = 1; minute <= 360; ++minute) {
        clock->advance(60);
        d->performPeriodicTasks();
    }
    ASSERT_NE(d->notificationRules().pendingUnusedAttRequest(), -1);
    // Becoming active forgets the pending request. The charging tick afterwards then has nothing
    // to withdraw, and the window stays open.
    d->applicationDidBecomeActive();
    EXPECT_EQ(d->notificationRules().pendingUnusedAttRequest(), -1);
    setBatteryProperty(0, QStringLiteral("IsCharging"), PlistValue(true));
    outputTick(*d);
    EXPECT_TRUE(d->notificationRules().chargeWarningWindow().window()->isVisible());
}

} // namespace
