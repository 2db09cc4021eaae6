#pragma once
// A set of registry entries of one class below the IOService root, one per key (a device's
// address), that a source brings in line with what it reads: apply() adds the entries of new
// keys (entryAdded), replaces the properties of present ones (propertiesChanged when they
// differ) and removes the entries of keys that are gone (entryRemoved).

#include "platform/TreeRegistry.h"

#include <QMap>

namespace platform {

class KeyedRegistryEntries
{
public:
    // registry must outlive this set.
    KeyedRegistryEntries(TreeRegistry &registry, QString className);
    KeyedRegistryEntries(const KeyedRegistryEntries &) = delete;
    KeyedRegistryEntries &operator=(const KeyedRegistryEntries &) = delete;

    // Makes the entries those of wanted (key -> properties). Entries are named after the class.
    // Without an IOService root nothing is added (logged).
    void apply(const QMap<QString, PlistValue::Dict> &wanted);

    // The entry of key, or 0. No reference for the caller.
    RegistryHandle entry(const QString &key) const { return m_entries.value(key); }

private:
    TreeRegistry &m_registry;
    QString m_className;
    QMap<QString, RegistryHandle> m_entries;
};

} // namespace platform
