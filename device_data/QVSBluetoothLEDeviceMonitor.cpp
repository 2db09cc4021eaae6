/*
 * Runs a chain of callbacks from the central. A power-on state lists the system-connected
 * peripherals with the Battery Service and connects each one; a connection discovers the battery
 * and device-information services; each service has its characteristics discovered; and every
 * readable characteristic is read. Each value read lands in the peripheral's DataSet and is
 * applied by updateOrCreateBatteryForPeripheral. m_candidatePeripherals records what has been
 * asked to connect, so the timer connects only newcomers, while disconnection and power-off drop a
 * peripheral from every table. Batteries read their level back through batteryValueForPeripheral.
 */
#include "device_data/QVSBluetoothLEDeviceMonitor.h"

#include "device_data/Logging.h"

#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"

using platform::BluetoothCentral;
using platform::BluetoothCharacteristic;
using platform::BluetoothError;
using platform::lcBluetooth;

namespace {

const QUuid kBatteryService = BluetoothCentral::uuid16(0x180F);
const QUuid kDeviceInformationService = BluetoothCentral::uuid16(0x180A);
const QString kBatteryLevel = QStringLiteral("2A19");
const QString kModelNumber = QStringLiteral("2A24");
const QString kSerialNumber = QStringLiteral("2A25");

// The bytes as text when every one is ASCII; nullopt otherwise.
std::optional<QString> asciiText(const QByteArray &bytes)
{
    // A single byte above 0x7f rejects the whole value; an empty array gives an empty string, not
    // nullopt.
    for (char c : bytes) {
        if (uchar(c) > 0x7f)
            return std::nullopt;
    }
    return QString::fromLatin1(bytes);
}

} // namespace

QVSBluetoothLEDeviceMonitor &QVSBluetoothLEDeviceMonitor::bluetoothLEDeviceMonitor()
{
    // Created on first use with the shared central and never deleted.
    static QVSBluetoothLEDeviceMonitor *monitor = new QVSBluetoothLEDeviceMonitor(BluetoothCentral::shared());
    return *monitor;
}

QVSBluetoothLEDeviceMonitor::QVSBluetoothLEDeviceMonitor(BluetoothCentral &central, QObject *parent)
    : QObject(parent), m_bleManager(central)
{
    connect(&m_bleManager, &BluetoothCentral::stateChanged, this, &QVSBluetoothLEDeviceMonitor::centralManagerDidUpdateState);
    connect(&m_bleManager, &BluetoothCentral::peripheralConnected, this, &QVSBluetoothLEDeviceMonitor::didConnectPeripheral);
    connect(&m_bleManager, &BluetoothCentral::peripheralDisconnected, this,
            &QVSBluetoothLEDeviceMonitor::didDisconnectPeripheral);
    connect(&m_bleManager, &BluetoothCentral::servicesDiscovered, this, &QVSBluetoothLEDeviceMonitor::didDiscoverServices);
    connect(&m_bleManager, &BluetoothCentral::characteristicsDiscovered, this,
            &QVSBluetoothLEDeviceMonitor::didDiscoverCharacteristicsForService);
    connect(&m_bleManager, &BluetoothCentral::valueUpdated, this,
            &QVSBluetoothLEDeviceMonitor::didUpdateValueForCharacteristic);

    // The periodic check runs only while the adapter is on: without one it would find nothing.
    m_connectionCheckTimer.setInterval(kConnectionCheckIntervalMs);
    connect(&m_connectionCheckTimer, &QTimer::timeout, this, &QVSBluetoothLEDeviceMonitor::checkForAddedSysConnectedPeripherals);
    // The constructor does not call centralManagerDidUpdateState. With the adapter already on,
    // peripherals connected at start are picked up by the first timer tick, 10 s later, because
    // m_candidatePeripherals is still empty.
    if (m_bleManager.state() == BluetoothCentral::State::PoweredOn)
        m_connectionCheckTimer.start();
}

QVSBluetoothLEDeviceMonitor::~QVSBluetoothLEDeviceMonitor() = default;

quint8 QVSBluetoothLEDeviceMonitor::batteryValueForPeripheral(const QString &peripheral) const
{
    // An empty address answers 255 without a lookup, the same as an unknown peripheral.
    if (peripheral.isEmpty())
        return kNoBatteryValue;
    return m_batteryValuesByPeripheral.value(peripheral, kNoBatteryValue);
}

QVSBluetoothLEBattery::Pointer QVSBluetoothLEDeviceMonitor::batteryForPeripheral(const QString &peripheral) const
{
    // Linear search; at most one battery per address is kept, because
    // updateOrCreateBatteryForPeripheral creates one only when none is found.
    for (const QVSBluetoothLEBattery::Pointer &battery : m_monitoredBatteries) {
        if (battery->bluetoothDevice() == peripheral)
            return battery;
    }
    return nullptr;
}

