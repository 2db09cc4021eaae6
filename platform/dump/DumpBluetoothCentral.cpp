/*
 * Plays a Bluetooth LE central from a plist dump, and lets a script change it during a run.
 * fromDump() reads the powered state and the peripherals with their services and characteristics.
 * The BluetoothCentral requests connect, discover and read are logged in m_calls, and each one
 * queues an answer closure in m_pending. deliverPending() runs those answers, either when called
 * or from a zero timer when auto delivery is on. Each answer checks the state again when it runs.
 * forget() clears a peripheral's connection, discoveries and subscriptions together.
 */
#include "platform/dump/DumpBluetoothCentral.h"

#include "platform/core/Log.h"

#include <QTimer>

namespace platform {

namespace {

// Comma-separated UUID texts, used only for the call log.
QString joined(const QList<QUuid> &uuids)
{
    QStringList texts;
    for (const QUuid &u : uuids)
        texts << BluetoothCentral::uuidString(u);
    return texts.join(u',');
}

// Key "<address> <uuid>". forget() relies on this form when it removes every subscription that
// starts with "<address> ".
QString subscriptionKey(const QString &address, const QUuid &characteristic)
{
    return address + u' ' + BluetoothCentral::uuidString(characteristic);
}

// "180F" (four hex digits) or a full UUID; nullopt for anything else.
std::optional<QUuid> parseUuid(const QString &text)
{
    // Four characters are read as a 16-bit hex UUID, so "180F" gives uuid16(0x180F). Four hex
    // digits always fit in a quint16.
    if (text.size() == 4) {
        bool ok = false;
        const uint value = text.toUInt(&ok, 16);
        if (ok)
            return BluetoothCentral::uuid16(quint16(value));
        return std::nullopt;
    }
    // Anything else must parse as a full UUID. Text that QUuid cannot read gives a null UUID and
    // is refused.
    const QUuid uuid(text);
    if (uuid.isNull())
        return std::nullopt;
    return uuid;
}

void warn(const QString &text)
{
    qCWarning(lcBluetooth).noquote() << QStringLiteral("DumpBluetoothCentral: ") + text;
}

// The key must be a UUID and the value a dictionary. A "Properties" entry that is present but not
// an integer from 0 to 255 drops the whole characteristic. A "Value" of another kind only leaves
// the value empty.
std::optional<DumpBluetoothCentral::Characteristic> characteristicFromDump(const QString &key, const PlistValue &value)
{
    const std::optional<QUuid> uuid = parseUuid(key);
    const PlistValue::Dict *dict = value.dict();
    if (!uuid || !dict) {
        warn(QStringLiteral("a characteristic of the dump is no dictionary under a UUID; skipped"));
        return std::nullopt;
    }
    DumpBluetoothCentral::Characteristic c;
    c.uuid = *uuid;
    const PlistValue properties = value.value(QStringLiteral("Properties"));
    if (!properties.isNull()) {
        const std::optional<qint64> bits = properties.integer();
        if (!bits || *bits < 0 || *bits > 0xff) {
            warn(QStringLiteral("a characteristic's \"Properties\" is no integer 0..255; skipped"));
            return std::nullopt;
        }
        c.properties = int(*bits);
    }
    const PlistValue v = value.value(QStringLiteral("Value"));
    if (const QByteArray *data = v.data())
        c.value = *data;
    else if (const QString *text = v.string())
        c.value = text->toUtf8();
    else if (!v.isNull())
        warn(QStringLiteral("a characteristic's \"Value\" is neither data nor text; it has no value"));
    return c;
}

// An entry needs a non-empty text "Address", which is stored in upper case. find() compares
// exactly, so later calls must use the upper-case form. "Connected" defaults to true when it is
// absent or not a boolean. A bad service is skipped on its own, and the rest of the peripheral is
// kept.
std::optional<DumpBluetoothCentral::Peripheral> peripheralFromDump(const PlistValue &value)
{
    const PlistValue addressValue = value.value(QStringLiteral("Address"));
    const QString *address = addressValue.string();
    if (!value.isDict() || !address || address->isEmpty()) {
        warn(QStringLiteral("an LE peripheral of the dump has no \"Address\"; skipped"));
        return std::nullopt;
    }
    DumpBluetoothCentral::Peripheral p;
    p.address = address->toUpper();
    p.systemConnected = value.value(QStringLiteral("Connected")).boolean().value_or(true);
    const PlistValue services = value.value(QStringLiteral("Services"));
    if (const PlistValue::Dict *dict = services.dict()) {
        for (auto it = dict->cbegin(); it != dict->cend(); ++it) {
            const std::optional<QUuid> uuid = parseUuid(it.key());
            const PlistValue::Dict *chars = it.value().dict();
            if (!uuid || !chars) {
                warn(QStringLiteral("a service of the dump is no dictionary under a UUID; skipped"));
                continue;
            }
            DumpBluetoothCentral::Service s;
            s.uuid = *uuid;
            for (auto c = chars->cbegin(); c != chars->cend(); ++c) {
                if (auto characteristic = characteristicFromDump(c.key(), c.value()))
                    s.characteristics << *characteristic;
            }
            p.services << s;
        }
    } else if (!services.isNull()) {
        warn(QStringLiteral("an LE peripheral's \"Services\" is no dictionary; it offers none"));
    }
    return p;
}

} // namespace

DumpBluetoothCentral::DumpBluetoothCentral(State state) : m_state(state) {}

DumpBluetoothCentral::~DumpBluetoothCentral() = default;

// A "Bluetooth" entry that is not a dictionary gives a central with its default state and no
// peripherals. A missing "PoweredOn" counts as powered on. Two entries with the same address leave
// the later one, because addPeripheral() replaces by address.
std::unique_ptr<DumpBluetoothCentral> DumpBluetoothCentral::fromDump(const PlistValue &bluetooth)
{
    auto central = std::make_unique<DumpBluetoothCentral>();
    if (!bluetooth.isDict()) {
        warn(QStringLiteral("the dump's \"Bluetooth\" entry is no dictionary; no LE peripherals"));
        return central;
    }
    const PlistValue powered = bluetooth.value(QStringLiteral("PoweredOn"));
    central->m_state = powered.boolean().value_or(true) ? State::PoweredOn : State::PoweredOff;
    const PlistValue list = bluetooth.value(QStringLiteral("LEPeripherals"));
    if (const PlistValue::Array *array = list.array()) {
        for (const PlistValue &item : *array) {
            if (auto p = peripheralFromDump(item))
                central->addPeripheral(*p);
        }
    } else if (!list.isNull()) {
        warn(QStringLiteral("the dump's \"LEPeripherals\" is no array; no LE peripherals"));
    }
    return central;
}

// ---- Script ------------------------------------------------------------------------------------

void DumpBluetoothCentral::setState(State state)
{
    // Powering off forgets each connection but emits no peripheralDisconnected. It iterates over a
    // copy, because forget() removes from m_connected.
    m_state = state;
    if (state != State::PoweredOn) {
        const QSet<QString> connected = m_connected;
        for (const QString &address : connected)
            forget(address);
    }
    emit stateChanged();
}

void DumpBluetoothCentral::addPeripheral(const Peripheral &peripheral)
{
    // Replaces a known address in full, including its services, and leaves any discovery state as
    // it was.
    if (Peripheral *existing = find(peripheral.address))
        *existing = peripheral;
    else
        m_peripherals << peripheral;
}

// Changes only later connects and listings; an existing connection stays until dropConnection().
void DumpBluetoothCentral::setSystemConnected(const QString &address, bool connected)
{
    if (Peripheral *p = find(address))
        p->systemConnected = connected;
}

void DumpBluetoothCentral::setCharacteristicValue(const QString &address, const QUuid &characteristic,
                                                  const QByteArray &value)
{
    // Sets every characteristic with this UUID, in every service of the peripheral.
    Peripheral *p = find(address);
    if (!p)
        return;
    for (Service &s : p->services) {
        for (Characteristic &c : s.characteristics) {
            if (c.uuid == characteristic)
                c.value = value;
        }
    }
}

// Emits only for a peripheral that is connected at this moment; otherwise nothing happens.
void DumpBluetoothCentral::dropConnection(const QString &address, const BluetoothError &error)
{
    if (!m_connected.contains(address))
        return;
    forget(address);
    emit peripheralDisconnected(address, error);
}

// Emits at once rather than through the queue, and only when subscribed. If the dump has no such
// characteristic, properties and service keep their defaults.
bool DumpBluetoothCentral::sendNotification(const QString &address, const QUuid &characteristic,
                                            const QByteArray &value)
{
    if (!isSubscribed(address, characteristic))
        return false;
    setCharacteristicValue(address, characteristic, value);
    BluetoothCharacteristic c;
    QUuid service;
    if (const Characteristic *found = findCharacteristic(address, characteristic, &service))
        c.properties = found->properties;
    c.service = service;
    c.uuid = characteristic;
    emit valueUpdated(address, c, value, BluetoothError());
    return true;
}

// Turning auto delivery on schedules the answers queued while it was off. m_deliveryScheduled
// keeps this to a single pending timer.
void DumpBluetoothCentral::setAutoDeliver(bool on)
{
    m_autoDeliver = on;
    if (on && !m_pending.empty() && !m_deliveryScheduled) {
        m_deliveryScheduled = true;
        QTimer::singleShot(0, this, [this] { m_deliveryScheduled = false; deliverPending(); });
    }
}

// Loops until the queue is empty, so an answer queued by a slot during delivery is delivered in
// the same call. The front is moved out before it runs, because running it may push onto
// m_pending. The count includes answers that found nothing to do.
int DumpBluetoothCentral::deliverPending()
{
    int delivered = 0;
    while (!m_pending.empty()) {
        std::function<void()> answer = std::move(m_pending.front());
        m_pending.pop_front();
        answer();
        ++delivered;
    }
    return delivered;
}

bool DumpBluetoothCentral::isSubscribed(const QString &address, const QUuid &characteristic) const
{
    return m_subscriptions.contains(subscriptionKey(address, characteristic));
}

// ---- BluetoothCentral --------------------------------------------------------------------------

QStringList DumpBluetoothCentral::connectedPeripheralsWithServices(const QList<QUuid> &services)
{
    // Looks at the dump's services, not the discovered ones. An empty services list matches every
    // peripheral the system has connected.
    QStringList result;
    if (m_state != State::PoweredOn)
        return result;
    for (const Peripheral &p : std::as_const(m_peripherals)) {
        if (!p.systemConnected)
            continue;
        bool offersAll = true;
        for (const QUuid &wanted : services) {
            bool offers = false;
            for (const Service &s : p.services)
                offers = offers || s.uuid == wanted;
            offersAll = offersAll && offers;
        }
        if (offersAll)
            result << p.address;
    }
    return result;
}

void DumpBluetoothCentral::connectPeripheral(const QString &peripheral)
{
    m_calls << QStringLiteral("connect ") + peripheral;
    const Peripheral *p = find(peripheral);
    // A peripheral that is away keeps the request pending, as a real central does.
    if (m_state != State::PoweredOn || !p || !p->systemConnected)
        return;
    // The state is checked again when the answer runs, since power or the system connection may
    // have changed in between. Two connects in a row emit peripheralConnected only once.
    enqueue([this, peripheral] {
        const Peripheral *p = find(peripheral);
        if (m_state != State::PoweredOn || !p || !p->systemConnected || m_connected.contains(peripheral))
            return;
        m_connected.insert(peripheral);
        emit peripheralConnected(peripheral);
    });
}

// An empty filter discovers every service. A servicesError is reported instead, and it leaves an
// earlier discovery in place.
void DumpBluetoothCentral::discoverServices(const QString &peripheral, const QList<QUuid> &services)
{
    m_calls << QStringLiteral("discoverServices %1 %2").arg(peripheral, joined(services));
    enqueue([this, peripheral, services] {
        const Peripheral *p = find(peripheral);
        if (!p || !m_connected.contains(peripheral))
            return;
        if (p->servicesError.isError()) {
            emit servicesDiscovered(peripheral, p->servicesError);
            return;
        }
        QList<QUuid> found;
        for (const Service &s : p->services) {
            if (services.isEmpty() || services.contains(s.uuid))
                found << s.uuid;
        }
        // Replaces the earlier discovery for this peripheral instead of adding to it.
        m_discoveredServices.insert(peripheral, found);
        emit servicesDiscovered(peripheral, BluetoothError());
    });
}

QList<QUuid> DumpBluetoothCentral::services(const QString &peripheral) const
{
    return m_discoveredServices.value(peripheral);
}

// findService() succeeds only for a service already discovered, so asking before service discovery
// gets no answer at all.
void DumpBluetoothCentral::discoverCharacteristics(const QString &peripheral, const QUuid &service)
{
    m_calls << QStringLiteral("discoverCharacteristics %1 %2").arg(peripheral, uuidString(service));
    enqueue([this, peripheral, service] {
        const Service *s = findService(peripheral, service);
        if (!s || !m_connected.contains(peripheral))
            return;
        if (!s->characteristicsError.isError())
            m_discoveredCharacteristics[peripheral].insert(uuidString(service));
        emit characteristicsDiscovered(peripheral, service, s->characteristicsError);
    });
}

// Empty until discoverCharacteristics() has succeeded for this service; after that, the dump's
// list comes with the caller's service UUID.
QList<BluetoothCharacteristic> DumpBluetoothCentral::characteristics(const QString &peripheral,
                                                                     const QUuid &service) const
{
    QList<BluetoothCharacteristic> result;
    const Service *s = findService(peripheral, service);
    if (!s || !m_discoveredCharacteristics.value(peripheral).contains(uuidString(service)))
        return result;
    for (const Characteristic &c : s->characteristics)
        result << BluetoothCharacteristic{service, c.uuid, c.properties};
    return result;
}

// The answer carries the caller's characteristic unchanged. When the read fails, the bytes are
// empty and the error is passed on.
void DumpBluetoothCentral::readValue(const QString &peripheral, const BluetoothCharacteristic &characteristic)
{
    m_calls << QStringLiteral("read %1 %2").arg(peripheral, uuidString(characteristic.uuid));
    enqueue([this, peripheral, characteristic] {
        const Characteristic *c = findCharacteristic(peripheral, characteristic.uuid);
        if (!c || !m_connected.contains(peripheral))
            return;
        emit valueUpdated(peripheral, characteristic, c->readError.isError() ? QByteArray() : c->value, c->readError);
    });
}

// Takes effect at once, with no queued answer. Enabling while not connected removes the
// subscription instead.
void DumpBluetoothCentral::setNotifyValue(const QString &peripheral, bool enabled,
                                          const BluetoothCharacteristic &characteristic)
{
    m_calls << QStringLiteral("notify %1 %2 %3")
                   .arg(peripheral, uuidString(characteristic.uuid), enabled ? QStringLiteral("on") : QStringLiteral("off"));
    if (enabled && m_connected.contains(peripheral))
        m_subscriptions.insert(subscriptionKey(peripheral, characteristic.uuid));
    else
        m_subscriptions.remove(subscriptionKey(peripheral, characteristic.uuid));
}

// ---- Helpers -------------------------------------------------------------------------------------

const DumpBluetoothCentral::Peripheral *DumpBluetoothCentral::find(const QString &address) const
{
    for (const Peripheral &p : m_peripherals) {
        if (p.address == address)
            return &p;
    }
    return nullptr;
}

DumpBluetoothCentral::Peripheral *DumpBluetoothCentral::find(const QString &address)
{
    for (Peripheral &p : m_peripherals) {
        if (p.address == address)
            return &p;
    }
    return nullptr;
}

// Looks only at services that have been discovered for this address.
const DumpBluetoothCentral::Service *DumpBluetoothCentral::findService(const QString &address,
                                                                      const QUuid &service) const
{
    const Peripheral *p = find(address);
    if (!p || !m_discoveredServices.value(address).contains(service))
        return nullptr;
    for (const Service &s : p->services) {
        if (s.uuid == service)
            return &s;
    }
    return nullptr;
}

// Searches every service in the dump, discovered or not, and returns the first characteristic with
// this UUID. *service gets the service that holds it.
const DumpBluetoothCentral::Characteristic *
DumpBluetoothCentral::findCharacteristic(const QString &address, const QUuid &characteristic,
                                         QUuid *service) const
{
    const Peripheral *p = find(address);
    if (!p)
        return nullptr;
    for (const Service &s : p->services) {
        for (const Characteristic &c : s.characteristics) {
            if (c.uuid == characteristic) {
                if (service)
                    *service = s.uuid;
                return &c;
            }
        }
    }
    return nullptr;
}

// Clears everything that depends on the connection, so a new connect starts without discoveries or
// subscriptions.
void DumpBluetoothCentral::forget(const QString &address)
{
    m_connected.remove(address);
    m_discoveredServices.remove(address);
    m_discoveredCharacteristics.remove(address);
    const QString prefix = address + u' ';
    for (auto it = m_subscriptions.begin(); it != m_subscriptions.end();) {
        if (it->startsWith(prefix))
            it = m_subscriptions.erase(it);
        else
            ++it;
    }
}

// With auto delivery off, answers wait here until deliverPending() is called.
void DumpBluetoothCentral::enqueue(std::function<void()> answer)
{
    m_pending.push_back(std::move(answer));
    if (m_autoDeliver && !m_deliveryScheduled) {
        m_deliveryScheduled = true;
        QTimer::singleShot(0, this, [this] { m_deliveryScheduled = false; deliverPending(); });
    }
}

// Auto delivery is on for the live use. stateChanged is emitted on the next event loop turn, so
// listeners connected after this returns still see the first state. Using the central as the
// timer's context drops the timer if the central is destroyed first.
std::unique_ptr<BluetoothCentral> createDumpBluetoothCentral(const PlistValue &bluetooth)
{
    auto central = DumpBluetoothCentral::fromDump(bluetooth);
    central->setAutoDeliver(true);
    DumpBluetoothCentral *announcing = central.get();
    QTimer::singleShot(0, announcing, [announcing] { emit announcing->stateChanged(); });
    return central;
}

} // namespace platform
