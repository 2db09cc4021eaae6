/*
 * Decides when to tell the user about the battery and when to bring one of two warning windows
 * forward. checkForNotifications runs its rules in a fixed order and returns after the first
 * message, so each call sends at most one. The once-only flags, the last presented percentage and
 * the next reminder time carry over between calls; a change of direction clears the ones that
 * belong to the other direction. The unused-battery and calibration checks keep their own time
 * stamps, and presentWarning picks focus or an attention request by the activation policy. The
 * number of a pending unused-battery request is kept so that warning can be withdrawn once its
 * condition ends.
 */
#include "app/notifications/NotificationRules.h"

#include "app/common/Logging.h"

#include "app/common/PercentageValues.h"
#include "app/preferences/Preferences.h"
#include "device_data/QVSSmartBattery.h"
#include "platform/Attention.h"
#include "platform/core/Bundle.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/core/Formatter.h"
#include "platform/core/Log.h"
#include "platform/Speech.h"
#include "platform/UserNotifications.h"
#include "support/QVSSpeechSynthesizerAdditions.h"

#include <QDialog>

#include <cmath>

namespace {

// Read at every call, so a changed preference counts from the next tick on.
bool preference(const QString &key)
{
    return platform::Defaults::shared().boolValue(key);
}

QDateTime now()
{
    return platform::Clock::shared().now();
}

// Truncates toward zero: kReminderIntervalSeconds 300.0 gives 300000 ms.
qint64 milliseconds(double seconds)
{
    return qint64(seconds * 1000.0);
}

} // namespace

NotificationRules::NotificationRules() = default;
NotificationRules::~NotificationRules() = default;

void NotificationRules::setRegularActivationPolicyQuery(std::function<bool()> isRegular)
{
    m_isRegularActivationPolicy = std::move(isRegular);
}

bool NotificationRules::usesRegularActivationPolicy() const
{
    return !m_isRegularActivationPolicy || m_isRegularActivationPolicy();
}

WarningWindowController &NotificationRules::chargeWarningWindow()
{
    // Created on first use and then reused, so each later warning of this kind shows the same
    // dialog.
    if (!m_chargeWarningWindow)
        m_chargeWarningWindow = std::make_unique<WarningWindowController>(WarningWindowController::Kind::UnusedBattery);
    return *m_chargeWarningWindow;
}

WarningWindowController &NotificationRules::calibrationWarningWindow()
{
    if (!m_calibrationWarningWindow)
        m_calibrationWarningWindow = std::make_unique<WarningWindowController>(WarningWindowController::Kind::Calibration);
    return *m_calibrationWarningWindow;
}

double NotificationRules::reminderThresholdInWholePercent(double threshold)
{
    // The small addition keeps a fraction that reads as a whole percentage (0.29, 0.57) from losing
    // a point to its binary representation (0.29 x 100 = 28.999999999999996).
    return std::floor(threshold * 100.0 + 1e-9);
}

QString NotificationRules::languageCodeOfActiveLocalization()
{
    const QString key = QStringLiteral("LANGUAGE_REFLECTOR");
    platform::Bundle &bundle = platform::Bundle::main();
    // A missing key and an empty translation both fall back to "en".
    if (!bundle.hasLocalizedString(key))
        return QStringLiteral("en");
    const QString code = bundle.localizedString(key);
    return code.isEmpty() ? QStringLiteral("en") : code;
}

bool NotificationRules::isBatteryUnused(const QVSSmartBattery *battery)
{
    // A null battery never counts as unused, which lets the unused-battery warning be withdrawn
    // when the battery goes away.
    return battery && battery->isPoweredByACAdapter() && battery->isBatteryPresent() && !battery->isCharging();
}

void NotificationRules::setLastPresentedPercentage(double presentedCapacityPercentage)
{
    m_lastPresentedPercentage = roundedPercentage(presentedCapacityPercentage);
}

void NotificationRules::batteryWasAdopted(double presentedCapacityPercentage)
{
    // Clearing the flags lets the adopted battery announce full, user-level full and reserve
    // again.
    m_unusedBatteryTimeStamp.reset();
    setLastPresentedPercentage(presentedCapacityPercentage);
    m_hasSentReserveNotification = false;
    m_hasSentFullNotification = false;
    m_hasSentFakeFullNotification = false;
}

// ---- Rules -----------------------------------------------------------------------------------------

