#pragma once
// Bluetooth device batteries that BlueZ reports, as "IOBluetoothHIDDriver" entries of a registry.
//
// Every org.bluez.Device1 that is Connected, has an "Address" and has an org.bluez.Battery1 with a
// "Percentage" becomes one entry below the registry's IOService root, with the properties
//   "Product"         the device's "Alias" (its "Address" when it has none)
//   "SerialNumber"    the device's "Address" in upper case ("AA:BB:CC:DD:EE:FF")
//   "BatteryPercent"  Battery1's "Percentage"
// (BlueZ gives Battery1 to HID devices and to headsets and LE devices whose Battery Service its
// battery plugin has claimed.) An entry appears once all of that is known (Battery1 may come after
// Device1), changes its properties when BlueZ reports changes (propertiesChanged) and leaves when
// the device disconnects, loses its battery or goes (entryRemoved). Each address has at most one
// entry, from the first object path in order that qualifies.
//
// Without a system bus, or without BlueZ, there are no entries (see BluezObjects).

#include "platform/TreeRegistry.h"
#include "platform/linux/bluetooth/KeyedRegistryEntries.h"

#include <QDBusConnection>
#include <QObject>

namespace platform {

class BluezObjects;

class BluezBatterySource : public QObject
{
    Q_OBJECT
public:
    // Adds entries to registry (which must outlive this source) from BlueZ on connection.
    BluezBatterySource(TreeRegistry &registry, QDBusConnection connection, QObject *parent = nullptr);
    ~BluezBatterySource() override;
    BluezBatterySource(const BluezBatterySource &) = delete;
    BluezBatterySource &operator=(const BluezBatterySource &) = delete;

    // The entry of an address (upper case), or 0. No reference for the caller.
    RegistryHandle entryForAddress(const QString &address) const { return m_entries.entry(address); }
    // True once BlueZ's first list has been applied (or could not be had).
    bool isReady() const;

private:
    void sync();

    BluezObjects *m_objects = nullptr;
    KeyedRegistryEntries m_entries;   // by address
};

} // namespace platform
