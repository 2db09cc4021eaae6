/*
 * Implements BluetoothCentral on BlueZ and Qt Bluetooth. Adapter presence comes from BluezObjects:
 * each object change looks for an Adapter1 and creates or drops a QBluetoothLocalDevice, whose
 * host mode gives state(). Connected peripherals are listed from BlueZ Device1 properties. Each
 * linked address has one QLowEnergyController in m_links, and service discovery, characteristic
 * discovery, reads and notify writes go through the QLowEnergyService objects that controller
 * creates, with results reported as signals. A link ends in linkLost, which schedules the
 * controller's deletion and forgets the link.
 */
#include "platform/linux/bluetooth/LiveBluetoothCentral.h"

#include "platform/core/Log.h"
#include "platform/linux/bluetooth/BluezObjects.h"

#include <QBluetoothDeviceInfo>
#include <QBluetoothLocalDevice>
#include <QLowEnergyController>
#include <QLowEnergyService>
#include <QTimer>

namespace platform {

namespace {

const QString kAdapter = QStringLiteral("org.bluez.Adapter1");

BluetoothError errorOf(int code, const QString &description)
{
    // A code of 0 becomes −1, so an error built here never carries 0.
    return BluetoothError{code == 0 ? -1 : code, description};
}

} // namespace

std::unique_ptr<BluetoothCentral> createLiveBluetoothCentral()
{
    return std::make_unique<LiveBluetoothCentral>(QDBusConnection::systemBus());
}

LiveBluetoothCentral::LiveBluetoothCentral(QDBusConnection connection)
    : m_objects(new BluezObjects(std::move(connection), this))
{
    // This lambda serves both signals and the startup timer. It emits stateChanged once, when the
    // objects first become ready; later emissions come from watchAdapter or from host mode
    // changes.
    const auto changed = [this] {
        watchAdapter();
        if (m_objects->isReady() && !m_announcedState) {
            m_announcedState = true;
            emit stateChanged();
        }
    };
    connect(m_objects, &BluezObjects::objectsReset, this, changed);
    connect(m_objects, &BluezObjects::objectChanged, this, changed);
    // The first state is announced from the event loop, as every answer is.
    if (m_objects->isReady())
        QTimer::singleShot(0, this, changed);
}

LiveBluetoothCentral::~LiveBluetoothCentral()
{
    // Controllers still linked are deleted here, before the QObject base destroys its children. A
    // controller already gone leaves a null pointer, and deleting null does nothing.
    for (Link &link : m_links)
        delete link.controller.data();
}

void LiveBluetoothCentral::watchAdapter()
{
    bool haveAdapter = false;
    // Any object with Adapter1 counts; no particular adapter is chosen.
    for (const BluezObjects::Interfaces &interfaces : m_objects->objects())
        haveAdapter = haveAdapter || interfaces.contains(kAdapter);
    // Only a change of the adapter's presence makes a new local device (which asks BlueZ itself).
    if (haveAdapter == m_haveAdapter)
        return;
    m_haveAdapter = haveAdapter;
    if (haveAdapter) {
        // A default-constructed QBluetoothLocalDevice uses the default adapter, and its host mode
        // changes are forwarded as stateChanged.
        m_local = std::make_unique<QBluetoothLocalDevice>();
        connect(m_local.get(), &QBluetoothLocalDevice::hostModeStateChanged, this, [this] { emit stateChanged(); });
    } else {
        m_local.reset();
    }
    // Before the first announcement, adapter changes stay silent; the ready lambda emits once
    // afterwards.
    if (m_announcedState)
        emit stateChanged();
}

BluetoothCentral::State LiveBluetoothCentral::state() const
{
    if (!m_local || !m_local->isValid())
        return State::Unsupported;
    // Every host mode other than powered off counts as PoweredOn.
    return m_local->hostMode() == QBluetoothLocalDevice::HostPoweredOff ? State::PoweredOff : State::PoweredOn;
}

QStringList LiveBluetoothCentral::connectedPeripheralsWithServices(const QList<QUuid> &services)
{
    QStringList result;
    // Unless the adapter is powered on, the list is empty.
    if (state() != State::PoweredOn)
        return result;
    const auto &objects = m_objects->objects();
    for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
        const QString &path = it.key();
        if (!it->contains(BluezObjects::kDevice))
            continue;
        const auto address = m_objects->string(path, BluezObjects::kDevice, QStringLiteral("Address"));
        const auto connected = m_objects->boolean(path, BluezObjects::kDevice, QStringLiteral("Connected"));
        const auto uuids = m_objects->strings(path, BluezObjects::kDevice, QStringLiteral("UUIDs"));
        // Devices that are not connected, or that have no Address or no UUIDs, are skipped.
        if (!address || address->isEmpty() || !connected.value_or(false) || !uuids)
            continue;
        QList<QUuid> offered;
        for (const QString &text : *uuids)
            offered << QBluetoothUuid(text);
        bool offersAll = true;
        for (const QUuid &wanted : services)
            offersAll = offersAll && offered.contains(wanted);
        const QString peripheral = address->toUpper();
        // Addresses are upper-cased and deduplicated, so two paths with one address give one
        // entry.
        if (offersAll && !result.contains(peripheral))
            result << peripheral;
    }
    return result;
}

