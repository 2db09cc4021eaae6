#pragma once
// The notification rules and the two warnings: once a second (the end of the output tick) the rules
// compare the battery with what they announced before and may tell the user, by a spoken message, a
// user notification or both, that the battery is full, is full at the user-oriented level, runs on
// reserve power, has discharged or charged to a multiple of ten percent, or should be connected to
// the power adapter. Once a minute (the end of the sampling tick, while a battery is held) the
// unused-battery and calibration checks may bring a warning window forward.
//
// The controller owns one instance and hands it, at each tick, the battery it holds and its own
// values (Inputs); the rules keep the state that prevents repeats. At most one message goes out per
// output tick. Preferences are read from platform::Defaults::shared() at each tick; dates come from
// platform::Clock::shared(). Speech goes through platform::Speech::shared() in the voice that
// QVSSpeechSynthesizerAdditions chooses, user notifications through
// platform::UserNotifications::shared(), attention requests through platform::Attention::shared().
//
// Main thread only.

#include "app/notifications/WarningWindowController.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QVSSmartBattery;

class NotificationRules
{
public:
    // The controller's values at the moment of the output tick.
    struct Inputs
    {
        const QVSSmartBattery *battery = nullptr;     // the battery held; nullptr for none
        double presentedCapacityPercentage = 0.0;     // the level the application presents
        bool prefersFakeCapacityPercentage = false;   // that level is the user-oriented one
        // Asked only when the reserve rule needs it (a read of the power sources); none reads false.
        std::function<bool()> isSystemOnReservePower;
        double reminderACThreshold = 0.0;             // fraction of a full charge
    };

    // Messages (keys of the main string table, also their English texts) and the title.
    inline static const QString kFullyChargedMessage = QStringLiteral("The battery is fully charged.");
    inline static const QString kFakeFullMessage = QStringLiteral("The battery is almost full: 100% user level.");
    inline static const QString kReserveMessage = QStringLiteral("The battery is running on reserve power.");
    inline static const QString kDischargedMessage = QStringLiteral("The battery has discharged to %d%%.");
    inline static const QString kChargedMessage = QStringLiteral("The battery has charged to %d%%.");
    inline static const QString kConnectAdapterMessage = QStringLiteral("Please connect the AC adapter.");
    inline static const QString kNotificationTitle = QStringLiteral("Battery charge changed");

    static constexpr double kReminderIntervalSeconds = 300.0;
    static constexpr double kFullPercentage = 100.0;
    static constexpr int kPercentageStep = 10;
    static constexpr double kUnusedBatterySeconds = 21600.0;       // 6 hours
    static constexpr double kCalibrationIntervalSeconds = 86400.0; // 24 hours
    static constexpr double kCalibrationErrorThreshold = 8.0;      // percent

    NotificationRules();
    ~NotificationRules();
    NotificationRules(const NotificationRules &) = delete;
    NotificationRules &operator=(const NotificationRules &) = delete;

    // ---- The ticks ------------------------------------------------------------------------------
    // The rules, in their order; the last step of the output tick.
    void checkForNotifications(const Inputs &inputs);
    // The two warning checks, in this order, at the end of a sampling tick that has a battery.
    void checkForUnusedBattery(const QVSSmartBattery *battery);
    void checkForCalibration(const QVSSmartBattery *battery);

    // Delivers one message: the template's text in the main string table, formatted with value
    // when value is not 0 (its "%d"), spoken when "EnableSpeechNotification" is on and shown as a
    // user notification titled "Battery charge changed" when "EnableUserNotifications" is on. An
    // empty template is a programming error: logged, nothing delivered.
    void sendBatteryNotificationWithMessageTemplate(const QString &messageTemplate, qint8 value);

    // ---- What the controller tells the rules ----------------------------------------------------
    // A battery (or none) was adopted: the unused-battery count starts again, the last announced
    // percentage becomes the presented one (now of the adopted battery; 0 without one) and the three
    // once-only flags are cleared.
    void batteryWasAdopted(double presentedCapacityPercentage);
    // Takes the presented percentage as announced, without an announcement (wake, switch between
    // the true and the user-oriented level). Percentages are compared whole, as roundedPercentage()
    // gives them (held to -128 .. 127, never wrapped).
    void setLastPresentedPercentage(double presentedCapacityPercentage);
    // The rules stay silent up to and including this date (none: not held back).
    void setNotificationInhibitDate(const std::optional<QDateTime> &date) { m_notificationInhibitDate = date; }
    // The application was activated: a pending unused-battery warning is no longer withdrawn.
    void applicationDidBecomeActive() { m_pendingUnusedAttRequest = -1; }
    // Whether the application has its regular activation policy (an entry in the taskbar) rather
    // than running from the tray only. Without one set, the policy is always the regular one.
    void setRegularActivationPolicyQuery(std::function<bool()> isRegular);

    // ---- State -----------------------------------------------------------------------------------
    qint8 lastPresentedPercentage() const { return m_lastPresentedPercentage; }
    bool hasSentFullNotification() const { return m_hasSentFullNotification; }
    bool hasSentFakeFullNotification() const { return m_hasSentFakeFullNotification; }
    bool hasSentReserveNotification() const { return m_hasSentReserveNotification; }
    std::optional<QDateTime> nextACReminderTime() const { return m_nextACReminderTime; }
    std::optional<QDateTime> notificationInhibitDate() const { return m_notificationInhibitDate; }
    std::optional<QDateTime> unusedBatteryTimeStamp() const { return m_unusedBatteryTimeStamp; }
    std::optional<QDateTime> calibrationWarnTimeStamp() const { return m_calibrationWarnTimeStamp; }
    qint64 pendingUnusedAttRequest() const { return m_pendingUnusedAttRequest; }

    // The warning windows' controllers, loaded on first use.
    WarningWindowController &chargeWarningWindow();
    WarningWindowController &calibrationWarningWindow();

    // ---- Helpers ---------------------------------------------------------------------------------
    // The reminder threshold in whole percent: floor(threshold x 100 + 1e-9), so 0.29 gives 29 and
    // 0.57 gives 57 as the preference shows them. NaN stays NaN (and so never reminds).
    static double reminderThresholdInWholePercent(double threshold);
    // The language of the localization in use: the main string table's "LANGUAGE_REFLECTOR", else "en".
    static QString languageCodeOfActiveLocalization();
    // The unused condition: a battery that is present, on the adapter and not charging.
    static bool isBatteryUnused(const QVSSmartBattery *battery);

private:
    bool usesRegularActivationPolicy() const;
    // Brings a warning forward: with the regular policy without taking the focus and with an
    // attention request (its number is answered), else taking the focus (answers nullopt).
    std::optional<qint64> presentWarning(WarningWindowController &warning);
    void withdrawUnusedBatteryWarningIfGone(const QVSSmartBattery *battery);

    qint8 m_lastPresentedPercentage = 0;
    bool m_hasSentReserveNotification = false;
    bool m_hasSentFullNotification = false;
    bool m_hasSentFakeFullNotification = false;
    std::optional<QDateTime> m_nextACReminderTime;
    std::optional<QDateTime> m_notificationInhibitDate;
    std::optional<QDateTime> m_unusedBatteryTimeStamp;
    std::optional<QDateTime> m_calibrationWarnTimeStamp;
    qint64 m_pendingUnusedAttRequest = -1;
    std::function<bool()> m_isRegularActivationPolicy;
    std::unique_ptr<WarningWindowController> m_chargeWarningWindow;
    std::unique_ptr<WarningWindowController> m_calibrationWarningWindow;
};
