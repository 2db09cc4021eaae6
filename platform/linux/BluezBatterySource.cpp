/*
 * Mirrors connected BlueZ devices that report a battery into registry entries under the IOService
 * root, one per upper-cased address. Every change or reset of the BlueZ object set runs sync().
 * sync() rebuilds the wanted set from scratch, removes entries no longer wanted, updates the
 * remaining ones in place and adds new ones. m_entries maps each address to the handle this source
 * created, so the source only ever touches its own entries.
 */
#include "platform/linux/BluezBatterySource.h"

#include "platform/Log.h"
#include "platform/linux/BluezObjects.h"

namespace platform {

BluezBatterySource::BluezBatterySource(TreeRegistry &registry, QDBusConnection connection, QObject *parent)
    : QObject(parent), m_registry(registry), m_objects(new BluezObjects(std::move(connection), this))
{
    connect(m_objects, &BluezObjects::objectChanged, this, [this] { sync(); });
    connect(m_objects, &BluezObjects::objectsReset, this, [this] { sync(); });
}

BluezBatterySource::~BluezBatterySource() = default;

bool BluezBatterySource::isReady() const
{
    return m_objects->isReady();
}

void BluezBatterySource::sync()
{
    // What the registry should hold now: one property set per address.
    QMap<QString, PlistValue::Dict> wanted;
    const auto &objects = m_objects->objects();
    for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
        const QString &path = it.key();
        if (!it->contains(BluezObjects::kDevice) || !it->contains(BluezObjects::kBattery))
            continue;
        const std::optional<QString> address = m_objects->string(path, BluezObjects::kDevice, QStringLiteral("Address"));
        const std::optional<bool> connected = m_objects->boolean(path, BluezObjects::kDevice, QStringLiteral("Connected"));
        const std::optional<qint64> percentage =
            m_objects->integer(path, BluezObjects::kBattery, QStringLiteral("Percentage"));
        // A device is skipped when it has no address, is not connected (a missing Connected counts
        // as false) or has no Percentage.
        if (!address || address->isEmpty() || !connected.value_or(false) || !percentage)
            continue;
        const QString serial = address->toUpper();
        // When two objects share an address, the first one met wins and later ones are ignored.
        if (wanted.contains(serial))
            continue;
        const std::optional<QString> alias = m_objects->string(path, BluezObjects::kDevice, QStringLiteral("Alias"));
        // Product falls back to the serial when the device has no Alias.
        wanted.insert(serial, PlistValue::Dict{
                                  {QStringLiteral("Product"), alias.value_or(serial)},
                                  {QStringLiteral("SerialNumber"), serial},
                                  {QStringLiteral("BatteryPercent"), *percentage},
                              });
    }

    // The loop iterates a copy because it removes items from m_entries as it goes.
    const QMap<QString, RegistryHandle> present = m_entries;
    for (auto it = present.cbegin(); it != present.cend(); ++it) {
        if (!wanted.contains(it.key())) {
            m_entries.remove(it.key());
            m_registry.removeEntry(it.value());
        }
    }
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        if (const RegistryHandle h = m_entries.value(it.key())) {
            m_registry.setProperties(h, it.value());
            continue;
        }
        const RegistryHandle root = m_registry.rootEntry(kIOServicePlane);
        // Without a root the sync stops, so the addresses not yet added stay missing until a later
        // sync finds a root.
        if (!root) {
            qCWarning(lcDefault) << "BluezBatterySource: the registry has no IOService root; no Bluetooth batteries";
            return;
        }
        // A failed add leaves no mapping, so the next sync tries that address again.
        if (const RegistryHandle h = m_registry.addEntry(root, kIOServicePlane, kEntryClass, kEntryClass, it.value()))
            m_entries.insert(it.key(), h);
    }
}

} // namespace platform
