#pragma once
// An in-memory registry: the base of the dump backend, the live backend and test registries.
//
// Entries have a class name, a name, a location, properties and, per plane, parents and children
// in stored order. Each plane has one root entry (the entry at "<plane>:/").
//
// Building and changing (backends and tests): addEntry, attachEntry, removeEntry, setProperty,
// removeProperty, setProperties. The handles these answer carry no caller reference. Changes emit
// entryAdded, entryRemoved and propertiesChanged synchronously; a change that leaves everything as
// it was emits nothing.
//
// Handles are never reused. A removed entry's record is kept while callers hold references on it
// (and for the duration of its entryRemoved signal); reads on it answer nothing.
//
// Classes: conformsTo follows a small class table (child -> parent class); registerSubclass adds
// to it. Classes not in the table conform only to themselves.
//
// Live backends override willReadProperties to refresh an entry just before its properties are
// read (they may call setProperties from there).

#include "platform/Registry.h"

#include <QHash>

namespace platform {

class TreeRegistry : public Registry
{
    Q_OBJECT
public:
    TreeRegistry();
    ~TreeRegistry() override;
    TreeRegistry(const TreeRegistry &) = delete;
    TreeRegistry &operator=(const TreeRegistry &) = delete;

    // ---- Registry --------------------------------------------------------------------------
    std::optional<QList<RegistryHandle>> matchingServices(const QString &name, bool byName) override;
    RegistryHandle entryFromPath(const QString &planeAndPath) override;
    std::optional<QList<RegistryHandle>> iterate(RegistryHandle root, const QString &plane, bool recursive) override;
    RegistryHandle parent(RegistryHandle h, const QString &plane) override;
    RegistryHandle child(RegistryHandle h, const QString &plane) override;
    PlistValue property(RegistryHandle h, const QString &key) override;
    std::optional<PlistValue::Dict> properties(RegistryHandle h) override;
    QString className(RegistryHandle h) override;
    QString name(RegistryHandle h) override;
    QString location(RegistryHandle h) override;
    bool conformsTo(RegistryHandle h, const QString &className) override;
    void retain(RegistryHandle h) override;
    void release(RegistryHandle h) override;
    int referenceCount(RegistryHandle h) const override;
    int totalReferenceCount() const override;

    // ---- Building and changing ---------------------------------------------------------------
    // Adds an entry as the last child of parent in plane and answers its handle (no reference for
    // the caller). With parent 0 the entry becomes the plane's root; 0 when the plane already has
    // a root, when parent is not a live entry of that plane, or when plane is empty.
    RegistryHandle addEntry(RegistryHandle parent, const QString &plane, const QString &className,
                            const QString &name, const PlistValue::Dict &properties = {},
                            const QString &location = {});
    // Places an existing entry also as the last child of parent in another plane (an entry may sit
    // in several planes, e.g. the platform device in IOService and IODeviceTree). False when
    // either is not live, or entry already sits in that plane.
    bool attachEntry(RegistryHandle parent, const QString &plane, RegistryHandle entry);
    // Removes an entry with everything below it in every plane. entryRemoved is emitted for each,
    // the deepest first, after all of them left. False when h is not a live entry.
    bool removeEntry(RegistryHandle h);
    // Sets, removes or replaces properties; propertiesChanged when something changed.
    // False when h is not a live entry. Setting a Null value removes the property.
    bool setProperty(RegistryHandle h, const QString &key, const PlistValue &value);
    bool removeProperty(RegistryHandle h, const QString &key);
    bool setProperties(RegistryHandle h, const PlistValue::Dict &properties);

    // Adds child -> parent to the class table.
    void registerSubclass(const QString &childClass, const QString &parentClass);
    // The parent class of className in the table, or "".
    QString superclass(const QString &className) const;

    // Inspection without references (backends and tests).
    bool isLive(RegistryHandle h) const;
    RegistryHandle rootEntry(const QString &plane) const;
    QList<RegistryHandle> childEntries(RegistryHandle h, const QString &plane) const;
    // Every live entry of plane, depth first in stored order, the root first.
    QList<RegistryHandle> entriesInPlane(const QString &plane) const;

protected:
    // Called before properties of a live entry are read (property, properties). Default: nothing.
    virtual void willReadProperties(RegistryHandle h);

private:
    struct Entry {
        QString className;
        QString name;
        QString location;
        PlistValue::Dict properties;
        QHash<QString, QList<RegistryHandle>> parents;    // per plane
        QHash<QString, QList<RegistryHandle>> children;   // per plane, stored order
        int references = 0;
        bool live = true;
        bool inRemovalSignal = false;
    };

    Entry *liveEntry(RegistryHandle h);
    const Entry *liveEntry(RegistryHandle h) const;
    RegistryHandle answer(RegistryHandle h);          // adds one caller reference
    void collectDepthFirst(RegistryHandle root, const QString &plane, bool includeRoot, bool recursive,
                           QList<RegistryHandle> *out) const;
    void purgeIfUnused(RegistryHandle h);

    QHash<RegistryHandle, Entry> m_entries;
    QHash<QString, RegistryHandle> m_roots;
    QHash<QString, QString> m_superclasses;
    RegistryHandle m_nextHandle = 1;
    int m_totalReferences = 0;
};

} // namespace platform