void QVSBluetoothLEDeviceMonitor::post(const QString &name, const QString &serialNumber)
{
    platform::NotificationCenter::defaultCenter().post(name, nullptr,
                                                       {{QVSBluetoothBatteryDeviceSerialNumberKey, serialNumber},
                                                        {QVSBluetoothBatteryDeviceIsHIClass, false}});
}

// ---- Central ---------------------------------------------------------------------------------------

void QVSBluetoothLEDeviceMonitor::centralManagerDidUpdateState()
{
    // Relies on the State enumerators being ordered so that every state before PoweredOn means the
    // adapter cannot be used.
    if (m_bleManager.state() < BluetoothCentral::State::PoweredOn) {
        m_connectionCheckTimer.stop();
        // Every device is gone with the adapter: the list is emptied and each removal announced,
        // so that views rebuilding on the notifications drop their rows.
        const QList<QVSBluetoothLEBattery::Pointer> removed = m_monitoredBatteries;
        m_monitoredBatteries.clear();
        m_dataByChrUUIDByPeripheral.clear();
        m_batteryValuesByPeripheral.clear();
        // Emptied so that the next power-on treats every system-connected peripheral as new and
        // connects it again.
        m_candidatePeripherals.clear();
        for (const QVSBluetoothLEBattery::Pointer &battery : removed)
            post(QVSBluetoothBatteryDeviceWasRemovedNotification, battery->serialNumber());
        return;
    }
    if (!m_connectionCheckTimer.isActive())
        m_connectionCheckTimer.start();
    // Replaces the candidate list with what is connected now rather than adding to it.
    m_candidatePeripherals = m_bleManager.connectedPeripheralsWithServices({kBatteryService});
    // The loop runs over a copy, so handlers that edit m_candidatePeripherals, such as
    // didDisconnectPeripheral, cannot disturb it.
    const QStringList candidates = m_candidatePeripherals;
    for (const QString &peripheral : candidates)
        m_bleManager.connectPeripheral(peripheral);
}

void QVSBluetoothLEDeviceMonitor::checkForAddedSysConnectedPeripherals()
{
    if (m_bleManager.state() != BluetoothCentral::State::PoweredOn)
        return;
    // The sets are compared every time: a device swapped for another leaves the count equal.
    const QStringList connected = m_bleManager.connectedPeripheralsWithServices({kBatteryService});
    // Example: candidates {A, B} and connected {B, C} give added {C}; candidates become {A, B, C},
    // and A stays until its disconnection is reported.
    QStringList added;
    for (const QString &peripheral : connected) {
        if (!m_candidatePeripherals.contains(peripheral))
            added << peripheral;
    }
    m_candidatePeripherals << added;
    for (const QString &peripheral : std::as_const(added))
        m_bleManager.connectPeripheral(peripheral);
}

void QVSBluetoothLEDeviceMonitor::didConnectPeripheral(const QString &peripheral)
{
    // Only the two services whose characteristics this monitor reads are requested.
    m_bleManager.discoverServices(peripheral, {kBatteryService, kDeviceInformationService});
}

void QVSBluetoothLEDeviceMonitor::didDiscoverServices(const QString &peripheral, const BluetoothError &error)
{
    // An error ends the chain for this peripheral; nothing here retries until it disconnects and
    // the periodic check connects it again.
    if (error.isError()) {
        qCCritical(lcBluetooth).noquote()
            << QStringLiteral("Could not discover battery service of Bluetooth peripheral: ") + error.description;
        return;
    }
    for (const QUuid &service : m_bleManager.services(peripheral))
        m_bleManager.discoverCharacteristics(peripheral, service);
}

void QVSBluetoothLEDeviceMonitor::didDiscoverCharacteristicsForService(const QString &peripheral,
                                                                       const QUuid &service,
                                                                       const BluetoothError &error)
{
    if (error.isError()) {
        qCCritical(lcBluetooth).noquote()
            << QStringLiteral("Could not discover characteristics of Bluetooth peripheral: ") + error.description;
        return;
    }
    for (const BluetoothCharacteristic &c : m_bleManager.characteristics(peripheral, service)) {
        // Only characteristics with the read property are read here; the others never reach the
        // DataSet.
        if (c.properties & BluetoothCharacteristic::kPropertyRead)
            m_bleManager.readValue(peripheral, c);
    }
}

void QVSBluetoothLEDeviceMonitor::didUpdateValueForCharacteristic(const QString &peripheral,
                                                                  const BluetoothCharacteristic &characteristic,
                                                                  const QByteArray &value, const BluetoothError &error)
{
    if (error.isError()) {
        qCCritical(lcBluetooth).noquote()
            << QStringLiteral("Could not update characteristic value of Bluetooth peripheral: ") + error.description;
        return;
    }
    // operator[] creates the peripheral's DataSet before the empty check, so an empty first value
    // still leaves an empty set behind.
    DataSet &data = m_dataByChrUUIDByPeripheral[peripheral];
    if (value.isEmpty()) {
        qCCritical(lcBluetooth).noquote()
            << QStringLiteral("Bluetooth peripheral ") + peripheral
                   + QStringLiteral(" tried to submit an empty value when updating a characteristic.");
        return;
    }
    // A later value of the same characteristic, a level notification included, replaces the
    // earlier one.
    data.insert(BluetoothCentral::uuidString(characteristic.uuid), value);
    updateOrCreateBatteryForPeripheral(peripheral, &data);
}

