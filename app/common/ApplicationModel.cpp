/*
 * Answers the model's values from the held battery and the shared defaults. Each reader asks again
 * on every call, so nothing is cached here. setBattery() only swaps the pointer.
 * announceBatteryValues() then emits valueChanged for the four keys, so that bindings read the
 * values again.
 */
#include "app/common/ApplicationModel.h"

#include "app/preferences/Preferences.h"

#include "device_data/QVSSmartBattery.h"
#include "platform/Defaults.h"

ApplicationModel::ApplicationModel(QObject *parent) : QObject(parent) {}

ApplicationModel::~ApplicationModel() = default;

void ApplicationModel::setBattery(std::shared_ptr<QVSSmartBattery> battery)
{
    m_battery = std::move(battery);
}

bool ApplicationModel::prefersFakeCapacityPercentage()
{
    return platform::Defaults::shared().boolValue(Preferences::kPreferFakeCapacityPercentage);
}

double ApplicationModel::presentedCapacityPercentage() const
{
    const QVSSmartBattery *battery = batteryUnit();
    if (!battery)
        return 0.0;
    // The preference is read on every call, so a changed setting shows at the next read without a
    // new battery.
    return prefersFakeCapacityPercentage() ? battery->currentCapacityFakePercentage()
                                           : battery->currentCapacityPercentage();
}

bool ApplicationModel::isSystemOnReservePower()
{
    return QVSSmartBattery::isSystemOnReservePower();
}

bool ApplicationModel::isACAdapterConnected() const
{
    if (const QVSSmartBattery *battery = batteryUnit())
        return battery->isACAdapterConnected();
    // With no battery held, the adapter counts as connected whenever the power sources give any
    // description of one.
    return QVSSmartBattery::descriptionOfACAdapter().has_value();
}

void ApplicationModel::didChangeValueForKey(const QString &key)
{
    emit valueChanged(key);
}

void ApplicationModel::announceBatteryValues()
{
    didChangeValueForKey(kBatteryUnitKey);
    didChangeValueForKey(kPresentedCapacityPercentageKey);
    didChangeValueForKey(kIsSystemOnReservePowerKey);
    didChangeValueForKey(kIsACAdapterConnectedKey);
}
