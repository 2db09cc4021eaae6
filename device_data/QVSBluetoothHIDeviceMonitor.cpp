/*
 * Keeps two tables in step: m_contexts maps each followed registry handle to its serial number,
 * and m_servicesBySerial counts the handles per serial number. The registry's add and remove
 * signals drive hidDeviceMatched and hidDeviceTerminated, and a notification goes out only when a
 * count moves between 0 and 1. The constructor sends entries already present through the same
 * match path.
 */
#include "device_data/QVSBluetoothHIDeviceMonitor.h"

#include "device_data/QVSBluetoothDeviceBattery.h"
#include "device_data/QVSIORegistryEntry.h"
#include "platform/RegistryKeys.h"
#include "platform/core/NotificationCenter.h"

using platform::Registry;
using platform::RegistryHandle;

namespace {

const QStringList &followedClasses()
{
    static const QStringList classes{platform::RegistryClass::BluetoothHIDDriver,
                                     platform::RegistryClass::BluetoothHIDEventService};
    return classes;
}

} // namespace

QVSBluetoothHIDeviceMonitor &QVSBluetoothHIDeviceMonitor::bluetoothHIDeviceMonitor()
{
    // Created once by the static-local initialization and never deleted.
    static QVSBluetoothHIDeviceMonitor *monitor = new QVSBluetoothHIDeviceMonitor();
    return *monitor;
}

QVSBluetoothHIDeviceMonitor::QVSBluetoothHIDeviceMonitor(QObject *parent)
    : QObject(parent), m_registry(&Registry::shared())
{
    // Connected before the scan below; a handle reported both by the scan and by entryAdded is
    // counted once, thanks to the m_contexts check in hidDeviceMatched.
    connect(m_registry, &Registry::entryAdded, this, &QVSBluetoothHIDeviceMonitor::hidDeviceMatched);
    connect(m_registry, &Registry::entryRemoved, this, &QVSBluetoothHIDeviceMonitor::hidDeviceTerminated);
    // The devices already present, announced now.
    for (const QString &className : followedClasses()) {
        // nullopt comes only for an empty class name; a failed registry lookup gives an empty list
        // instead.
        const auto services = QVSIORegistryEntry::serviceObjectsMatchingName(className);
        if (!services)
            continue;
        for (const QVSIORegistryEntry::Pointer &entry : *services)
            hidDeviceMatched(entry->ioKitHandle());
    }
}

QVSBluetoothHIDeviceMonitor::~QVSBluetoothHIDeviceMonitor() = default;

QStringList QVSBluetoothHIDeviceMonitor::followedSerialNumbers() const
{
    QStringList serials = m_servicesBySerial.keys();
    serials.sort();
    return serials;
}

void QVSBluetoothHIDeviceMonitor::hidDeviceMatched(RegistryHandle service)
{
    // m_registry is a QPointer and reads null once the registry object is gone; a handle already
    // in m_contexts is not counted twice.
    if (!m_registry || m_contexts.contains(service) || !followedClasses().contains(m_registry->className(service)))
        return;
    // Only a text serial number counts; a service without one is not followed.
    const platform::PlistValue value = m_registry->property(service, platform::HIDBatteryKey::SerialNumber);
    const QString *serial = value.string();
    if (!serial || serial->isEmpty())
        return;
    m_contexts.insert(service, HIDeviceNotificationContext{*serial});
    // Example: a driver and an event service both carrying "A1" give counts 1 then 2, and only the
    // first posts the added notification.
    if (++m_servicesBySerial[*serial] == 1)
        post(QVSBluetoothBatteryDeviceWasAddedNotification, *serial);
}

void QVSBluetoothHIDeviceMonitor::hidDeviceTerminated(RegistryHandle service)
{
    const auto context = m_contexts.constFind(service);
    if (context == m_contexts.cend())
        return;
    // Copied before the erase, which invalidates context.
    const QString serial = context->serialNumber;
    m_contexts.erase(context);
    // Continuing the example: the first termination takes "A1" from 2 to 1 and returns; the second
    // reaches 0, drops the key and posts the removal.
    if (--m_servicesBySerial[serial] > 0)
        return;
    m_servicesBySerial.remove(serial);
    post(QVSBluetoothBatteryDeviceWasRemovedNotification, serial);
}

void QVSBluetoothHIDeviceMonitor::post(const QString &name, const QString &serialNumber)
{
    platform::NotificationCenter::defaultCenter().post(name, nullptr,
                                                       {{QVSBluetoothBatteryDeviceSerialNumberKey, serialNumber},
                                                        {QVSBluetoothBatteryDeviceIsHIClass, true}});
}
