/*
 * Builds HID batteries from registry services and reads their charge and low flag from the entry
 * on each call. allBatteries gathers qualifying services of two classes into a map keyed by serial
 * text. It then turns each remaining entry into a battery through withIORegistryEntry, which
 * repeats the same checks. The constructor copies name and serial once and records whether a low
 * flag exists.
 */
#include "device_data/QVSBluetoothHIDBattery.h"

#include "platform/RegistryKeys.h"

#include <QMap>

#include <algorithm>

namespace {

namespace HIDBatteryKey = platform::HIDBatteryKey;

// The serial number only when it is text: any other kind counts as missing.
std::optional<QString> serialText(const QVSIORegistryEntry &entry)
{
    const std::optional<platform::PlistValue::Dict> properties = entry.properties();
    if (!properties)
        return std::nullopt;
    return properties->value(HIDBatteryKey::SerialNumber).stringValue();
}

void collect(const QString &className, QMap<QString, QVSIORegistryEntry::Pointer> *bySerial)
{
    const auto services = QVSIORegistryEntry::serviceObjectsMatchingName(className);
    if (!services)
        return;
    for (const QVSIORegistryEntry::Pointer &entry : *services) {
        // Services without a product name or a percentage are skipped, as are those whose serial
        // is not text.
        if (!entry->hasValueWithName(HIDBatteryKey::Product)
            || !entry->hasValueWithName(HIDBatteryKey::BatteryPercent))
            continue;
        // insert replaces an earlier entry with the same serial, so the class collected second
        // wins.
        if (const std::optional<QString> serial = serialText(*entry))
            bySerial->insert(*serial, entry);
    }
}

} // namespace

QList<QVSBluetoothHIDBattery::Pointer> QVSBluetoothHIDBattery::allBatteries()
{
    QMap<QString, QVSIORegistryEntry::Pointer> bySerial;
    collect(platform::RegistryClass::BluetoothHIDEventService, &bySerial);
    // The Bluetooth driver's service of the same device replaces the event service.
    collect(platform::RegistryClass::BluetoothHIDDriver, &bySerial);

    QList<Pointer> batteries;
    // QMap iterates in key order, so the list comes out sorted by serial number.
    for (const QVSIORegistryEntry::Pointer &entry : std::as_const(bySerial)) {
        if (Pointer battery = withIORegistryEntry(entry))
            batteries << battery;
    }
    return batteries;
}

QVSBluetoothHIDBattery::Pointer QVSBluetoothHIDBattery::withIORegistryEntry(QVSIORegistryEntry::Pointer entry)
{
    if (!entry || !entry->hasValueWithName(HIDBatteryKey::Product)
        || !entry->hasValueWithName(HIDBatteryKey::BatteryPercent) || !serialText(*entry))
        return nullptr;
    return std::make_shared<QVSBluetoothHIDBattery>(std::move(entry));
}

QVSBluetoothHIDBattery::QVSBluetoothHIDBattery(QVSIORegistryEntry::Pointer entry) : m_deviceEntry(std::move(entry))
{
    if (!m_deviceEntry)
        return;
    setDeviceName(m_deviceEntry->stringValueWithName(HIDBatteryKey::Product).value_or(QString()));
    setSerialNumber(serialText(*m_deviceEntry).value_or(QString()));
    // Whether the key exists is recorded once here; isBatteryLow consults this before reading the
    // entry.
    setCanIndicateBatteryLow(m_deviceEntry->hasValueWithName(HIDBatteryKey::BatteryLow));
}

double QVSBluetoothHIDBattery::currentCapacityPercentage() const
{
    // A missing entry gives -1, clamped to 0. A reading of 130 gives 1.0, and -5 gives 0.0.
    const qint64 percent = m_deviceEntry ? m_deviceEntry->integerValueWithName(HIDBatteryKey::BatteryPercent) : -1;
    return double(std::clamp<qint64>(percent, 0, 100)) / 100.0;
}

bool QVSBluetoothHIDBattery::isBatteryLow() const
{
    if (!canIndicateBatteryLow() || !m_deviceEntry)
        return false;
    return m_deviceEntry->boolValueWithName(HIDBatteryKey::BatteryLow);
}