void NotificationRules::checkForNotifications(const Inputs &inputs)
{
    const QVSSmartBattery *battery = inputs.battery;
    if (!battery)
        return;

    // Runs before the inhibit check, so a warning whose condition has ended goes away even while
    // messages are held back.
    withdrawUnusedBatteryWarningIfGone(battery);

    const QDateTime current = now();
    // msecsTo is zero or positive while the current time is at or before the inhibit date, so that
    // date itself is still silent.
    if (m_notificationInhibitDate && current.msecsTo(*m_notificationInhibitDate) >= 0)
        return;

    // Fires once when charging has stopped on the adapter at 100% or more; the flag is cleared
    // only when the level falls or a battery is adopted.
    if (preference(Preferences::kNotifyOnFullCharge) && !m_hasSentFullNotification && !battery->isCharging()
        && battery->isPoweredByACAdapter() && battery->currentCapacityPercentage() >= kFullPercentage) {
        m_hasSentFullNotification = true;
        sendBatteryNotificationWithMessageTemplate(kFullyChargedMessage, 0);
        return;
    }

    // The user-level counterpart fires while charging is still going on, once the user-oriented
    // percentage reaches 100.
    if (preference(Preferences::kNotifyOnFakeFullCharge) && !m_hasSentFakeFullNotification && battery->isCharging()
        && battery->isPoweredByACAdapter() && battery->currentCapacityFakePercentage() >= kFullPercentage) {
        m_hasSentFakeFullNotification = true;
        sendBatteryNotificationWithMessageTemplate(kFakeFullMessage, 0);
        return;
    }

    // A charge level the battery does not report (-1) says nothing: no percentage message, no
    // reminder, and the last known level stays the one to compare with.
    if (inputs.presentedCapacityPercentage < 0.0)
        return;
    const qint8 p = roundedPercentage(inputs.presentedCapacityPercentage);
    const qint8 last = m_lastPresentedPercentage;
    // Only a level that was unknown before (negative) lands here; the new level is stored without
    // a message.
    if (last < 0) {
        // The first level known after an unknown one is where the comparisons start.
        m_lastPresentedPercentage = p;
        return;
    }
    // An unchanged whole percentage ends the tick, so the percentage rules and the reminder are
    // checked only when the level moves.
    if (p == last)
        return;
    m_lastPresentedPercentage = p;
    const bool rising = p > last;
    // A rise allows the reserve message and the reminder again. A fall allows the two full
    // messages again.
    if (rising) {
        m_hasSentReserveNotification = false;
        m_nextACReminderTime.reset();
    } else {
        m_hasSentFullNotification = false;
        m_hasSentFakeFullNotification = false;
    }

    // The reserve query runs only when the preference is on and no reserve message has gone out
    // yet. A missing query counts as false.
    if (preference(Preferences::kNotifyOnReserve) && !m_hasSentReserveNotification
        && inputs.isSystemOnReservePower && inputs.isSystemOnReservePower()) {
        m_hasSentReserveNotification = true;
        sendBatteryNotificationWithMessageTemplate(kReserveMessage, 0);
        return;
    }

    // Without this, 0 would pass the step test (0 % 10 == 0), and a value of 0 would also pick the
    // unformatted template.
    if (p == 0)
        return;

    // For example, a drop from 51 to 50 is on a step and announces 50%. A drop to 49 is not.
    const bool onStep = p % kPercentageStep == 0;
    if (preference(Preferences::kNotifyDischargePercentage) && !rising && onStep) {
        sendBatteryNotificationWithMessageTemplate(kDischargedMessage, p);
        return;
    }

    if (preference(Preferences::kNotifyChargePercentage) && rising && onStep) {
        const bool matchingFullSent = inputs.prefersFakeCapacityPercentage ? m_hasSentFakeFullNotification
                                                                           : m_hasSentFullNotification;
        // At 100 the step message is skipped when the full message matching the presented level
        // has already gone out. Either way the tick ends here, so a rise never reaches the
        // reminder.
        if (!(p == 100 && matchingFullSent))
            sendBatteryNotificationWithMessageTemplate(kChargedMessage, p);
        return;
    }

    // Applies only while falling and below the threshold. For example, a threshold of 0.2 gives
    // 20, so a fall to 19 reminds and a fall to 20 does not.
    if (preference(Preferences::kNotifyDischargeNaggingReminder) && !rising
        && double(p) < reminderThresholdInWholePercent(inputs.reminderACThreshold)) {
        // Sends the first time, or once the stored time has come. The next one may follow only
        // after 300 s and only on a later level change.
        if (!m_nextACReminderTime || current.msecsTo(*m_nextACReminderTime) <= 0) {
            m_nextACReminderTime = current.addMSecs(milliseconds(kReminderIntervalSeconds));
            sendBatteryNotificationWithMessageTemplate(kConnectAdapterMessage, 0);
        }
    }
}

