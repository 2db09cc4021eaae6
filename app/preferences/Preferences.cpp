/*
 * Defines the application's registered defaults and everything derived from them.
 * registeredDefaults is the single source: initialValues copies it minus two keys,
 * setupUserDefaults registers it with platform::Defaults, and validateStoredValues uses its bool
 * entries to find the switches. validateStoredValues removes bad stored values, so the registered
 * default shows through after removal.
 */
#include "app/preferences/Preferences.h"

#include "app/common/Logging.h"
#include "platform/Defaults.h"

#include <cmath>
#include <limits>

#include <QStringList>

namespace Preferences {

QVariantMap registeredDefaults()
{
    // Numbers are qint64 or double, so only the true switches have type Bool, which is how
    // validateStoredValues picks them out. The threshold 0.12 lies inside the 0 to 0.66 range
    // checked there.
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
    // A revert leaves the open history windows and the level preference as they are.
    values.remove(kVisibleHistoryWindows);
    values.remove(kPreferFakeCapacityPercentage);
    return values;
}

void setupUserDefaults()
{
    platform::Defaults::shared().registerDefaults(registeredDefaults());
}

int validateStoredValues(platform::Defaults &defaults)
{
    using platform::Defaults;
    // key refers to the namespace's inline constants, which live for the whole program.
    struct Range { const QString &key; double low; double high; bool whole; };
    const Range numbers[] = {
        {kTemperatureUnit, 0, 2, true},
        {kDockDisplayMode, 0, 2, true},
        {kNotifyDischargeThreshold, 0, 0.66, false},
    };
    int removed = 0;
    const auto drop = [&](const QString &key, const QString &why) {
        qCWarning(lcApp, "Preferences: the stored value \"%s\" of %s %s; its default is used.",
                  qUtf8Printable(Defaults::stringFrom(defaults.value(key), QStringLiteral("?"))), qUtf8Printable(key),
                  qUtf8Printable(why));
        defaults.remove(key);
        ++removed;
    };
    for (const Range &range : numbers) {
        if (!defaults.contains(range.key))
            continue;
        // An unreadable value becomes NaN and fails the isfinite test. For example, 1.5 for
        // "DockDisplayMode" fails the whole-number test, and 0.7 for the threshold is above 0.66.
        const double v = Defaults::doubleFrom(defaults.value(range.key), std::numeric_limits<double>::quiet_NaN());
        if (!std::isfinite(v) || v < range.low || v > range.high || (range.whole && v != std::floor(v)))
            drop(range.key, QStringLiteral("is not %1 from %2 to %3")
                                .arg(range.whole ? QStringLiteral("a whole number") : QStringLiteral("a number"))
                                .arg(range.low).arg(range.high));
    }
    const QVariantMap registered = registeredDefaults();
    for (auto it = registered.cbegin(); it != registered.cend(); ++it) {
        // Keys whose registered default is not Bool are skipped, and so is any key that has no
        // stored value.
        if (it.value().typeId() != QMetaType::Bool || !defaults.contains(it.key()))
            continue;
        const QVariant v = defaults.value(it.key());
        // A value that reads as a bool gives the same answer with either fallback; one that needs
        // the fallback gives false and then true, so it is dropped.
        if (Defaults::boolFrom(v, false) != Defaults::boolFrom(v, true))
            drop(it.key(), QStringLiteral("is not true or false"));
    }
    // The count covers both loops.
    return removed;
}

} // namespace Preferences
