#pragma once
// The battery of a Bluetooth LE device, kept by QVSBluetoothLEDeviceMonitor. It stores no level:
// the charge is asked of the monitor each time. It cannot indicate a low battery.
// Both references (the monitor, the peripheral's address) are weak: once the monitor is gone the
// battery reads 0.0. Main thread only.

#include "device_data/QVSBluetoothDeviceBattery.h"

#include <QPointer>

#include <memory>

class QVSBluetoothLEDeviceMonitor;

class QVSBluetoothLEBattery : public QVSBluetoothDeviceBattery
{
    Q_OBJECT
public:
    using Pointer = std::shared_ptr<QVSBluetoothLEBattery>;

    // The battery of peripheral, or nullptr when either is missing.
    static Pointer withDataSource(QVSBluetoothLEDeviceMonitor *dataSource, const QString &peripheral);

    // The monitor's level of the peripheral, limited to 100, divided by 100 (0.0 without a monitor).
    double currentCapacityPercentage() const override;
    // Always false.
    bool isBatteryLow() const override;

    QVSBluetoothLEDeviceMonitor *dataSource() const { return m_dataSource.data(); }
    const QString &bluetoothDevice() const { return m_bluetoothDevice; }

    QVSBluetoothLEBattery(QVSBluetoothLEDeviceMonitor *dataSource, const QString &peripheral);

private:
    QPointer<QVSBluetoothLEDeviceMonitor> m_dataSource;
    QString m_bluetoothDevice;
};
