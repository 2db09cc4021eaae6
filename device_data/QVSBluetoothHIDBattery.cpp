#include "device_data/QVSBluetoothHIDBattery.h"

#include <QMap>

#include <algorithm>

namespace {

const QString kProduct = QStringLiteral("Product");
const QString kSerialNumber = QStringLiteral("SerialNumber");
const QString kBatteryPercent = QStringLiteral("BatteryPercent");
const QString kBatteryLow = QStringLiteral("BatteryLow");

// The serial number only when it is text: any other kind counts as missing.
std::optional<QString> serialText(const QVSIORegistryEntry &entry)
{
    const std::optional<platform::PlistValue::Dict> properties = entry.properties();
    if (!properties)
        return std::nullopt;
    return properties->value(kSerialNumber).stringValue();
}

void collect(const QString &className, QMap<QString, QVSIORegistryEntry::Pointer> *bySerial)
{
    const auto services = QVSIORegistryEntry::serviceObjectsMatchingName(className);
    if (!services)
        return;
    for (const QVSIORegistryEntry::Pointer &entry : *services) {
        if (!entry->hasValueWithName(kProduct) || !entry->hasValueWithName(kBatteryPercent))
            continue;
        if (const std::optional<QString> serial = serialText(*entry))
            bySerial->insert(*serial, entry);
    }
}

} // namespace

QList<QVSBluetoothHIDBattery::Pointer> QVSBluetoothHIDBattery::allBatteries()
{
    QMap<QString, QVSIORegistryEntry::Pointer> bySerial;
    collect(QStringLiteral("AppleDeviceManagementHIDEventService"), &bySerial);
    // The Bluetooth driver's service of the same device replaces the event service.
    collect(QStringLiteral("IOBluetoothHIDDriver"), &bySerial);

    QList<Pointer> batteries;
    for (const QVSIORegistryEntry::Pointer &entry : std::as_const(bySerial)) {
        if (Pointer battery = withIORegistryEntry(entry))
            batteries << battery;
    }
    return batteries;
}

QVSBluetoothHIDBattery::Pointer QVSBluetoothHIDBattery::withIORegistryEntry(QVSIORegistryEntry::Pointer entry)
{
    if (!entry || !entry->hasValueWithName(kProduct) || !entry->hasValueWithName(kBatteryPercent)
        || !serialText(*entry))
        return nullptr;
    return std::make_shared<QVSBluetoothHIDBattery>(std::move(entry));
}

QVSBluetoothHIDBattery::QVSBluetoothHIDBattery(QVSIORegistryEntry::Pointer entry) : m_deviceEntry(std::move(entry))
{
    if (!m_deviceEntry)
        return;
    setDeviceName(m_deviceEntry->stringValueWithName(kProduct).value_or(QString()));
    setSerialNumber(serialText(*m_deviceEntry).value_or(QString()));
    setCanIndicateBatteryLow(m_deviceEntry->hasValueWithName(kBatteryLow));
}

double QVSBluetoothHIDBattery::currentCapacityPercentage() const
{
    const qint64 percent = m_deviceEntry ? m_deviceEntry->integerValueWithName(kBatteryPercent) : -1;
    return double(std::clamp<qint64>(percent, 0, 100)) / 100.0;
}

bool QVSBluetoothHIDBattery::isBatteryLow() const
{
    if (!canIndicateBatteryLow() || !m_deviceEntry)
        return false;
    return m_deviceEntry->boolValueWithName(kBatteryLow);
}