void LiveBluetoothCentral::connectPeripheral(const QString &peripheral)
{
    // Connecting an address that already has a link does nothing, even while it is still
    // connecting.
    if (m_links.contains(peripheral))
        return;
    // The address text is parsed by QBluetoothAddress, and the device is described as LE-only with
    // an empty name and class 0.
    QBluetoothDeviceInfo info(QBluetoothAddress(peripheral), QString(), 0);
    info.setCoreConfigurations(QBluetoothDeviceInfo::LowEnergyCoreConfiguration);
    QLowEnergyController *controller = QLowEnergyController::createCentral(info, this);
    // If no controller can be made, nothing is recorded and no signal is emitted.
    if (!controller)
        return;
    m_links[peripheral].controller = controller;

    connect(controller, &QLowEnergyController::connected, this, [this, peripheral] { emit peripheralConnected(peripheral); });
    // A disconnect without an error reports an empty BluetoothError.
    connect(controller, &QLowEnergyController::disconnected, this, [this, peripheral] { linkLost(peripheral, {}); });
    connect(controller, &QLowEnergyController::discoveryFinished, this, [this, peripheral] { finishServiceDiscovery(peripheral); });
    // Errors are routed by what was in progress. During service discovery they end the discovery,
    // on an unconnected controller they end the link, and otherwise they are only logged.
    connect(controller, &QLowEnergyController::errorOccurred, this, [this, peripheral, controller](QLowEnergyController::Error e) {
        const BluetoothError error = errorOf(int(e), controller->errorString());
        auto link = m_links.find(peripheral);
        if (link == m_links.end())
            return;
        if (link->discoveringServices) {
            link->discoveringServices = false;
            emit servicesDiscovered(peripheral, error);
        } else if (controller->state() == QLowEnergyController::UnconnectedState) {
            linkLost(peripheral, error);
        } else {
            qCWarning(lcBluetooth).noquote() << QStringLiteral("LiveBluetoothCentral: %1").arg(error.description);
        }
    });
    controller->connectToDevice();
}

void LiveBluetoothCentral::discoverServices(const QString &peripheral, const QList<QUuid> &services)
{
    auto link = m_links.find(peripheral);
    if (link == m_links.end() || !link->controller)
        return;
    // An empty list means every service is wanted.
    link->wantedServices = services;
    link->discoveringServices = true;
    link->controller->discoverServices();
}

void LiveBluetoothCentral::finishServiceDiscovery(const QString &peripheral)
{
    auto link = m_links.find(peripheral);
    // The discoveringServices check ignores a discoveryFinished after an error has already ended
    // the discovery.
    if (link == m_links.end() || !link->controller || !link->discoveringServices)
        return;
    link->discoveringServices = false;
    for (const QBluetoothUuid &uuid : link->controller->services()) {
        if (!link->wantedServices.isEmpty() && !link->wantedServices.contains(QUuid(uuid)))
            continue;
        // Services that already have objects are not made twice, so a repeated discovery keeps the
        // existing objects and their connections.
        if (service(peripheral, uuid))
            continue;
        // Service objects are parented to the controller and go with it; their QPointers in
        // link->services then read null.
        if (QLowEnergyService *s = link->controller->createServiceObject(uuid, link->controller)) {
            link->services << s;
            watchService(peripheral, s);
        }
    }
    emit servicesDiscovered(peripheral, BluetoothError());
}

void LiveBluetoothCentral::watchService(const QString &peripheral, QLowEnergyService *s)
{
    const QBluetoothUuid uuid = s->serviceUuid();
    // characteristicOf tags each characteristic with this service's uuid, captured once.
    const auto characteristicOf = [uuid](const QLowEnergyCharacteristic &c) {
        return BluetoothCharacteristic{uuid, c.uuid(), int(c.properties())};
    };
    connect(s, &QLowEnergyService::stateChanged, this, [this, peripheral, uuid](QLowEnergyService::ServiceState st) {
        if (st == QLowEnergyService::RemoteServiceDiscovered)
            emit characteristicsDiscovered(peripheral, uuid, BluetoothError());
    });
    connect(s, &QLowEnergyService::characteristicRead, this,
            [this, peripheral, characteristicOf](const QLowEnergyCharacteristic &c, const QByteArray &value) {
                emit valueUpdated(peripheral, characteristicOf(c), value, BluetoothError());
            });
    connect(s, &QLowEnergyService::characteristicChanged, this,
            [this, peripheral, characteristicOf](const QLowEnergyCharacteristic &c, const QByteArray &value) {
                emit valueUpdated(peripheral, characteristicOf(c), value, BluetoothError());
            });
    // While details are undiscovered or being discovered, an error ends characteristic discovery.
    // A read error is reported through valueUpdated with an empty characteristic uuid and value,
    // because the failing characteristic is not known here. Other errors are only logged.
    connect(s, &QLowEnergyService::errorOccurred, this, [this, peripheral, uuid, s](QLowEnergyService::ServiceError e) {
        const QString text = QStringLiteral("GATT error %1 on service %2").arg(int(e)).arg(uuidString(uuid));
        if (s->state() == QLowEnergyService::RemoteServiceDiscovering || s->state() == QLowEnergyService::RemoteService) {
            emit characteristicsDiscovered(peripheral, uuid, errorOf(int(e), text));
        } else if (e == QLowEnergyService::CharacteristicReadError) {
            emit valueUpdated(peripheral, BluetoothCharacteristic{uuid, QBluetoothUuid(), 0}, QByteArray(),
                              errorOf(int(e), text));
        } else {
            qCWarning(lcBluetooth).noquote() << QStringLiteral("LiveBluetoothCentral: %1").arg(text);
        }
    });
}

