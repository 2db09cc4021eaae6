#pragma once
// The battery of a Bluetooth HID device, read live from its registry service: an
// "IOBluetoothHIDDriver" or "AppleDeviceManagementHIDEventService" entry with the properties
// "Product" (name), "SerialNumber" (text; anything else counts as missing), "BatteryPercent"
// (integer percent) and, where the device reports it, "BatteryLow" (boolean).
//
// Name and serial number are fixed at creation; charge and low flag are read from the entry on
// every call. A battery keeps its entry alive; once the entry has left the registry it reads 0.0
// and not low. Main thread only.

#include "device_data/QVSBluetoothDeviceBattery.h"
#include "device_data/QVSIORegistryEntry.h"

#include <QList>

#include <memory>

class QVSBluetoothHIDBattery : public QVSBluetoothDeviceBattery
{
    Q_OBJECT
public:
    using Pointer = std::shared_ptr<QVSBluetoothHIDBattery>;

    // A battery for every device present now, one per serial number (an "IOBluetoothHIDDriver"
    // service wins over an "AppleDeviceManagementHIDEventService" one); may be empty.
    static QList<Pointer> allBatteries();

    // The battery of entry, or nullptr when the entry lacks "Product", a text "SerialNumber" or
    // "BatteryPercent".
    static Pointer withIORegistryEntry(QVSIORegistryEntry::Pointer entry);

    // "BatteryPercent" limited to 0..100, divided by 100 (0.0 when missing or not a number).
    double currentCapacityPercentage() const override;
    // "BatteryLow" (false when missing or not a boolean); false when the device cannot indicate it.
    bool isBatteryLow() const override;

    const QVSIORegistryEntry::Pointer &deviceEntry() const { return m_deviceEntry; }

    explicit QVSBluetoothHIDBattery(QVSIORegistryEntry::Pointer entry);

private:
    QVSIORegistryEntry::Pointer m_deviceEntry;
};
