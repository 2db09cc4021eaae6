/*
 * Harness that stands in for the application controller around NotificationRules, inside the
 * scoped test environment. SetUp pins the locale and bundle language to English, registers the
 * rule and warning defaults, installs one English voice as the default, caches the environment's
 * fakes, installs one battery and only then creates the rules. Tests move the battery with
 * setState and then call tick(), which advances the fake clock and hands checkForNotifications the
 * Inputs built from the battery and the fixture's settings. adopt() and wakeAfter() repeat the
 * controller's adoption and wake steps. TearDown destroys the rules before the battery and
 * restores the saved locale.
 */
#pragma once
// A controller-like harness around NotificationRules in the scoped test environment: one battery in
// a test registry whose charge, adapter and charging state change tick by tick, a fake clock,
// in-memory preferences, a fake speech engine with one English voice, recording user notifications
// and attention requests.

#include "app/notifications/NotificationRules.h"
#include "common/ScopedTestEnvironment.h"
#include "device_data/QVSSmartBattery.h"
#include "platform/core/Bundle.h"
#include "platform/fake/FakeClock.h"
#include "platform/Defaults.h"
#include "platform/dump/DumpSystemFacts.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace rules_test {

using platform::PlistValue;

// Tests reach the fakes, the battery and the rules through these protected members, and may
// replace the rules or change prefersFake and threshold between ticks.
class NotificationRulesTest : public ::testing::Test
{
protected:
    // The only installed voice and the default one; tests check each utterance's voice against it.
    inline static const QString kEnglishVoice = QStringLiteral("org.test.en_US.anna");

    void SetUp() override
    {
        // QLocale::setDefault is process-wide, so the previous default is kept here and put back
        // in TearDown; without that, later tests would inherit US English.
        m_savedLocale = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // Makes the English message table the active one, which the expected texts in the tests
        // rely on.
        platform::Bundle::main().setLanguagesOverride({QStringLiteral("en")});

        clock = &testEnvironment.clock();
        // The registered defaults of the rules and warnings: every rule off, speech on.
        platform::Defaults::shared().registerDefaults({
            {QStringLiteral("NotifyOnReserve"), false}, {QStringLiteral("NotifyOnFullCharge"), false},
            {QStringLiteral("NotifyOnFakeFullCharge"), false}, {QStringLiteral("NotifyDischargePercentage"), false},
            {QStringLiteral("NotifyChargePercentage"), false}, {QStringLiteral("NotifyDischargeNaggingReminder"), false},
            {QStringLiteral("NotifyDischargeThreshold"), 0.12}, {QStringLiteral("EnableUserNotifications"), false},
            {QStringLiteral("EnableSpeechNotification"), true}, {QStringLiteral("WarnAboutUnusedBattery"), true},
            {QStringLiteral("WarnOnCalibrationError"), true}});

        speech = &testEnvironment.speech();
        speech->setVoices({{kEnglishVoice, QStringLiteral("Anna"), QStringLiteral("en_US"), 100}});
        speech->setDefaultVoice(kEnglishVoice);
        notifications = &testEnvironment.userNotifications();
        attention = &testEnvironment.attention();
        powerSources = &testEnvironment.powerSources();
        // Replaces the system facts with ones built from an empty dump before the battery is
        // installed and the rules are created.
        testEnvironment.replace(platform::createDumpSystemFacts({}));
        QVSSmartBattery::forgetDescriptionOfBatteryPowerSource();

        installBattery();
        rules = std::make_unique<NotificationRules>();
    }

    void TearDown() override
    {
        // Destroys the rules before the battery, since inputs() hands them the battery as a raw
        // pointer.
        rules.reset();
        battery.reset();
        m_registry = nullptr;
        QVSSmartBattery::forgetDescriptionOfBatteryPowerSource();
        QLocale::setDefault(m_savedLocale);
    }

    // One battery whose full charge is 100 mAh, so its true charge level in percent is its charge.
    void installBattery()
    {
        // The battery starts at 50 of 100, off the adapter, not charging and drawing -500.
        // setState later rewrites only CurrentCapacity, ExternalConnected and IsCharging; the
        // other values stay as given here.
        m_registry = &testEnvironment.installBatteries({{{QStringLiteral("Voltage"), PlistValue(12000)},
                                                         {QStringLiteral("Amperage"), PlistValue(-500)},
                                                         {QStringLiteral("CurrentCapacity"), PlistValue(50)},
                                                         {QStringLiteral("MaxCapacity"), PlistValue(100)},
                                                         {QStringLiteral("DesignCapacity"), PlistValue(110)},
                                                         {QStringLiteral("CycleCount"), PlistValue(12)},
                                                         {QStringLiteral("ExternalConnected"), PlistValue(false)},
                                                         {QStringLiteral("IsCharging"), PlistValue(false)},
                                                         {QStringLiteral("BatteryInstalled"), PlistValue(true)},
                                                         {QStringLiteral("MaxErr"), PlistValue(1)}}});
        // The registry handle of this battery, which setProperty uses to change its values between
        // ticks.
        m_entry = testEnvironment.batteryHandles().at(0);
        auto all = QVSSmartBattery::allBatteries();
        // A fatal assertion inside a helper returns only from the helper; gtest still marks the
        // test as failed.
        ASSERT_EQ(all.size(), 1u);
        battery = std::move(all.front());
    }

