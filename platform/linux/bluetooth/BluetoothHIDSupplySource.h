#pragma once
// Bluetooth HID device batteries that the kernel reports, as "AppleDeviceManagementHIDEventService"
// entries of a registry.
//
// Every class/power_supply/<name> of type Battery and scope Device whose parent device
// (<name>/device/uevent) is a HID device on the Bluetooth bus (HID_ID bus 0005) with a Bluetooth
// address as its unique id (HID_UNIQ) becomes one entry below the registry's IOService root:
//   "Product"         model_name (absent when the kernel gives none)
//   "SerialNumber"    the unique id in upper case ("AA:BB:CC:DD:EE:FF")
//   "BatteryPercent"  capacity
//   "BatteryLow"      only where capacity_level exists: true for "Low" and "Critical"
// The kernel creates capacity only after the device's first battery report, so the entry appears
// then. Each address has one entry (from the first supply by name with a capacity). refresh()
// brings the entries in line with sysfs: entryAdded, propertiesChanged, entryRemoved.

#include "platform/TreeRegistry.h"
#include "platform/linux/bluetooth/KeyedRegistryEntries.h"
#include "platform/linux/sysfs/SysfsReader.h"

#include <QObject>

#include <optional>

namespace platform {

class BluetoothHIDSupplySource : public QObject
{
    Q_OBJECT
public:
    static constexpr quint32 kBusBluetooth = 0x05;

    // The facts of a HID device's uevent that matter here.
    struct HIDDevice {
        quint32 bus = 0;
        QString uniqueId;
    };
    // HID_ID ("0005:0000046D:0000B01A", the bus first, hex) and HID_UNIQ of a HID uevent text;
    // nullopt when HID_ID is missing or malformed.
    static std::optional<HIDDevice> parseHIDUevent(const QByteArray &text);

    // Reads sysfs now and adds the entries to registry (which must outlive this source).
    BluetoothHIDSupplySource(TreeRegistry &registry, SysfsReader reader, QObject *parent = nullptr);
    ~BluetoothHIDSupplySource() override;
    BluetoothHIDSupplySource(const BluetoothHIDSupplySource &) = delete;
    BluetoothHIDSupplySource &operator=(const BluetoothHIDSupplySource &) = delete;

    // Reads sysfs again and brings the entries in line.
    void refresh();

    // The entry of an address (upper case), or 0. No reference for the caller.
    RegistryHandle entryForAddress(const QString &address) const { return m_entries.entry(address); }

private:
    SysfsReader m_reader;
    KeyedRegistryEntries m_entries;   // by address
};

} // namespace platform
