/*
 * Implements the base battery's description text, its fallback value getters and the forced change
 * announcement. description reads both values through the virtual getters, so a subclass's live
 * values appear in it. The base getters only log a critical message under the Bluetooth category
 * and answer 0 or false.
 */
#include "device_data/QVSBluetoothDeviceBattery.h"

#include "device_data/Logging.h"

#include "platform/core/Log.h"

#include <cmath>

using platform::lcBluetooth;

QVSBluetoothDeviceBattery::QVSBluetoothDeviceBattery(QObject *parent) : QObject(parent) {}

QVSBluetoothDeviceBattery::~QVSBluetoothDeviceBattery() = default;

QString QVSBluetoothDeviceBattery::description() const
{
    // A null name or serial is shown as "(null)", while an empty one stays empty.
    const auto text = [](const QString &s) { return s.isNull() ? QStringLiteral("(null)") : s; };
    QString low = QStringLiteral("unknown");
    if (canIndicateBatteryLow())
        low = isBatteryLow() ? QStringLiteral("YES") : QStringLiteral("NO");
    // A charge of 0.567 becomes 56.7 and rounds to 57.
    const long long percent = std::llround(currentCapacityPercentage() * 100.0);
    // Built by concatenation: names and serial numbers come from the devices and may hold '%'.
    return u'<' + QString::fromLatin1(metaObject()->className()) + QStringLiteral(">: '") + text(deviceName())
           + QStringLiteral("', serial '") + text(serialNumber()) + QStringLiteral("', ")
           + QString::number(percent) + QStringLiteral(" % battery, low: ") + low + u'\n';
}

double QVSBluetoothDeviceBattery::currentCapacityPercentage() const
{
    // Reached only when a subclass does not override; the answer 0 then reads as an empty battery.
    qCCritical(lcBluetooth).noquote()
        << QStringLiteral("Implementation error: -currentCapacityPercentage must be overridden by subclass.");
    return 0;
}

bool QVSBluetoothDeviceBattery::isBatteryLow() const
{
    qCCritical(lcBluetooth).noquote() << QStringLiteral("Implementation error: -isBatteryLow must be overridden by subclass.");
    return false;
}

void QVSBluetoothDeviceBattery::forceObserverUpdate()
{
    const QString capacity = QStringLiteral("currentCapacityPercentage");
    emit willChangeValueForKey(capacity);
    emit didChangeValueForKey(capacity);
    emit currentCapacityPercentageChanged();
    const QString low = QStringLiteral("isBatteryLow");
    emit willChangeValueForKey(low);
    emit didChangeValueForKey(low);
    emit isBatteryLowChanged();
}