void NotificationRules::sendBatteryNotificationWithMessageTemplate(const QString &messageTemplate, qint8 value)
{
    if (messageTemplate.isEmpty()) {
        qCCritical(platform::lcNotifications, "NotificationRules: message template must not be empty");
        return;
    }
    platform::Bundle &bundle = platform::Bundle::main();
    // A value of 0 delivers the template's localized text as it is. Any other value fills its
    // "%d".
    const QString text = value != 0 ? platform::Format::fromTable(messageTemplate, {platform::FormatArg(int(value))})
                                    : bundle.localizedString(messageTemplate, messageTemplate);
    const QString title = bundle.localizedString(kNotificationTitle, kNotificationTitle);

    if (preference(Preferences::kEnableSpeechNotification)) {
        const QString language = languageCodeOfActiveLocalization();
        const std::optional<QString> voice = QVSSpeechSynthesizerAdditions::bestVoiceToSpeakLanguageWithCode(language);
        // A voice that is missing or empty skips speech and only logs. The user notification is
        // still delivered.
        if (voice && !voice->isEmpty()) {
            // The shared engine speaks each message in full: one asked for while an earlier one is
            // still spoken waits for it and follows it, so a quick run of messages cuts none off.
            if (!platform::Speech::shared().startSpeaking(text, *voice))
                qCWarning(platform::lcNotifications, "NotificationRules: the speech engine refused to speak with voice '%s'.",
                          qUtf8Printable(*voice));
        } else {
            qCInfo(platform::lcNotifications, "WARNING: could not speak because no valid voice for language '%s'.",
                   qUtf8Printable(language));
        }
    }

    // Speech and the user notification are independent. With both preferences off nothing reaches
    // the user, yet the caller's once-only flag is already set.
    if (preference(Preferences::kEnableUserNotifications))
        platform::UserNotifications::shared().deliverNotification(title, text);
}

// ---- Warnings --------------------------------------------------------------------------------------

std::optional<qint64> NotificationRules::presentWarning(WarningWindowController &warning)
{
    // The window is shown before the attention request: a request needs a window on screen.
    if (usesRegularActivationPolicy()) {
        warning.centerAndOrderFront(false);
        // The attention request's number goes back to the caller so the request can be cancelled
        // later.
        return platform::Attention::shared().requestUserAttention(warning.window());
    }
    // Without the regular policy, the window takes the focus and the application is activated. No
    // request number is returned.
    warning.centerAndOrderFront(true);
    platform::Attention::shared().activateApplication(warning.window());
    return std::nullopt;
}

void NotificationRules::withdrawUnusedBatteryWarningIfGone(const QVSSmartBattery *battery)
{
    // -1 means no request is pending. Nothing is withdrawn while the battery is still unused.
    if (m_pendingUnusedAttRequest == -1 || isBatteryUnused(battery))
        return;
    chargeWarningWindow().orderOut();
    platform::Attention::shared().cancelUserAttentionRequest(m_pendingUnusedAttRequest);
    // Reset so the window is hidden and the request cancelled only once.
    m_pendingUnusedAttRequest = -1;
}

void NotificationRules::checkForUnusedBattery(const QVSSmartBattery *battery)
{
    if (!isBatteryUnused(battery)) {
        // Any break in the condition restarts the count, so the warning needs six unbroken hours.
        m_unusedBatteryTimeStamp.reset();
        return;
    }
    const QDateTime current = now();
    if (!m_unusedBatteryTimeStamp) {
        // The first unused sample only starts the count.
        m_unusedBatteryTimeStamp = current;
        return;
    }
    // 21600 s gives 21600000 ms between the first unused sample and the warning.
    if (m_unusedBatteryTimeStamp->msecsTo(current) < milliseconds(kUnusedBatterySeconds))
        return;
    // Switched off, the time stamp stays: the warning follows once it is switched on.
    if (!preference(Preferences::kWarnAboutUnusedBattery))
        return;
    // Cleared before showing, so the next warning needs another full six hours.
    m_unusedBatteryTimeStamp.reset();
    // When the focus is taken, nullopt comes back and the pending request stays as it was.
    if (const std::optional<qint64> request = presentWarning(chargeWarningWindow()))
        m_pendingUnusedAttRequest = *request;
}

void NotificationRules::checkForCalibration(const QVSSmartBattery *battery)
{
    if (!battery)
        return;
    // Not available reads -1 and so ends here; NaN too.
    if (!(battery->totalCapacityErrorPercentage() >= kCalibrationErrorThreshold))
        return;
    const QDateTime current = now();
    // The stamp is set only when the warning is shown, so a switched-off preference does not use
    // up the 24-hour interval.
    if (m_calibrationWarnTimeStamp
        && m_calibrationWarnTimeStamp->msecsTo(current) < milliseconds(kCalibrationIntervalSeconds))
        return;
    if (!preference(Preferences::kWarnOnCalibrationError))
        return;
    m_calibrationWarnTimeStamp = current;
    // The request number is discarded, so this warning is never withdrawn.
    presentWarning(calibrationWarningWindow());
}
