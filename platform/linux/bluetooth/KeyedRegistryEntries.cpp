/*
 * Reconciles a key-to-handle map with the registry. apply removes entries whose keys are gone,
 * sets the properties of kept keys and creates entries for new keys under the IOService root.
 * m_entries is the only record of which handles this set owns.
 */
#include "platform/linux/bluetooth/KeyedRegistryEntries.h"

#include "platform/core/Log.h"

namespace platform {

KeyedRegistryEntries::KeyedRegistryEntries(TreeRegistry &registry, QString className)
    : m_registry(registry), m_className(std::move(className))
{
}

void KeyedRegistryEntries::apply(const QMap<QString, PlistValue::Dict> &wanted)
{
    // The loop walks a copy because it removes from m_entries.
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
        // The root is looked up for each new key. If it is missing, the return skips the remaining
        // keys, but the removals and updates already made stay.
        const RegistryHandle root = m_registry.rootEntry(kIOServicePlane);
        if (!root) {
            qCWarning(lcRegistry).noquote()
                << QStringLiteral("KeyedRegistryEntries: the registry has no IOService root; no %1 entries").arg(m_className);
            return;
        }
        // A zero handle from addEntry leaves the key unrecorded, so the next apply tries to add it
        // again.
        if (const RegistryHandle h = m_registry.addEntry(root, kIOServicePlane, m_className, m_className, it.value()))
            m_entries.insert(it.key(), h);
    }
}

} // namespace platform
