#pragma once
// The hardware registry: a tree of entries (services) in planes, each entry with a class name,
// a name, an optional location and named properties. Read-only for the application.
//
// Handles: a RegistryHandle names one entry; 0 is "no entry". Every operation that answers a
// handle (matchingServices, entryFromPath, iterate, parent, child) gives the caller one reference
// on each handle it answers; the caller gives it back with release(). retain() adds one.
// referenceCount() lets tests check that every lookup was balanced. A handle stays valid while
// referenced, even after its entry left the registry; reads on such an entry answer nothing.
//
// Planes: "IOService" (the services) and "IODeviceTree" (device-tree nodes). A path is
// "<plane>:<path>", the path "/"-separated from the plane's root by entry names (a location is
// matched as "name@location").
//
// Backends: DumpRegistry (a registry dump file) and LiveRegistry (sysfs power_supply, DMI, device
// tree, udev); Environment::createDefault() chooses.
//
// Notifications: entryAdded after an entry joins the registry, entryRemoved after it left
// (the handle is still valid for the duration of the signal), propertiesChanged when one or more
// properties of an entry changed. Emitted on the main thread.

#include "platform/core/PlistValue.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

namespace platform {

using RegistryHandle = quint32;

inline const QString kIOServicePlane = QStringLiteral("IOService");
inline const QString kIODeviceTreePlane = QStringLiteral("IODeviceTree");

class Registry : public QObject
{
    Q_OBJECT
public:
    ~Registry() override = default;

    // The process-wide registry: Environment::current().registry().
    static Registry &shared();
    // Replaces it there; nullptr restores the backend.
    static void setShared(std::unique_ptr<Registry> registry);

    // Services of the IOService plane whose class is exactly className (or, with byName, whose
    // entry name is name), in iteration order. nullopt when the registry cannot be asked.
    virtual std::optional<QList<RegistryHandle>> matchingServices(const QString &name, bool byName) = 0;

    // The entry at "<plane>:<path>", or 0.
    virtual RegistryHandle entryFromPath(const QString &planeAndPath) = 0;

    // Every entry below root in plane (depth first, stored order), root not included.
    virtual std::optional<QList<RegistryHandle>> iterate(RegistryHandle root, const QString &plane,
                                                         bool recursive) = 0;

    // First parent / first child in plane, or 0.
    virtual RegistryHandle parent(RegistryHandle h, const QString &plane) = 0;
    virtual RegistryHandle child(RegistryHandle h, const QString &plane) = 0;

    // One property (Null when absent or the entry is gone) and all properties (nullopt when gone).
    virtual PlistValue property(RegistryHandle h, const QString &key) = 0;
    virtual std::optional<PlistValue::Dict> properties(RegistryHandle h) = 0;

    // Class name, entry name and location ("" when unknown).
    virtual QString className(RegistryHandle h) = 0;
    virtual QString name(RegistryHandle h) = 0;
    virtual QString location(RegistryHandle h) = 0;
    // True when h's class is className or derives from it (the backends know a small class table).
    virtual bool conformsTo(RegistryHandle h, const QString &className) = 0;

    virtual void retain(RegistryHandle h) = 0;
    virtual void release(RegistryHandle h) = 0;
    // References currently held on h by callers (0 for unknown handles).
    virtual int referenceCount(RegistryHandle h) const = 0;
    // References held on all handles by callers.
    virtual int totalReferenceCount() const = 0;

signals:
    void entryAdded(platform::RegistryHandle h);
    void entryRemoved(platform::RegistryHandle h);
    void propertiesChanged(platform::RegistryHandle h);
};

// Owns one reference on a handle; non-copyable, movable.
class RegistryRef
{
public:
    RegistryRef() = default;
    // Adopts a reference the caller already holds (as answered by a lookup).
    static RegistryRef adopt(RegistryHandle h) { RegistryRef r; r.m_h = h; return r; }
    RegistryRef(RegistryRef &&o) noexcept : m_h(o.m_h) { o.m_h = 0; }
    RegistryRef &operator=(RegistryRef &&o) noexcept { if (this != &o) { reset(); m_h = o.m_h; o.m_h = 0; } return *this; }
    RegistryRef(const RegistryRef &) = delete;
    RegistryRef &operator=(const RegistryRef &) = delete;
    ~RegistryRef() { reset(); }
    RegistryHandle get() const { return m_h; }
    explicit operator bool() const { return m_h != 0; }
    void reset() { if (m_h) Registry::shared().release(m_h); m_h = 0; }
private:
    RegistryHandle m_h = 0;
};

} // namespace platform
