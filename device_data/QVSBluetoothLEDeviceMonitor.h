#pragma once
// Finds the Bluetooth LE devices the system has connected that offer the Battery Service (180F),
// connects to them as a central of its own, reads Battery Level (2A19), Model Number (2A24) and
// Serial Number (2A25), keeps one QVSBluetoothLEBattery per device and follows its level through
// value notifications. Announces each battery with QVSBluetoothBatteryDeviceWasAddedNotification
// once all three values have been read, and its loss with ...WasRemovedNotification (user info:
// its serial number, QVSBluetoothBatteryDeviceIsHIClass false).
//
// A battery is created only from a level of exactly one byte; its serial number is the Serial
// Number value when that is non-empty ASCII text, else the peripheral's address. Switching
// Bluetooth off removes (and announces the removal of) every battery. The check for newly
// connected peripherals runs every 10 s while the adapter is on and connects every one that is not
// a candidate yet.
//
// Everything runs on the main thread (the central's signals and the timer).

#include "device_data/QVSBluetoothLEBattery.h"
#include "platform/BluetoothCentral.h"

#include <QHash>
#include <QObject>
#include <QTimer>

class QVSBluetoothLEDeviceMonitor : public QObject
{
    Q_OBJECT
public:
    // Characteristic UUID text ("2A19", see BluetoothCentral::uuidString) -> last value read.
    using DataSet = QHash<QString, QByteArray>;

    static constexpr int kConnectionCheckIntervalMs = 10000;
    // The level answered for a peripheral without one.
    static constexpr quint8 kNoBatteryValue = 255;

    // The shared monitor of platform::BluetoothCentral::shared(), created on first use (which
    // starts everything), never destroyed.
    static QVSBluetoothLEDeviceMonitor &bluetoothLEDeviceMonitor();

    // A monitor of central (which must outlive it); its 10-s timer runs while the central is on.
    explicit QVSBluetoothLEDeviceMonitor(platform::BluetoothCentral &central, QObject *parent = nullptr);
    ~QVSBluetoothLEDeviceMonitor() override;
    QVSBluetoothLEDeviceMonitor(const QVSBluetoothLEDeviceMonitor &) = delete;
    QVSBluetoothLEDeviceMonitor &operator=(const QVSBluetoothLEDeviceMonitor &) = delete;

    // One battery per known device, in order of creation.
    QList<QVSBluetoothLEBattery::Pointer> monitoredBatteries() const { return m_monitoredBatteries; }
    // The peripherals this monitor has asked to connect.
    QStringList candidatePeripherals() const { return m_candidatePeripherals; }
    const QTimer &connectionCheckTimer() const { return m_connectionCheckTimer; }

    // The last Battery Level byte of peripheral; 255 when there is none.
    quint8 batteryValueForPeripheral(const QString &peripheral) const;
    // Applies what has been read from peripheral so far: stores a one-byte level, creates and
    // announces the battery once level, model and serial number are there, names it.
    void updateOrCreateBatteryForPeripheral(const QString &peripheral, const DataSet *dataSet);
    // The periodic check: when powered on, connects every system-connected peripheral with the
    // Battery Service that is not a candidate yet.
    void checkForAddedSysConnectedPeripherals();

private:
    void centralManagerDidUpdateState();
    void didConnectPeripheral(const QString &peripheral);
    void didDisconnectPeripheral(const QString &peripheral, const platform::BluetoothError &error);
    void didDiscoverServices(const QString &peripheral, const platform::BluetoothError &error);
    void didDiscoverCharacteristicsForService(const QString &peripheral, const QUuid &service,
                                              const platform::BluetoothError &error);
    void didUpdateValueForCharacteristic(const QString &peripheral,
                                         const platform::BluetoothCharacteristic &characteristic,
                                         const QByteArray &value, const platform::BluetoothError &error);

    QVSBluetoothLEBattery::Pointer batteryForPeripheral(const QString &peripheral) const;
    void post(const QString &name, const QString &serialNumber);

    platform::BluetoothCentral &m_bleManager;
    QList<QVSBluetoothLEBattery::Pointer> m_monitoredBatteries;
    QTimer m_connectionCheckTimer;
    QStringList m_candidatePeripherals;
    QHash<QString, DataSet> m_dataByChrUUIDByPeripheral;
    QHash<QString, quint8> m_batteryValuesByPeripheral;
};
