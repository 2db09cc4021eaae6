/*
 * A thin view onto QVSBluetoothLEDeviceMonitor's level table, keyed by the peripheral address.
 */
#include "device_data/QVSBluetoothLEBattery.h"

#include "device_data/QVSBluetoothLEDeviceMonitor.h"

#include <algorithm>

QVSBluetoothLEBattery::Pointer QVSBluetoothLEBattery::withDataSource(QVSBluetoothLEDeviceMonitor *dataSource,
                                                                     const QString &peripheral)
{
    // Either argument missing gives nullptr, so a battery made here starts with a monitor and an
    // address.
    if (!dataSource || peripheral.isEmpty())
        return nullptr;
    return std::make_shared<QVSBluetoothLEBattery>(dataSource, peripheral);
}

QVSBluetoothLEBattery::QVSBluetoothLEBattery(QVSBluetoothLEDeviceMonitor *dataSource, const QString &peripheral)
    : m_dataSource(dataSource), m_bluetoothDevice(peripheral)
{
}

// Example: a stored level of 75 gives 0.75; a peripheral without a level answers 255, which the
// cap turns into 1.0.
double QVSBluetoothLEBattery::currentCapacityPercentage() const
{
    if (!m_dataSource)
        return 0.0;
    // A level above 100 (a faulty peripheral) reads as full.
    return double(std::min<int>(m_dataSource->batteryValueForPeripheral(m_bluetoothDevice), 100)) / 100.0;
}

bool QVSBluetoothLEBattery::isBatteryLow() const
{
    return false;
}