QLowEnergyService *LiveBluetoothCentral::service(const QString &peripheral, const QUuid &uuid) const
{
    const auto link = m_links.constFind(peripheral);
    if (link == m_links.cend())
        return nullptr;
    for (const QPointer<QLowEnergyService> &s : link->services) {
        if (s && QUuid(s->serviceUuid()) == uuid)
            return s.data();
    }
    return nullptr;
}

QList<QUuid> LiveBluetoothCentral::services(const QString &peripheral) const
{
    QList<QUuid> result;
    const auto link = m_links.constFind(peripheral);
    if (link == m_links.cend())
        return result;
    for (const QPointer<QLowEnergyService> &s : link->services) {
        if (s)
            result << s->serviceUuid();
    }
    return result;
}

void LiveBluetoothCentral::discoverCharacteristics(const QString &peripheral, const QUuid &uuid)
{
    QLowEnergyService *s = service(peripheral, uuid);
    if (!s)
        return;
    // An already discovered service is answered from the event loop. The timer checks again that
    // the service exists, because the link may be lost before it fires.
    if (s->state() == QLowEnergyService::RemoteServiceDiscovered) {
        QTimer::singleShot(0, this, [this, peripheral, uuid] {
            if (service(peripheral, uuid))
                emit characteristicsDiscovered(peripheral, uuid, BluetoothError());
        });
        return;
    }
    // Values are not read during discovery; callers read them through readValue.
    s->discoverDetails(QLowEnergyService::SkipValueDiscovery);
}

QList<BluetoothCharacteristic> LiveBluetoothCentral::characteristics(const QString &peripheral,
                                                                      const QUuid &uuid) const
{
    QList<BluetoothCharacteristic> result;
    QLowEnergyService *s = service(peripheral, uuid);
    if (!s)
        return result;
    for (const QLowEnergyCharacteristic &c : s->characteristics())
        result << BluetoothCharacteristic{uuid, c.uuid(), int(c.properties())};
    return result;
}

void LiveBluetoothCentral::readValue(const QString &peripheral, const BluetoothCharacteristic &characteristic)
{
    QLowEnergyService *s = service(peripheral, characteristic.service);
    if (!s)
        return;
    const QLowEnergyCharacteristic c = s->characteristic(characteristic.uuid);
    // An invalid characteristic means the service lacks it; then nothing is read and no signal
    // follows.
    if (c.isValid())
        s->readCharacteristic(c);
}

void LiveBluetoothCentral::setNotifyValue(const QString &peripheral, bool enabled,
                                           const BluetoothCharacteristic &characteristic)
{
    QLowEnergyService *s = service(peripheral, characteristic.service);
    if (!s)
        return;
    const QLowEnergyCharacteristic c = s->characteristic(characteristic.uuid);
    const QLowEnergyDescriptor configuration =
        c.descriptor(QBluetoothUuid::DescriptorType::ClientCharacteristicConfiguration);
    if (!configuration.isValid())
        return;
    // Client Characteristic Configuration values are little-endian 16-bit: 0x0000 is off, 0x0001
    // is notifications and 0x0002 is indications. Notify is used when the characteristic offers
    // it, and indicate otherwise.
    QByteArray value = QByteArray::fromHex("0000");
    if (enabled) {
        value = (c.properties() & QLowEnergyCharacteristic::Notify) ? QByteArray::fromHex("0100")
                                                                    : QByteArray::fromHex("0200");
    }
    s->writeDescriptor(configuration, value);
}

void LiveBluetoothCentral::linkLost(const QString &peripheral, const BluetoothError &error)
{
    auto link = m_links.find(peripheral);
    if (link == m_links.end())
        return;
    // deleteLater is used rather than delete because linkLost runs from the controller's own
    // signal handlers.
    if (link->controller)
        link->controller->deleteLater();
    m_links.erase(link);
    // The link is erased before the signal, so a listener can call connectPeripheral again at
    // once.
    emit peripheralDisconnected(peripheral, error);
}

} // namespace platform
