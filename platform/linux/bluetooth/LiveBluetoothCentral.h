#pragma once
// The live Bluetooth LE central: BlueZ's device list over D-Bus for the peripherals the system has
// connected (QtBluetooth 6.4 cannot ask by service), QBluetoothLocalDevice for the adapter's state,
// and one QLowEnergyController (with its QLowEnergyService objects) per peripheral this central
// connects to. See BluetoothCentral for the contract.
//
// State: Unsupported without an adapter, PoweredOff while the adapter's host mode is off, else
// PoweredOn. stateChanged is emitted once BlueZ's device list is known (or cannot be had), and on
// every change of the adapter's host mode.

#include "platform/BluetoothCentral.h"

#include <QDBusConnection>
#include <QHash>
#include <QPointer>

#include <memory>

class QBluetoothLocalDevice;
class QLowEnergyController;
class QLowEnergyService;

namespace platform {

class BluezObjects;

class LiveBluetoothCentral : public BluetoothCentral
{
    Q_OBJECT
public:
    explicit LiveBluetoothCentral(QDBusConnection connection);
    ~LiveBluetoothCentral() override;

    State state() const override;
    QStringList connectedPeripheralsWithServices(const QList<QUuid> &services) override;
    void connectPeripheral(const QString &peripheral) override;
    void discoverServices(const QString &peripheral, const QList<QUuid> &services) override;
    QList<QUuid> services(const QString &peripheral) const override;
    void discoverCharacteristics(const QString &peripheral, const QUuid &service) override;
    QList<BluetoothCharacteristic> characteristics(const QString &peripheral,
                                                   const QUuid &service) const override;
    void readValue(const QString &peripheral, const BluetoothCharacteristic &characteristic) override;
    void setNotifyValue(const QString &peripheral, bool enabled,
                        const BluetoothCharacteristic &characteristic) override;

private:
    struct Link {
        QPointer<QLowEnergyController> controller;
        QList<QUuid> wantedServices;
        QList<QPointer<QLowEnergyService>> services;
        bool discoveringServices = false;
    };

    void watchAdapter();
    QLowEnergyService *service(const QString &peripheral, const QUuid &uuid) const;
    void finishServiceDiscovery(const QString &peripheral);
    void watchService(const QString &peripheral, QLowEnergyService *service);
    void linkLost(const QString &peripheral, const BluetoothError &error);

    BluezObjects *m_objects = nullptr;
    std::unique_ptr<QBluetoothLocalDevice> m_local;
    QHash<QString, Link> m_links;
    bool m_haveAdapter = false;
    bool m_announcedState = false;
};

// A new live central (BlueZ and QtBluetooth on the system bus). Never nullptr.
std::unique_ptr<BluetoothCentral> createLiveBluetoothCentral();

} // namespace platform
