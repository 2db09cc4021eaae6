/*
 * Hangs two Bluetooth battery sources off the live registry as QObject children: the HID source
 * refreshes on each powerSupplyEvent the registry emits, and the BlueZ source follows the system
 * bus.
 */
#include "platform/linux/BluetoothBatterySources.h"

#include "platform/linux/BluetoothHIDSupplySource.h"
#include "platform/linux/BluezBatterySource.h"
#include "platform/linux/LiveRegistry.h"

#include <QDBusConnection>

namespace platform {

void attachBluetoothBatterySources(LiveRegistry &registry)
{
    auto *hid = new BluetoothHIDSupplySource(registry, registry.reader(), &registry);
    QObject::connect(&registry, &LiveRegistry::powerSupplyEvent, hid, &BluetoothHIDSupplySource::refresh);
    new BluezBatterySource(registry, QDBusConnection::systemBus(), &registry);
}

} // namespace platform
