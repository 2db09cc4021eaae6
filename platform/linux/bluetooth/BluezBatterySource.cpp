/*
 * Mirrors BlueZ battery readings into registry entries keyed by address. BluezObjects keeps
 * BlueZ's object tree, and each of its objectChanged or objectsReset signals runs sync. sync
 * rebuilds the complete wanted map from all objects and hands it to KeyedRegistryEntries::apply.
 * The constructor does not sync, so entries appear only after BluezObjects signals its first list.
 */
#include "platform/linux/bluetooth/BluezBatterySource.h"

#include "platform/RegistryKeys.h"
#include "platform/linux/bluetooth/BluezObjects.h"

namespace platform {

BluezBatterySource::BluezBatterySource(TreeRegistry &registry, QDBusConnection connection, QObject *parent)
    : QObject(parent), m_objects(new BluezObjects(std::move(connection), this)), m_entries(registry, RegistryClass::BluetoothHIDDriver)
{
    // Either signal triggers a full rebuild rather than a per-path update, so one changed path
    // costs a scan of every object.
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
        // A missing Connected property counts as disconnected, and an empty Address is skipped.
        if (!address || address->isEmpty() || !connected.value_or(false) || !percentage)
            continue;
        const QString serial = address->toUpper();
        // QMap walks paths in sorted order, so the first qualifying path in that order claims an
        // address.
        if (wanted.contains(serial))
            continue;
        const std::optional<QString> alias = m_objects->string(path, BluezObjects::kDevice, QStringLiteral("Alias"));
        wanted.insert(serial, PlistValue::Dict{
                                  {HIDBatteryKey::Product, alias.value_or(serial)},
                                  {HIDBatteryKey::SerialNumber, serial},
                                  {HIDBatteryKey::BatteryPercent, *percentage},
                              });
    }

    // An empty map removes every entry, as after clear() empties the objects when BlueZ stops.
    m_entries.apply(wanted);
}

} // namespace platform