void QVSBluetoothLEDeviceMonitor::didDisconnectPeripheral(const QString &peripheral, const BluetoothError &error)
{
    if (error.isError()) {
        qCCritical(lcBluetooth).noquote()
            << QStringLiteral("Disconnecting monitored Bluetooth peripheral: ") + error.description;
    }
    // Only a peripheral that got as far as a battery is announced as removed; one still collecting
    // values is simply forgotten.
    if (const QVSBluetoothLEBattery::Pointer battery = batteryForPeripheral(peripheral)) {
        m_monitoredBatteries.removeOne(battery);
        post(QVSBluetoothBatteryDeviceWasRemovedNotification, battery->serialNumber());
    }
    // With the data and level gone, a reconnection starts again from empty values.
    m_dataByChrUUIDByPeripheral.remove(peripheral);
    m_batteryValuesByPeripheral.remove(peripheral);
    // No longer a candidate: the periodic check may connect it again.
    m_candidatePeripherals.removeAll(peripheral);
}

// ---- Battery values --------------------------------------------------------------------------------

void QVSBluetoothLEDeviceMonitor::updateOrCreateBatteryForPeripheral(const QString &peripheral, const DataSet *dataSet)
{
    if (peripheral.isEmpty() || !dataSet)
        return;
    const auto level = dataSet->constFind(kBatteryLevel);
    const auto model = dataSet->constFind(kModelNumber);
    const auto serial = dataSet->constFind(kSerialNumber);
    const bool hasLevel = level != dataSet->cend();
    const bool hasModel = model != dataSet->cend();
    const bool hasSerial = serial != dataSet->cend();
    // Example: a one-byte level value 0x4B stores 75; a two-byte value stores nothing and leaves
    // any earlier level in place.
    const bool validLevel = hasLevel && level->size() == 1;

    if (validLevel)
        m_batteryValuesByPeripheral.insert(peripheral, quint8(level->at(0)));

    QVSBluetoothLEBattery::Pointer battery = batteryForPeripheral(peripheral);
    const bool isNew = !battery;
    if (isNew) {
        // A battery needs a level it can show: a value that is not one byte does not make one.
        if (!validLevel || !hasModel || !hasSerial)
            return;
        battery = QVSBluetoothLEBattery::withDataSource(this, peripheral);
        if (!battery)
            return;
        // Until the device gives a usable serial number, its address identifies it.
        battery->setSerialNumber(peripheral);
        // Added before the notification below, so a receiver finds it in monitoredBatteries.
        m_monitoredBatteries << battery;
    }
    // A model that is not ASCII, or is empty, leaves the current name unchanged.
    if (isNew || hasModel) {
        if (const auto name = asciiText(hasModel ? *model : QByteArray()); name && !name->isEmpty())
            battery->setDeviceName(*name);
    }
    // On an existing battery this can change serialNumber after the added notification, and a
    // later removal then posts the new value.
    if (hasSerial) {
        if (const auto text = asciiText(*serial); text && !text->isEmpty())
            battery->setSerialNumber(*text);
    }
    // Existing batteries stop here: the added notification and the subscription happen once per
    // battery.
    if (!isNew)
        return;

    post(QVSBluetoothBatteryDeviceWasAddedNotification, battery->serialNumber());
    std::optional<BluetoothCharacteristic> levelCharacteristic;
    // Searches every service of the peripheral; if several carry Battery Level, the last one found
    // is used.
    for (const QUuid &service : m_bleManager.services(peripheral)) {
        for (const BluetoothCharacteristic &c : m_bleManager.characteristics(peripheral, service)) {
            if (BluetoothCentral::uuidString(c.uuid) == kBatteryLevel)
                levelCharacteristic = c;
        }
    }
    // Without notify or indicate support, the level stays the value read once after connecting.
    if (levelCharacteristic
        && (levelCharacteristic->properties
            & (BluetoothCharacteristic::kPropertyNotify | BluetoothCharacteristic::kPropertyIndicate))) {
        qCInfo(lcBluetooth).noquote()
            << QStringLiteral("Subscribing to battery level changes of Bluetooth LE peripheral ") + peripheral + u'.';
        // Notified values then arrive through didUpdateValueForCharacteristic, which refreshes the
        // stored level by calling this method again.
        m_bleManager.setNotifyValue(peripheral, true, *levelCharacteristic);
    }
}
