// The notification rules: order, once-only flags, the hold-back after a wake, the reminder and its
// threshold, the channels and the preferences that switch them off.

#include "NotificationRulesFixture.h"

#include "platform/core/Log.h"
#include "platform/core/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

namespace rules_test {
namespace {

// The expected texts of the English message table.
const QString kFull = QStringLiteral("The battery is fully charged.");
const QString kFakeFull = QStringLiteral("The battery is almost full: 100% user level.");
const QString kReserve = QStringLiteral("The battery is running on reserve power.");
const QString kConnect = QStringLiteral("Please connect the AC adapter.");
// Expected step message; NotificationRules::kDischargedMessage with 30 yields discharged(30).
QString discharged(int p) { return QStringLiteral("The battery has discharged to %1%.").arg(p); }
QString charged(int p) { return QStringLiteral("The battery has charged to %1%.").arg(p); }

// One tick of a scripted scenario: the battery state to set, the time to pass and the single
// message expected.
struct Step
{
    int percent;
    bool adapter;
    bool charging;
    // Written to the fake power sources before the tick; level 3 is the one that yields the
    // reserve message in these steps.
    int warningLevel;
    double seconds;     // time since the previous tick
    QString expected;   // "" for no message
};

TEST_F(NotificationRulesTest, EachRuleFiresOnceWithItsTextInOrderOnBothChannels)
{
    enableAllRules();
    setPreference(QStringLiteral("EnableUserNotifications"), true);
    setState(97, true, true);
    // The baseline is 97 % while charging on the adapter, so the first tick is no fall or rise.
    adopt();

    // Step messages go out only on multiples of ten (90 and 10, not 89 or 99). The reminder first
    // sounds at 11 %, below the 12 % threshold, and then again only once 300 s have passed.
    const QList<Step> steps = {
        {97, true, true, 1, 1, kFakeFull},          // user-oriented level reads 100 while charging
        {98, true, true, 1, 1, QString()},
        {99, true, true, 1, 1, QString()},
        {100, true, true, 1, 1, charged(100)},      // the true-level full message has not gone out
        {100, true, false, 1, 1, kFull},            // charging stopped on the adapter
        {100, true, false, 1, 1, QString()},        // once only
        {99, false, false, 1, 1, QString()},
        {90, false, false, 1, 1, discharged(90)},
        {89, false, false, 1, 1, QString()},
        {12, false, false, 1, 1, QString()},        // not below the 12 % threshold
        {11, false, false, 1, 1, kConnect},
        {10, false, false, 1, 1, discharged(10)},   // the step message comes before the reminder
        {9, false, false, 1, 1, QString()},         // reminder not due for 300 s
        {8, false, false, 1, 300, kConnect},
        {7, false, false, 3, 1, kReserve},
        {6, false, false, 3, 1, QString()},         // reserve once; reminder not due
        {0, false, false, 3, 301, QString()},       // nothing at 0 %, not even the due reminder
    };
    QStringList expected;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const Step &s = steps.at(i);
        setState(s.percent, s.adapter, s.charging);
        powerSources->warningLevel = s.warningLevel;
        // Counted before each tick, so every step checks it gave exactly one utterance or none.
        const qsizetype before = speech->spoken().size();
        tick(s.seconds);
        if (!s.expected.isEmpty())
            expected.append(s.expected);
        EXPECT_EQ(speech->spoken().size() - before, s.expected.isEmpty() ? 0 : 1) << "step " << i;
    }
    // Both channels carry the same texts in the same order.
    EXPECT_EQ(spokenTexts(), expected);
    EXPECT_EQ(notificationTexts(), expected);
    for (const auto &n : notifications->delivered())
        EXPECT_EQ(n.title, QStringLiteral("Battery charge changed"));
    for (const auto &u : speech->spoken())
        EXPECT_EQ(u.voiceIdentifier, kEnglishVoice);
}

// Resuming and stopping the charge at 100 % does not repeat the full message; a fall to 99 % and a
// return to 100 % does.
TEST_F(NotificationRulesTest, FullMessageGoesOutAgainOnlyAfterThePercentageFell)
{
    setPreference(QStringLiteral("NotifyOnFullCharge"), true);
    setState(100, true, false);
    adopt();
    tick();
    tick();
    setState(100, true, true);   // the level holds: no new announcement
    tick();
    setState(100, true, false);
    tick();
    EXPECT_EQ(spokenTexts(), QStringList{kFull});
    setState(99, true, false);
    tick();
    setState(100, true, false);
    tick();
    EXPECT_EQ(spokenTexts(), (QStringList{kFull, kFull}));
}

TEST_F(NotificationRulesTest, NoChargedMessageAfterTheMatchingFullMessage)
{
    // The presented level is the user-oriented one: its full message goes out while it reaches
    // 100 %, and the next tick's change to 100 % says nothing more.
    prefersFake = true;
    // Charging on the adapter at 94 % gives a user-oriented level of 98.9 %.
    setPreference(QStringLiteral("NotifyOnFakeFullCharge"), true);
    setPreference(QStringLiteral("NotifyChargePercentage"), true);
    setState(94, true, true);   // user-oriented 98.9 %
    adopt();
    setState(95, true, true);   // user-oriented 100 %
    tick();
    tick();
    // The charge rule saw 100 % as the new level and still said nothing, because the full message
    // had already gone out.
    EXPECT_EQ(rules->lastPresentedPercentage(), 100);
    EXPECT_EQ(spokenTexts(), QStringList{kFakeFull});
}

// One rule switched off and then on, over a single change from `from` to `to` with the other
// values held.
struct RuleCase
{
    const char *key;
    int from;
    int to;
    bool adapter;
    bool charging;
    int warningLevel;
    QString message;   // what the rule says when on; "" when it must stay silent anyway
};

class SingleRuleTest : public NotificationRulesTest, public ::testing::WithParamInterface<RuleCase>
{
};

TEST_P(SingleRuleTest, FiresOnlyWhileItsPreferenceIsOn)
{
    const RuleCase c = GetParam();
    for (bool on : {false, true}) {
        // Fresh rules on each pass, so once-only flags from the off pass cannot silence the on
        // pass.
        rules = std::make_unique<NotificationRules>();
        setPreference(QString::fromLatin1(c.key), on);
        setState(c.from, c.adapter, c.charging);
        powerSources->warningLevel = c.warningLevel;
        // Counted before adopt, so anything said while adopting would also show up in the result.
        const qsizetype before = speech->spoken().size();
        adopt();
        setState(c.to, c.adapter, c.charging);
        tick();
        QStringList said;
        for (qsizetype i = before; i < speech->spoken().size(); ++i)
            said.append(speech->spoken().at(i).text);
        EXPECT_EQ(said, on && !c.message.isEmpty() ? QStringList{c.message} : QStringList{})
            << c.key << (on ? " on" : " off") << " " << c.from << "->" << c.to;
    }
}

// Discharge speaks at 40 but not at 39 or 0. Charge speaks at 40 but not at 41. The reminder
// speaks at 11 but not at 12, nor on a rise on the adapter. Reserve speaks at warning level 3 but
// not at 2.
INSTANTIATE_TEST_SUITE_P(
    Rules, SingleRuleTest,
    ::testing::Values(
        RuleCase{"NotifyOnFullCharge", 100, 100, true, false, 1, kFull},
        RuleCase{"NotifyOnFullCharge", 100, 100, true, true, 1, QString()},     // still charging
        RuleCase{"NotifyOnFullCharge", 100, 100, false, false, 1, QString()},   // not on the adapter
        RuleCase{"NotifyOnFakeFullCharge", 96, 96, true, true, 1, kFakeFull},
        RuleCase{"NotifyOnFakeFullCharge", 96, 96, true, false, 1, QString()},  // not charging
        RuleCase{"NotifyOnReserve", 30, 29, false, false, 3, kReserve},
        RuleCase{"NotifyOnReserve", 30, 29, false, false, 2, QString()},
        RuleCase{"NotifyDischargePercentage", 41, 40, false, false, 1, discharged(40)},
        RuleCase{"NotifyDischargePercentage", 40, 39, false, false, 1, QString()},
        RuleCase{"NotifyDischargePercentage", 1, 0, false, false, 1, QString()},
        RuleCase{"NotifyChargePercentage", 39, 40, true, true, 1, charged(40)},
        RuleCase{"NotifyChargePercentage", 40, 41, true, true, 1, QString()},
        RuleCase{"NotifyDischargeNaggingReminder", 12, 11, false, false, 1, kConnect},
        RuleCase{"NotifyDischargeNaggingReminder", 13, 12, false, false, 1, QString()},
        RuleCase{"NotifyDischargeNaggingReminder", 10, 11, true, true, 1, QString()}));   // rising

TEST_F(NotificationRulesTest, NothingDuringTheHoldBackAfterATenMinuteSleep)
{
    enableAllRules();
    setState(52, false, false);
    adopt();
    tick();
    setState(41, false, false);   // discharged while asleep
    // The wake takes 41 % as the baseline, so the fall from 52 % while asleep stays unannounced.
    wakeAfter(600);
    EXPECT_EQ(rules->lastPresentedPercentage(), 41);
    // The first tick happens at the very moment of the wake.
    tick(0);                      // the first tick after the wake
    setState(40, false, false);
    // Twenty one-second ticks bring the clock exactly to the inhibit date, which is still inside
    // the hold-back, and the baseline stays at 41 % meanwhile.
    for (int second = 1; second <= 20; ++second)
        tick();
    EXPECT_TRUE(speech->spoken().isEmpty());
    EXPECT_EQ(rules->lastPresentedPercentage(), 41);
    tick();                       // 21 s after the wake the change is announced
    EXPECT_EQ(spokenTexts(), QStringList{discharged(40)});
}

TEST_F(NotificationRulesTest, ReminderThresholdCountsTheWholePercentAsShown)
{
    // Truncating t*100 directly would fail here: 0.29*100 is 28.999999999999996 in binary floating
    // point and 0.57*100 is 56.99999999999999, yet the expected values are 29 and 57. 0.666 still
    // cuts down to 66.
    const struct { double t; double whole; } cases[] = {
        {0.12, 12}, {0.29, 29}, {0.57, 57}, {0.5, 50}, {0.05, 5}, {0.666, 66}, {0.0, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(NotificationRules::reminderThresholdInWholePercent(c.t), c.whole) << c.t;
    // An undefined threshold comes back undefined, not as a number.
    EXPECT_TRUE(std::isnan(NotificationRules::reminderThresholdInWholePercent(std::nan(""))));

    // 0.29 reminds below 29 %: at 28 %, not at 29 %.
    setPreference(QStringLiteral("NotifyDischargeNaggingReminder"), true);
    threshold = 0.29;
    setState(30, false, false);
    adopt();
    setState(29, false, false);
    // 29 % equals the threshold, so there is no reminder; only a level below it counts.
    tick();
    EXPECT_TRUE(speech->spoken().isEmpty());
    setState(28, false, false);
    tick();
    EXPECT_EQ(spokenTexts(), QStringList{kConnect});
}

TEST_F(NotificationRulesTest, ReminderRepeatsAfterItsIntervalAndARiseClearsIt)
{
    setPreference(QStringLiteral("NotifyDischargeNaggingReminder"), true);
    setState(12, false, false);
    adopt();
    setState(11, false, false);
    tick();
    // The next reminder falls due 300 s after the one just spoken.
    EXPECT_EQ(rules->nextACReminderTime(), clock->now().addSecs(300));
    setState(10, false, false);
    // One second short of the due time, so no repeat yet.
    tick(299);
    EXPECT_EQ(spokenTexts(), QStringList{kConnect});
    setState(9, false, false);
    // The due time is included: a tick exactly at it reminds.
    tick(1);   // exactly 300 s later
    EXPECT_EQ(spokenTexts(), (QStringList{kConnect, kConnect}));

    setState(10, true, true);   // plugged in: a rise clears the reminder time
    tick();
    EXPECT_FALSE(rules->nextACReminderTime());
    setState(9, false, false);
    // With the due time cleared, the first fall below the threshold reminds at once instead of
    // waiting out the old interval.
    tick();
    EXPECT_EQ(spokenTexts(), (QStringList{kConnect, kConnect, kConnect}));
}

TEST_F(NotificationRulesTest, OutOfRangePercentagesSaturateInsteadOfWrapping)
{
    // 254 % and 266 % would wrap to -2 and 10 in 8 bits and read as a charge to 10 %.
    setPreference(QStringLiteral("NotifyChargePercentage"), true);
    // 127 is the largest signed 8-bit value. Both 254 and 266 saturate to it, so the tick sees no
    // change and says nothing.
    setState(254, true, true);
    adopt();
    EXPECT_EQ(rules->lastPresentedPercentage(), 127);
    setState(266, true, true);
    tick();
    EXPECT_TRUE(speech->spoken().isEmpty());
    EXPECT_EQ(rules->lastPresentedPercentage(), 127);
}

TEST_F(NotificationRulesTest, AnUnknownChargeLevelAnnouncesNothing)
{
    setPreference(QStringLiteral("NotifyDischargePercentage"), true);
    setPreference(QStringLiteral("NotifyDischargeNaggingReminder"), true);
    setState(42, false, false);
    adopt();
    setState(-1, false, false);   // no charge figures and no power source to ask: -1
    tick();
    EXPECT_TRUE(speech->spoken().isEmpty());
    // An unknown level leaves the last known one in place as the baseline.
    EXPECT_EQ(rules->lastPresentedPercentage(), 42);

    // Adopted while unknown: the first known level is no fall or rise to announce.
    setPreference(QStringLiteral("NotifyChargePercentage"), true);
    // The baseline taken here is the unknown level of -1.
    adopt();
    setState(40, true, true);
    tick();
    EXPECT_TRUE(speech->spoken().isEmpty());
    // The first known level simply becomes the new baseline.
    EXPECT_EQ(rules->lastPresentedPercentage(), 40);
}

TEST_F(NotificationRulesTest, ChannelsFollowTheirPreferences)
{
    setPreference(QStringLiteral("NotifyDischargePercentage"), true);
    const struct { bool speech; bool user; } cases[] = {{true, false}, {false, true}, {true, true}, {false, false}};
    // Each round re-adopts and falls across a multiple of ten (91→90, 81→80, 71→70, 61→60), so the
    // discharge rule fires every time and only the channel preferences decide what is seen.
    int percent = 91;
    for (const auto &c : cases) {
        setPreference(QStringLiteral("EnableSpeechNotification"), c.speech);
        setPreference(QStringLiteral("EnableUserNotifications"), c.user);
        const qsizetype spokenBefore = speech->spoken().size();
        const qsizetype shownBefore = notifications->delivered().size();
        setState(percent, false, false);
        adopt();
        setState(percent - 1, false, false);
        tick();
        EXPECT_EQ(speech->spoken().size() - spokenBefore, c.speech ? 1 : 0);
        EXPECT_EQ(notifications->delivered().size() - shownBefore, c.user ? 1 : 0);
        percent -= 10;
    }
}

TEST_F(NotificationRulesTest, SpeaksInTheVoiceOfTheTablesLanguage)
{
    // The default voice speaks German; the table's language is English.
    speech->setVoices({{QStringLiteral("org.test.de_DE.petra"), QStringLiteral("Petra"), QStringLiteral("de_DE"), 100},
                       {kEnglishVoice, QStringLiteral("Anna"), QStringLiteral("en_US"), 100}});
    speech->setDefaultVoice(QStringLiteral("org.test.de_DE.petra"));
    // The language code is the one from the "en" override set in SetUp, not the one of the German
    // default voice.
    EXPECT_EQ(NotificationRules::languageCodeOfActiveLocalization(), QStringLiteral("en"));
    rules->sendBatteryNotificationWithMessageTemplate(NotificationRules::kDischargedMessage, 30);
    ASSERT_EQ(speech->spoken().size(), 1);
    EXPECT_EQ(speech->spoken().at(0).voiceIdentifier, kEnglishVoice);
    EXPECT_EQ(speech->spoken().at(0).text, discharged(30));
}

TEST_F(NotificationRulesTest, SpeechLanguageComesFromTheMainTableElseEnglish)
{
    // A German localization: the default voice speaks German, an English one is installed too.
    const QString german = QStringLiteral("org.test.de_DE.petra");
    speech->setVoices({{german, QStringLiteral("Petra"), QStringLiteral("de_DE"), 100},
                       {kEnglishVoice, QStringLiteral("Anna"), QStringLiteral("en_US"), 100}});
    speech->setDefaultVoice(german);
    // German becomes the bundle's language, so the table under strings/de is the one read.
    platform::Bundle::main().setLanguagesOverride({QStringLiteral("de")});
    QTemporaryDir resources;
    ASSERT_TRUE(resources.isValid());
    ASSERT_TRUE(QDir().mkpath(resources.path() + QStringLiteral("/strings/de")));
    // Clears the resource root however the test ends, including an early return from a failed
    // ASSERT.
    const auto restore = qScopeGuard([] { platform::Bundle::main().setResourceRootOverride({}); });
    // Only a LANGUAGE_REFLECTOR entry naming "de" yields German. A table without that key, or with
    // it empty, falls back to English and the English voice.
    const struct { PlistValue::Dict table; QString language; QString voice; } cases[] = {
        {{{QStringLiteral("LANGUAGE_REFLECTOR"), QStringLiteral("de")}}, QStringLiteral("de"), german},
        {{{QStringLiteral("Battery charge changed"), QStringLiteral("Akkuladung geändert")}}, QStringLiteral("en"), kEnglishVoice},
        {{{QStringLiteral("LANGUAGE_REFLECTOR"), QStringLiteral("")}}, QStringLiteral("en"), kEnglishVoice},
    };
    qsizetype spokenCount = 0;
    for (const auto &c : cases) {
        // Truncate rewrites the table for every case, so no earlier entry survives.
        QFile file(resources.path() + QStringLiteral("/strings/de/Localizable.plist"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(platform::PropertyList::write(c.table, platform::PropertyList::Format::Xml));
        file.close();
        platform::Bundle::main().setResourceRootOverride(resources.path());   // reads the table anew
        EXPECT_EQ(NotificationRules::languageCodeOfActiveLocalization(), c.language) << qPrintable(c.language);
        rules->sendBatteryNotificationWithMessageTemplate(NotificationRules::kDischargedMessage, 30);
        // Exactly one more utterance per case, even when the chosen voice is not the default.
        ASSERT_EQ(speech->spoken().size(), ++spokenCount) << qPrintable(c.language);
        EXPECT_EQ(speech->spoken().last().voiceIdentifier, c.voice) << qPrintable(c.language);
    }
}

TEST_F(NotificationRulesTest, MessagesInQuickSuccessionAreEachSpokenInFullInOrder)
{
    using Progress = platform::FakeSpeech::Progress;
    // Each utterance's progress, in the order the messages were sent.
    const auto progress = [this] {
        QList<Progress> list;
        for (const auto &u : speech->spoken())
            list.append(u.progress);
        return list;
    };
    setPreference(QStringLiteral("NotifyDischargePercentage"), true);
    setState(41, false, false);
    adopt();
    setState(40, false, false);
    tick();
    setState(30, false, false);
    tick();   // one second later, while the first message is still being spoken
    ASSERT_EQ(spokenTexts(), (QStringList{discharged(40), discharged(30)}));
    // The second message waits in a queue; it neither interrupts the first nor is dropped.
    EXPECT_EQ(progress(), (QList<Progress>{Progress::Speaking, Progress::Waiting}));
    speech->finishSpeaking();
    // Finishing the first utterance starts the second.
    EXPECT_EQ(progress(), (QList<Progress>{Progress::Finished, Progress::Speaking}));
    speech->finishSpeaking();
    EXPECT_EQ(progress(), (QList<Progress>{Progress::Finished, Progress::Finished}));
    EXPECT_FALSE(speech->isSpeaking());
}

TEST_F(NotificationRulesTest, WithoutAVoiceItLogsAndStillNotifies)
{
    // No voice at all and no default voice.
    speech->setVoices({});
    speech->setDefaultVoice(QString());
    setPreference(QStringLiteral("EnableUserNotifications"), true);
    platform::LogCapture log;
    rules->sendBatteryNotificationWithMessageTemplate(NotificationRules::kReserveMessage, 0);
    EXPECT_TRUE(speech->spoken().isEmpty());
    // The warning names the language the voice was looked for in.
    EXPECT_TRUE(log.contains(QStringLiteral("WARNING: could not speak because no valid voice for language 'en'.")));
    ASSERT_EQ(notifications->delivered().size(), 1);
    EXPECT_EQ(notifications->delivered().at(0).text, kReserve);
}

TEST_F(NotificationRulesTest, EmptyTemplateIsRefusedAndLogged)
{
    setPreference(QStringLiteral("EnableUserNotifications"), true);
    platform::LogCapture log;
    // A null template: nothing goes out on either channel.
    rules->sendBatteryNotificationWithMessageTemplate(QString(), 40);
    EXPECT_TRUE(speech->spoken().isEmpty());
    EXPECT_TRUE(notifications->delivered().isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("message template must not be empty")));
}

TEST_F(NotificationRulesTest, NothingWithoutABatteryAndAdoptionResetsTheFlags)
{
    enableAllRules();
    // A default Inputs carries no battery.
    NotificationRules::Inputs none;
    none.presentedCapacityPercentage = 40;
    rules->checkForNotifications(none);
    EXPECT_TRUE(speech->spoken().isEmpty());
    // With no battery, not even the baseline is taken from the 40 % offered.
    EXPECT_EQ(rules->lastPresentedPercentage(), 0);

    setState(100, true, false);
    adopt();
    tick();
    EXPECT_TRUE(rules->hasSentFullNotification());
    // Adopting again clears the once-only full flag, so the same state announces the full message
    // a second time.
    adopt();   // the battery was adopted again (after a loss)
    EXPECT_FALSE(rules->hasSentFullNotification());
    tick();
    EXPECT_EQ(spokenTexts(), (QStringList{kFull, kFull}));
}

} // namespace
} // namespace rules_test
