#pragma once
// A Bluetooth LE central: finds the LE peripherals the system has already connected, connects to
// them itself, discovers their services and characteristics, reads characteristic values and
// subscribes to value notifications. Covers exactly what the LE battery monitor needs.
//
// Peripherals are named by their Bluetooth address in upper case with colons ("C0:FF:EE:00:00:01").
// Every request answers later through a signal, on the main thread, never from within the request:
//   connectPeripheral          -> peripheralConnected (or nothing while the peripheral is away)
//   discoverServices           -> servicesDiscovered, then services() lists the discovered ones
//   discoverCharacteristics    -> characteristicsDiscovered, then characteristics() lists them
//   readValue                  -> valueUpdated
//   setNotifyValue(true)       -> valueUpdated each time the peripheral sends a new value
// A peripheral whose link drops (or that this central was connected to when the adapter goes
// off) gives peripheralDisconnected; everything discovered on it is then forgotten.
// Errors are values: BluetoothError with code 0 means "no error".
//
// Backends: LiveBluetoothCentral (BlueZ over D-Bus and QtBluetooth) and DumpBluetoothCentral
// (scripted: serves a registry dump's "Bluetooth" dictionary, and tests script it).

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>

namespace platform {

struct BluetoothError
{
    int code = 0;            // 0: no error
    QString description;     // a localized description for logs
    bool isError() const { return code != 0; }
};

struct BluetoothCharacteristic
{
    // Bits of properties, as the GATT characteristic declaration carries them.
    static constexpr int kPropertyRead = 0x02;
    static constexpr int kPropertyNotify = 0x10;
    static constexpr int kPropertyIndicate = 0x20;

    QUuid service;
    QUuid uuid;
    int properties = 0;
};

class BluetoothCentral : public QObject
{
    Q_OBJECT
public:
    // The central's state. PoweredOn (5) is the only usable one; every lower number is not.
    enum class State { Unknown = 0, Resetting = 1, Unsupported = 2, Unauthorized = 3, PoweredOff = 4, PoweredOn = 5 };

    ~BluetoothCentral() override = default;

    // The process-wide central: Environment::current().bluetoothCentral().
    static BluetoothCentral &shared();
    // Replaces it there; nullptr restores the backend.
    static void setShared(std::unique_ptr<BluetoothCentral> central);

    // The 16-bit GATT identifiers this system uses, in their full form on the Bluetooth base UUID.
    static QUuid uuid16(quint16 value);
    // "2A19" for a 16-bit identifier, else the full form.
    static QString uuidString(const QUuid &uuid);

    virtual State state() const = 0;

    // The peripherals the system has connected that offer every one of services (the system's
    // knowledge, not this central's connections), in a stable order. Empty when not powered on.
    virtual QStringList connectedPeripheralsWithServices(const QList<QUuid> &services) = 0;

    // Asks to connect to a peripheral (no options). Answers with peripheralConnected.
    virtual void connectPeripheral(const QString &peripheral) = 0;

    // Discovers the given services of a connected peripheral. Answers with servicesDiscovered.
    virtual void discoverServices(const QString &peripheral, const QList<QUuid> &services) = 0;
    // The services discovered so far (only those asked for), empty when none.
    virtual QList<QUuid> services(const QString &peripheral) const = 0;

    // Discovers every characteristic of a discovered service. Answers with characteristicsDiscovered.
    virtual void discoverCharacteristics(const QString &peripheral, const QUuid &service) = 0;
    // The characteristics of a service discovered so far, empty when none.
    virtual QList<BluetoothCharacteristic> characteristics(const QString &peripheral,
                                                           const QUuid &service) const = 0;

    // Reads a characteristic's value. Answers with valueUpdated.
    virtual void readValue(const QString &peripheral, const BluetoothCharacteristic &characteristic) = 0;
    // Subscribes to (or ends) the value notifications of a characteristic.
    virtual void setNotifyValue(const QString &peripheral, bool enabled,
                                const BluetoothCharacteristic &characteristic) = 0;

signals:
    void stateChanged();
    void peripheralConnected(const QString &peripheral);
    void peripheralDisconnected(const QString &peripheral, const platform::BluetoothError &error);
    void servicesDiscovered(const QString &peripheral, const platform::BluetoothError &error);
    void characteristicsDiscovered(const QString &peripheral, const QUuid &service,
                                   const platform::BluetoothError &error);
    // A read answer or a notified value. value is empty when the peripheral sent none.
    void valueUpdated(const QString &peripheral, const platform::BluetoothCharacteristic &characteristic,
                      const QByteArray &value, const platform::BluetoothError &error);
};

} // namespace platform
