#pragma once
// The application's preference keys, their registered defaults and the initial values that the
// preferences window's revert command restores.
//
// Registered defaults live in memory for the run and are registered anew on every start; only values
// that the user or the application sets are stored. Three more keys are read without a registered
// default (absent reads as false): "AddDockPercentage", "QVSDiagShowStatusItemLimits", "SCSLEnable".

#include <QString>
#include <QVariantMap>

namespace platform {
class Defaults;
}

namespace Preferences {

inline const QString kTemperatureUnit = QStringLiteral("TemperatureUnit");
inline const QString kAllowNegativeCurrents = QStringLiteral("AllowNegativeCurrents");
inline const QString kDockDisplayMode = QStringLiteral("DockDisplayMode");
inline const QString kAutoOpenOverview = QStringLiteral("AutoOpenOverview");
inline const QString kAutoSyncHistoryAxes = QStringLiteral("AutoSyncHistoryAxes");
inline const QString kUseStandardHistoryWindows = QStringLiteral("UseStandardHistoryWindows");
inline const QString kShowCapacityHistoryAsPercentage = QStringLiteral("ShowCapacityHistoryAsPercentage");
inline const QString kWarnAboutUnusedBattery = QStringLiteral("WarnAboutUnusedBattery");
inline const QString kWarnOnCalibrationError = QStringLiteral("WarnOnCalibrationError");
inline const QString kNotifyOnReserve = QStringLiteral("NotifyOnReserve");
inline const QString kNotifyOnFullCharge = QStringLiteral("NotifyOnFullCharge");
inline const QString kNotifyOnFakeFullCharge = QStringLiteral("NotifyOnFakeFullCharge");
inline const QString kNotifyDischargePercentage = QStringLiteral("NotifyDischargePercentage");
inline const QString kNotifyChargePercentage = QStringLiteral("NotifyChargePercentage");
inline const QString kNotifyDischargeNaggingReminder = QStringLiteral("NotifyDischargeNaggingReminder");
inline const QString kNotifyDischargeThreshold = QStringLiteral("NotifyDischargeThreshold");
inline const QString kEnableUserNotifications = QStringLiteral("EnableUserNotifications");
inline const QString kEnableSpeechNotification = QStringLiteral("EnableSpeechNotification");
inline const QString kVisibleHistoryWindows = QStringLiteral("VisibleHistoryWindows");
inline const QString kPreferFakeCapacityPercentage = QStringLiteral("PreferFakeCapacityPercentage");
inline const QString kMenuBarDisplay = QStringLiteral("MenuBarDisplay");
inline const QString kMenuBarShowsPercentage = QStringLiteral("MenuBarShowsPercentage");
inline const QString kMenuBarOmitsIcon = QStringLiteral("MenuBarOmitsIcon");
inline const QString kRemoveDockIconForMenuBarIcon = QStringLiteral("RemoveDockIconForMenuBarIcon");

// Read without a registered default.
inline const QString kAddDockPercentage = QStringLiteral("AddDockPercentage");
inline const QString kDiagShowStatusItemLimits = QStringLiteral("QVSDiagShowStatusItemLimits");
inline const QString kSCSLEnable = QStringLiteral("SCSLEnable");

// The six notification rules, in the order the rules run.
inline const QStringList kNotificationRuleKeys = {
    kNotifyOnReserve, kNotifyOnFullCharge, kNotifyOnFakeFullCharge,
    kNotifyDischargePercentage, kNotifyChargePercentage, kNotifyDischargeNaggingReminder};

// The 24 registered keys with their defaults.
QVariantMap registeredDefaults();
// The registered defaults without "VisibleHistoryWindows" and "PreferFakeCapacityPercentage": the
// initial values of the preferences (what a revert-to-initial-values command would restore).
QVariantMap initialValues();

// Registers the defaults with platform::Defaults::shared().
void setupUserDefaults();

// Removes every stored value that is of the wrong kind or outside its range, so that its default
// holds, with one log line each: "TemperatureUnit" and "DockDisplayMode" 0, 1 or 2,
// "NotifyDischargeThreshold" a number from 0 to 0.66, the switches true or false (or a number).
// Answers how many were removed. Run at start, before anything reads them.
int validateStoredValues(platform::Defaults &defaults);

} // namespace Preferences
