#include "app/preferences/Preferences.h"

#include "platform/Defaults.h"

#include <QStringList>

namespace Preferences {

QVariantMap registeredDefaults()
{
    return {
        {kTemperatureUnit, qint64(0)},
        {kAllowNegativeCurrents, true},
        {kDockDisplayMode, qint64(0)},
        {kAutoOpenOverview, true},
        {kAutoSyncHistoryAxes, false},
        {kUseStandardHistoryWindows, false},
        {kShowCapacityHistoryAsPercentage, false},
        {kWarnAboutUnusedBattery, true},
        {kWarnOnCalibrationError, true},
        {kNotifyOnReserve, false},
        {kNotifyOnFullCharge, false},
        {kNotifyOnFakeFullCharge, false},
        {kNotifyDischargePercentage, false},
        {kNotifyChargePercentage, false},
        {kNotifyDischargeNaggingReminder, false},
        {kNotifyDischargeThreshold, 0.12},
        {kEnableUserNotifications, false},
        {kEnableSpeechNotification, true},
        {kVisibleHistoryWindows, QStringList()},
        {kPreferFakeCapacityPercentage, false},
        {kMenuBarDisplay, false},
        {kMenuBarShowsPercentage, false},
        {kMenuBarOmitsIcon, false},
        {kRemoveDockIconForMenuBarIcon, false},
    };
}

QVariantMap initialValues()
{
    QVariantMap values = registeredDefaults();
    values.remove(kVisibleHistoryWindows);
    values.remove(kPreferFakeCapacityPercentage);
    return values;
}

void setupUserDefaults()
{
    platform::Defaults::shared().registerDefaults(registeredDefaults());
}

} // namespace Preferences
