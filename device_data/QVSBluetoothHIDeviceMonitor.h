#pragma once
// Watches the registry for the services of Bluetooth HID devices and announces each device that
// comes and goes with QVSBluetoothBatteryDeviceWasAddedNotification / ...WasRemovedNotification
// (user info: its serial number, QVSBluetoothBatteryDeviceIsHIClass true) on the default centre.
//
// Followed services: "IOBluetoothHIDDriver" and "AppleDeviceManagementHIDEventService" entries
// whose "SerialNumber" is non-empty text (a service without one, or with another kind, is neither
// announced nor followed). A device is its serial number: when several followed services carry
// the same one (both classes for one device), it is announced when the first comes and removed
// when the last goes. Whether the device reports a battery does not matter here; the battery
// window asks QVSBluetoothHIDBattery::allBatteries.
//
// Devices present at creation are announced during creation, before the constructor returns;
// later ones as the registry reports them (entryAdded, entryRemoved). Main thread only.

#include "platform/Registry.h"

#include <QHash>
#include <QObject>
#include <QPointer>

class QVSBluetoothHIDeviceMonitor : public QObject
{
    Q_OBJECT
public:
    // The shared monitor, created (and its watch started) on first use, never destroyed.
    static QVSBluetoothHIDeviceMonitor &bluetoothHIDeviceMonitor();

    // A monitor of platform::Registry::shared(), which must stay in place while it lives.
    explicit QVSBluetoothHIDeviceMonitor(QObject *parent = nullptr);
    ~QVSBluetoothHIDeviceMonitor() override;
    QVSBluetoothHIDeviceMonitor(const QVSBluetoothHIDeviceMonitor &) = delete;
    QVSBluetoothHIDeviceMonitor &operator=(const QVSBluetoothHIDeviceMonitor &) = delete;

    // The serial numbers of the devices announced and not yet removed, sorted.
    QStringList followedSerialNumbers() const;

private:
    // What the monitor keeps for one followed service until it terminates.
    struct HIDeviceNotificationContext {
        QString serialNumber;
    };

    void hidDeviceMatched(platform::RegistryHandle service);
    void hidDeviceTerminated(platform::RegistryHandle service);
    void post(const QString &name, const QString &serialNumber);

    QPointer<platform::Registry> m_registry;
    QHash<platform::RegistryHandle, HIDeviceNotificationContext> m_contexts;
    QHash<QString, int> m_servicesBySerial;   // serial number -> followed services carrying it
};
