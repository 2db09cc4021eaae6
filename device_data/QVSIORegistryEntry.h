#pragma once
// One registry entry, the only way the application looks at the hardware registry.
//
// Ownership: an object holds exactly one reference on its handle (taken when it is created from a
// handle, given back when it is destroyed), on platform::Registry::shared(). The lookups answer
// std::shared_ptr<QVSIORegistryEntry> (nullptr for "nil"); whoever keeps such a pointer keeps the
// entry's handle alive. Objects are not copyable. Replace the shared registry only while no entry
// object is alive.
//
// Reads go to the registry every time (no caching) and answer fixed "not available" values:
// std::nullopt (nil), -1, false. Nothing is logged. Main thread only.

#include "platform/core/PlistValue.h"
#include "platform/Registry.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class QVSIORegistryEntry
{
public:
    using Pointer = std::shared_ptr<QVSIORegistryEntry>;
    using List = QList<Pointer>;

    // An entry with handle 0: every read answers its not-available value.
    QVSIORegistryEntry() = default;
    // Takes its own reference on ioKitHandle (none for 0).
    explicit QVSIORegistryEntry(platform::RegistryHandle ioKitHandle);
    ~QVSIORegistryEntry();
    QVSIORegistryEntry(const QVSIORegistryEntry &) = delete;
    QVSIORegistryEntry &operator=(const QVSIORegistryEntry &) = delete;

    // A new entry object on ioKitHandle (with its own reference), or nullptr for handle 0.
    static Pointer withIOKitHandle(platform::RegistryHandle ioKitHandle);

    // ---- Class operations ----
    // Services whose class is exactly name, in registry order; nullopt for an empty name, an
    // empty list when nothing matches or the registry cannot be asked.
    static std::optional<List> serviceObjectsMatchingName(const QString &name);
    // With asName, services whose entry name is name; else as serviceObjectsMatchingName.
    static std::optional<List> serviceObjectsMatching(const QString &name, bool asName);
    // Every entry below "IOService:/", at any depth, that has a property named key (registry
    // order); nullopt for an empty key, an empty list when the plane cannot be read.
    static std::optional<List> serviceObjectsContainingPropertyWithKey(const QString &key);
    // The entry at "<plane>:<absolutePath>", or nullptr (also for an empty plane or path).
    static Pointer registryEntryInPlane(const QString &plane, const QString &absolutePath);

    // ---- Instance operations ----
    platform::RegistryHandle ioKitHandle() const { return m_handle; }
    // First parent / child in the IOService plane, or nullptr.
    Pointer parentServiceEntry() const;
    Pointer childServiceEntry() const;
    // "IOClass" of the first entry on the way up (this one first) that has a "CFBundleIdentifier";
    // nullopt when there is none, or its "IOClass" is missing or no string.
    std::optional<QString> driverClassName() const;
    // All properties, or nullopt (handle 0, entry gone).
    std::optional<platform::PlistValue::Dict> properties() const;

    bool hasValueWithName(const QString &name) const;
    // A string property, or a data property read as UTF-8 up to its first zero byte (nullopt when
    // those bytes are not valid UTF-8); nullopt for anything else.
    std::optional<QString> stringValueWithName(const QString &name) const;
    // An integer property, or a real cut toward zero; -1 for anything else, including NaN,
    // infinities and reals outside the signed 64-bit range.
    qint64 integerValueWithName(const QString &name) const;
    // A boolean property; false for anything else.
    bool boolValueWithName(const QString &name) const;
    // An array property, or nullopt.
    std::optional<platform::PlistValue::Array> arrayValueWithName(const QString &name) const;

    // "QVSIORegistryEntry: <description of properties>\n".
    QString description() const;

private:
    platform::PlistValue value(const QString &name) const;

    platform::RegistryHandle m_handle = 0;
};
