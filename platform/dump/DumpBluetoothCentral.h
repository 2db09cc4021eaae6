#pragma once
// A scripted Bluetooth LE central for tests and for registry dumps with a "Bluetooth" dictionary.
//
// The script names peripherals with their services, characteristics and values, the central's
// state, which peripherals the system has connected, and errors to answer with. Requests are
// recorded in calls() ("connect <address>", "discoverServices <address> 180F,180A",
// "discoverCharacteristics <address> 180F", "read <address> 2A19", "notify <address> 2A19 on")
// and answered through the signals of BluetoothCentral when deliverPending() runs (tests call it;
// with setAutoDeliver(true) the event loop calls it). Answers queued while delivering are
// delivered in the same call. Events of the outside world (state changes, a dropped link, a
// notified value) are emitted at once.
//
// Dump form ("Bluetooth" dictionary of a registry dump):
//   PoweredOn      boolean, true when absent
//   LEPeripherals  array of dicts: "Address" (string, required), "Connected" (boolean, true when
//                  absent), "Services": dict service UUID ("180F") -> dict characteristic UUID
//                  ("2A19") -> dict "Properties" (integer 0..255, 0x02 "read" when absent) and
//                  "Value" (data, or a string taken as its UTF-8 bytes)
// Malformed parts are skipped with a logged warning.

#include "platform/BluetoothCentral.h"
#include "platform/core/PlistValue.h"

#include <QHash>
#include <QSet>

#include <deque>
#include <functional>

namespace platform {

class DumpBluetoothCentral : public BluetoothCentral
{
    Q_OBJECT
public:
    struct Characteristic {
        QUuid uuid;
        int properties = BluetoothCharacteristic::kPropertyRead;
        QByteArray value;
        BluetoothError readError;   // answered to every read when set
    };
    struct Service {
        QUuid uuid;
        QList<Characteristic> characteristics;
        BluetoothError characteristicsError;
    };
    struct Peripheral {
        QString address;
        bool systemConnected = true;
        QList<Service> services;
        BluetoothError servicesError;
    };

    explicit DumpBluetoothCentral(State state = State::PoweredOn);
    ~DumpBluetoothCentral() override;

    static std::unique_ptr<DumpBluetoothCentral> fromDump(const PlistValue &bluetooth);

    // ---- Script ------------------------------------------------------------------------------
    // Sets the state and emits stateChanged. Leaving PoweredOn forgets this central's connections
    // and everything discovered, without peripheralDisconnected (as the adapter going away does).
    void setState(State state);
    // Adds (or replaces, by address) a peripheral the system knows.
    void addPeripheral(const Peripheral &peripheral);
    void setSystemConnected(const QString &address, bool connected);
    // Replaces the value later reads and notifications of a characteristic answer.
    void setCharacteristicValue(const QString &address, const QUuid &characteristic,
                                const QByteArray &value);
    // The link to a peripheral drops: emits peripheralDisconnected when this central was
    // connected to it, and forgets its connection and discoveries.
    void dropConnection(const QString &address, const BluetoothError &error = {});
    // The peripheral notifies a new value: emits valueUpdated when subscribed; false when not.
    bool sendNotification(const QString &address, const QUuid &characteristic, const QByteArray &value);

    void setAutoDeliver(bool on);
    // Delivers every queued answer (and those queued meanwhile); answers how many.
    int deliverPending();
    bool hasPending() const { return !m_pending.empty(); }

    QStringList calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }
    bool isConnected(const QString &address) const { return m_connected.contains(address); }
    bool isSubscribed(const QString &address, const QUuid &characteristic) const;

    // ---- BluetoothCentral ----------------------------------------------------------------------
    State state() const override { return m_state; }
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
    const Peripheral *find(const QString &address) const;
    Peripheral *find(const QString &address);
    const Service *findService(const QString &address, const QUuid &service) const;
    const Characteristic *findCharacteristic(const QString &address, const QUuid &characteristic,
                                             QUuid *service = nullptr) const;
    void forget(const QString &address);
    void enqueue(std::function<void()> answer);

    State m_state;
    QList<Peripheral> m_peripherals;
    QSet<QString> m_connected;
    QHash<QString, QList<QUuid>> m_discoveredServices;
    QHash<QString, QSet<QString>> m_discoveredCharacteristics;   // address -> service UUID texts
    QSet<QString> m_subscriptions;                               // "<address> <characteristic>"
    QStringList m_calls;
    std::deque<std::function<void()>> m_pending;
    bool m_autoDeliver = false;
    bool m_deliveryScheduled = false;
};

// The central of a registry dump's "Bluetooth" dictionary, delivering its answers from the event
// loop, its first state announced from there as the live central does. Never nullptr.
std::unique_ptr<BluetoothCentral> createDumpBluetoothCentral(const PlistValue &bluetooth);

} // namespace platform
