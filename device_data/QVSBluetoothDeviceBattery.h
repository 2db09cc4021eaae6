#pragma once
// One Bluetooth device's battery: its name, serial number, charge as a fraction (1.0 full) and low
// flag. Subclasses: QVSBluetoothHIDBattery (read live from the registry) and QVSBluetoothLEBattery
// (from the LE monitor). The base answers the two values by logging an implementation error.
//
// Names and serial numbers come from the devices (peers): they are plain text, shown as such and
// never used as a format.
//
// The two notifications of the Bluetooth device monitors, posted on the default notification
// centre with no object, and the keys of their user info, are declared here. Main thread only.

#include <QObject>
#include <QString>

// A device with a battery has come (HID monitor: every Bluetooth HID service with a serial
// number; LE monitor: once the device's level, model and serial number have been read).
inline const QString QVSBluetoothBatteryDeviceWasAddedNotification =
    QStringLiteral("QVSBluetoothBatteryDeviceWasAddedNotification");
// Such a device has gone.
inline const QString QVSBluetoothBatteryDeviceWasRemovedNotification =
    QStringLiteral("QVSBluetoothBatteryDeviceWasRemovedNotification");
// User info: the device's serial number (QString).
inline const QString QVSBluetoothBatteryDeviceSerialNumberKey = QStringLiteral("QVSBluetoothBatteryDeviceSerialNumberKey");
// User info: true when the HID monitor posts, false when the LE monitor posts (bool).
inline const QString QVSBluetoothBatteryDeviceIsHIClass = QStringLiteral("QVSBluetoothBatteryDeviceIsHIClass");

class QVSBluetoothDeviceBattery : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString deviceName READ deviceName WRITE setDeviceName)
    Q_PROPERTY(QString serialNumber READ serialNumber WRITE setSerialNumber)
    Q_PROPERTY(bool canIndicateBatteryLow READ canIndicateBatteryLow WRITE setCanIndicateBatteryLow)
    Q_PROPERTY(double currentCapacityPercentage READ currentCapacityPercentage NOTIFY currentCapacityPercentageChanged)
    Q_PROPERTY(bool isBatteryLow READ isBatteryLow NOTIFY isBatteryLowChanged)

public:
    ~QVSBluetoothDeviceBattery() override;
    QVSBluetoothDeviceBattery(const QVSBluetoothDeviceBattery &) = delete;
    QVSBluetoothDeviceBattery &operator=(const QVSBluetoothDeviceBattery &) = delete;

    // "<Class>: 'name', serial 'serial', 57 % battery, low: NO\n": the charge as a whole percentage
    // (rounded), the low text "YES"/"NO" when the device can indicate it, else "unknown".
    QString description() const;
    // The charge as a fraction, 1.0 for full. Subclasses answer; the base logs an error and answers 0.
    virtual double currentCapacityPercentage() const;
    // Subclasses answer; the base logs an error and answers false.
    virtual bool isBatteryLow() const;
    // Announces a change of currentCapacityPercentage, then of isBatteryLow (each will- then
    // did-change), so that bound views read the live values again.
    void forceObserverUpdate();

    QString deviceName() const { return m_deviceName; }
    void setDeviceName(const QString &name) { m_deviceName = name; }
    QString serialNumber() const { return m_serialNumber; }
    void setSerialNumber(const QString &serial) { m_serialNumber = serial; }
    bool canIndicateBatteryLow() const { return m_canIndicateBatteryLow; }
    void setCanIndicateBatteryLow(bool can) { m_canIndicateBatteryLow = can; }

signals:
    void willChangeValueForKey(const QString &key);
    void didChangeValueForKey(const QString &key);
    void currentCapacityPercentageChanged();
    void isBatteryLowChanged();

protected:
    explicit QVSBluetoothDeviceBattery(QObject *parent = nullptr);

private:
    QString m_deviceName;
    QString m_serialNumber;
    bool m_canIndicateBatteryLow = false;
};
