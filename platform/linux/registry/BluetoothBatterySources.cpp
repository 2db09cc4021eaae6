/*
 * Creates the two Bluetooth battery sources of a live registry, each passed the registry as its
 * last argument, and ties the HID one to the registry's events.
 */
#include "platform/linux/registry/BluetoothBatterySources.h"

#include "platform/linux/bluetooth/BluetoothHIDSupplySource.h"
#include "platform/linux/bluetooth/BluezBatterySource.h"
#include "platform/linux/registry/LiveRegistry.h"

#include <QDBusConnection>

namespace platform {

void attachBluetoothBatterySources(LiveRegistry &registry)
{
    auto *hid = new BluetoothHIDSupplySource(registry, registry.reader(), &registry);
    // powerSupplyEvent is emitted only after the registry has applied an event to its own battery
    // entry, so the HID source refreshes after that.
    QObject::connect(&registry, &LiveRegistry::powerSupplyEvent, hid, &BluetoothHIDSupplySource::refresh);
    new BluezBatterySource(registry, QDBusConnection::systemBus(), &registry);
}

} // namespace platform