    void setProperty(const QString &key, const PlistValue &value)
    {
        ASSERT_TRUE(m_registry->setProperty(m_entry, key, value));
    }
    // The battery's charge in percent of its full charge, whether the adapter is connected and
    // whether it charges.
    void setState(int percent, bool adapter, bool charging)
    {
        // The percentage is written as the raw charge. With MaxCapacity 100 it is also the true
        // percentage, and values outside 0–100 (254, -1) pass straight through.
        setProperty(QStringLiteral("CurrentCapacity"), PlistValue(percent));
        setProperty(QStringLiteral("ExternalConnected"), PlistValue(adapter));
        setProperty(QStringLiteral("IsCharging"), PlistValue(charging));
    }
    void setPreference(const QString &key, const QVariant &value)
    {
        platform::Defaults::shared().setValue(key, value);
    }
    void enableAllRules()
    {
        for (const char *key : {"NotifyOnReserve", "NotifyOnFullCharge", "NotifyOnFakeFullCharge",
                                "NotifyDischargePercentage", "NotifyChargePercentage",
                                "NotifyDischargeNaggingReminder"})
            setPreference(QString::fromLatin1(key), true);
    }

    // What the controller presents and hands the rules.
    double presented() const
    {
        // The same choice the controller makes. With the adapter charging, a charge of 94 reads as
        // 98.9 % user-oriented and 95 as 100 %.
        return prefersFake ? battery->currentCapacityFakePercentage() : battery->currentCapacityPercentage();
    }
    NotificationRules::Inputs inputs() const
    {
        NotificationRules::Inputs in;
        in.battery = battery.get();
        in.presentedCapacityPercentage = presented();
        in.prefersFakeCapacityPercentage = prefersFake;
        // A callable rather than a snapshot, so the reserve state is read only when the rules ask
        // for it; tests steer it through powerSources->warningLevel.
        in.isSystemOnReservePower = [] { return QVSSmartBattery::isSystemOnReservePower(); };
        in.reminderACThreshold = threshold;
        return in;
    }
    // Takes the present level as the rules' baseline. Call it after setState has set the starting
    // level.
    void adopt() { rules->batteryWasAdopted(presented()); }
    // One output tick after seconds have passed.
    void tick(double seconds = 1.0)
    {
        // The clock moves before the check, so reminder due times and the hold-back see the
        // elapsed seconds; tick(0) checks without time passing.
        clock->advance(seconds);
        rules->checkForNotifications(inputs());
    }
    // A wake after a pause: the controller's wake check.
    void wakeAfter(double seconds)
    {
        clock->advance(seconds);
        // The level reached during the sleep becomes the baseline, so the drop while asleep is
        // never announced, and every announcement is held back until 20 s after the wake.
        rules->setLastPresentedPercentage(presented());
        rules->setNotificationInhibitDate(clock->now().addSecs(20));
    }
    QStringList spokenTexts() const
    {
        QStringList texts;
        // Every utterance handed to the fake, in order, including those still waiting to be
        // spoken.
        for (const auto &u : speech->spoken())
            texts.append(u.text);
        return texts;
    }
    QStringList notificationTexts() const
    {
        QStringList texts;
        for (const auto &n : notifications->delivered())
            texts.append(n.text);
        return texts;
    }

    // Declared before the fake pointers and the owned objects, so those pointers stay valid for
    // the fixture's whole life.
    ScopedTestEnvironment testEnvironment;
    platform::FakeClock *clock = nullptr;
    platform::FakeSpeech *speech = nullptr;
    platform::FakeUserNotifications *notifications = nullptr;
    platform::FakeAttention *attention = nullptr;
    platform::FakePowerSources *powerSources = nullptr;
    std::unique_ptr<QVSSmartBattery> battery;
    std::unique_ptr<NotificationRules> rules;
    // Picks the percentage that presented() and inputs() report: user-oriented when true, true
    // level when false.
    bool prefersFake = false;
    // A fraction of the full charge, matching the registered NotifyDischargeThreshold of 0.12,
    // i.e. 12 %; tests change it before building inputs.
    double threshold = 0.12;

private:
    // Set by installBattery and cleared in TearDown; it points into the test environment's
    // registry.
    platform::TreeRegistry *m_registry = nullptr;
    platform::RegistryHandle m_entry = 0;
    QLocale m_savedLocale;
};

} // namespace rules_test
