/*
 * Keeps an in-memory tree of entries, keyed by handles that only grow, with parent and child lists
 * for each plane, and answers Registry queries from it. Readers go through liveEntry, so a removed
 * record can stay in m_entries yet answer nothing. Queries that hand out handles add one reference
 * to each through retain or answer. release drops a reference and erases a dead record once no
 * reference and no removal signal holds it. Builders keep each plane a single-rooted tree and emit
 * their signals synchronously. Class conformance walks m_superclasses, which the constructor
 * seeds.
 */
#include "platform/TreeRegistry.h"

#include "platform/RegistryKeys.h"

#include <QSet>

#include <utility>

namespace platform {

// Seeds the class table so conformsTo can walk a chain such as AGXFamilyAccelerator ->
// IOAccelerator -> IOService -> IORegistryEntry.
TreeRegistry::TreeRegistry()
{
    // The classes the application looks at, with the families they belong to.
    registerSubclass(QStringLiteral("IOService"), QStringLiteral("IORegistryEntry"));
    registerSubclass(RegistryClass::PlatformExpert, QStringLiteral("IOService"));
    registerSubclass(QStringLiteral("IOPlatformDevice"), QStringLiteral("IOService"));
    registerSubclass(QStringLiteral("IOPMPowerSource"), QStringLiteral("IOService"));
    registerSubclass(RegistryClass::SmartBattery, QStringLiteral("IOPMPowerSource"));
    registerSubclass(QStringLiteral("AppleSMC"), QStringLiteral("IOService"));
    registerSubclass(RegistryClass::SMBIOS, QStringLiteral("IOService"));
    registerSubclass(QStringLiteral("IOHIDDevice"), QStringLiteral("IOService"));
    registerSubclass(RegistryClass::BluetoothHIDDriver, QStringLiteral("IOHIDDevice"));
    registerSubclass(QStringLiteral("IOAccelerator"), QStringLiteral("IOService"));
    registerSubclass(QStringLiteral("AGXFamilyAccelerator"), QStringLiteral("IOAccelerator"));
}

TreeRegistry::~TreeRegistry() = default;

// ---- helpers -------------------------------------------------------------------------------------

TreeRegistry::Entry *TreeRegistry::liveEntry(RegistryHandle h)
{
    // A record still kept after removal counts as absent here, so every reader treats a removed
    // entry like an unknown handle.
    auto it = m_entries.find(h);
    return it != m_entries.end() && it->live ? &*it : nullptr;
}

const TreeRegistry::Entry *TreeRegistry::liveEntry(RegistryHandle h) const
{
    auto it = m_entries.constFind(h);
    return it != m_entries.cend() && it->live ? &*it : nullptr;
}

// Handle 0 means not found and gets no reference; any other handle is retained before the caller
// gets it, and the caller must release it.
RegistryHandle TreeRegistry::answer(RegistryHandle h)
{
    if (h)
        retain(h);
    return h;
}

void TreeRegistry::collectDepthFirst(RegistryHandle root, const QString &plane, bool includeRoot, bool recursive,
                                     QList<RegistryHandle> *out) const
{
    const Entry *rootEntry = liveEntry(root);
    if (!rootEntry)
        return;
    if (includeRoot)
        out->append(root);
    // Non-recursive: only the direct children, as stored, after the optional root.
    if (!recursive) {
        out->append(rootEntry->children.value(plane));
        return;
    }
    // Depth first, children in stored order: push them reversed.
    QList<RegistryHandle> stack;
    const QList<RegistryHandle> first = rootEntry->children.value(plane);
    for (auto it = first.crbegin(); it != first.crend(); ++it)
        stack.append(*it);
    // Example: children A and B, where A has child C, give the stack [B, A]. A pops first and
    // pushes C, so the output is A, C, B.
    while (!stack.isEmpty()) {
        const RegistryHandle h = stack.takeLast();
        const Entry *e = liveEntry(h);
        // A handle whose entry is gone is skipped, and the walk goes on.
        if (!e)
            continue;
        out->append(h);
        const QList<RegistryHandle> kids = e->children.value(plane);
        for (auto it = kids.crbegin(); it != kids.crend(); ++it)
            stack.append(*it);
    }
}

// Erases the record only when it is removed, unreferenced and not inside its entryRemoved
// emission; release and removeEntry call this again when those conditions change.
void TreeRegistry::purgeIfUnused(RegistryHandle h)
{
    auto it = m_entries.find(h);
    if (it != m_entries.end() && !it->live && it->references == 0 && !it->inRemovalSignal)
        m_entries.erase(it);
}

void TreeRegistry::willReadProperties(RegistryHandle) {}

// ---- Registry --------------------------------------------------------------------------------

std::optional<QList<RegistryHandle>> TreeRegistry::matchingServices(const QString &name, bool byName)
{
    QList<RegistryHandle> all;
    // Walks the whole IOService plane, root included, and compares names or class names exactly. A
    // plane without a live root gives an empty list, never nullopt.
    collectDepthFirst(m_roots.value(kIOServicePlane), kIOServicePlane, true, true, &all);
    QList<RegistryHandle> found;
    for (RegistryHandle h : std::as_const(all)) {
        // collectDepthFirst appended only live handles, so operator[] finds existing records and
        // inserts nothing.
        const Entry &e = m_entries[h];
        if ((byName ? e.name : e.className) == name)
            found.append(h);
    }
    // Each match carries one reference that the caller must release.
    for (RegistryHandle h : std::as_const(found))
        retain(h);
    return found;
}

RegistryHandle TreeRegistry::entryFromPath(const QString &planeAndPath)
{
    // Splits at the first colon, e.g. "IODeviceTree:/a/b@1" gives plane IODeviceTree and path
    // /a/b@1. With no colon, or an empty plane, the answer is 0.
    const qsizetype colon = planeAndPath.indexOf(u':');
    if (colon <= 0)
        return 0;
    const QString plane = planeAndPath.left(colon);
    const QString path = planeAndPath.mid(colon + 1);
    if (!path.startsWith(u'/'))
        return 0;
    RegistryHandle current = m_roots.value(plane);
    if (!liveEntry(current))
        return 0;
    // Empty components are skipped, so "/" resolves to the root and "/a//b" equals "/a/b".
    const QStringList components = path.split(u'/', Qt::SkipEmptyParts);
    for (const QString &component : components) {
        RegistryHandle next = 0;
        for (RegistryHandle c : m_entries[current].children.value(plane)) {
            const Entry *e = liveEntry(c);
            if (!e)
                continue;
            // A child matches by its bare name or by name@location (b@1 above). The first match in
            // stored order wins.
            if (e->name == component
                || (!e->location.isEmpty() && e->name + u'@' + e->location == component)) {
                next = c;
                break;
            }
        }
        if (!next)
            return 0;
        current = next;
    }
    return answer(current);
}

std::optional<QList<RegistryHandle>> TreeRegistry::iterate(RegistryHandle root, const QString &plane, bool recursive)
{
    const Entry *e = liveEntry(root);
    // nullopt when root is not live or is not in the plane, that is, neither the plane's root nor
    // a child there. An in-plane leaf gives an empty list.
    if (!e || (m_roots.value(plane) != root && e->parents.value(plane).isEmpty()))
        return std::nullopt;
    QList<RegistryHandle> out;
    // The root itself is left out; each returned handle is retained.
    collectDepthFirst(root, plane, false, recursive, &out);
    for (RegistryHandle h : std::as_const(out))
        retain(h);
    return out;
}

RegistryHandle TreeRegistry::parent(RegistryHandle h, const QString &plane)
{
    const Entry *e = liveEntry(h);
    if (!e)
        return 0;
    const QList<RegistryHandle> parents = e->parents.value(plane);
    // addEntry and attachEntry each give an entry at most one parent per plane, so the first
    // parent is the only one.
    return parents.isEmpty() ? 0 : answer(parents.first());
}

RegistryHandle TreeRegistry::child(RegistryHandle h, const QString &plane)
{
    const Entry *e = liveEntry(h);
    if (!e)
        return 0;
    const QList<RegistryHandle> kids = e->children.value(plane);
    // The first child in stored order, retained, or 0 for a leaf.
    return kids.isEmpty() ? 0 : answer(kids.first());
}

PlistValue TreeRegistry::property(RegistryHandle h, const QString &key)
{
    if (!liveEntry(h))
        return PlistValue();
    // Runs the subclass refresh before the lookup, so the value read is current.
    willReadProperties(h);
    const Entry *e = liveEntry(h);      // the hook may have changed or removed the entry
    return e ? e->properties.value(key) : PlistValue();
}

std::optional<PlistValue::Dict> TreeRegistry::properties(RegistryHandle h)
{
    if (!liveEntry(h))
        return std::nullopt;
    willReadProperties(h);
    const Entry *e = liveEntry(h);
    if (!e)
        return std::nullopt;
    // A copy of the whole dictionary, taken after the refresh hook ran.
    return e->properties;
}

QString TreeRegistry::className(RegistryHandle h)
{
    const Entry *e = liveEntry(h);
    // Removed or unknown handles answer an empty string, the same as an entry that has none.
    return e ? e->className : QString();
}

QString TreeRegistry::name(RegistryHandle h)
{
    const Entry *e = liveEntry(h);
    return e ? e->name : QString();
}

QString TreeRegistry::location(RegistryHandle h)
{
    const Entry *e = liveEntry(h);
    return e ? e->location : QString();
}

bool TreeRegistry::conformsTo(RegistryHandle h, const QString &cls)
{
    const Entry *e = liveEntry(h);
    if (!e || cls.isEmpty())
        return false;
    // Example: an AGXFamilyAccelerator entry checked against IOHIDDevice climbs to
    // IORegistryEntry, whose superclass is empty, and answers false.
    QString current = e->className;
    // The bound guards against a table that loops.
    for (int step = 0; step < 64 && !current.isEmpty(); ++step) {
        if (current == cls)
            return true;
        current = m_superclasses.value(current);
    }
    return false;
}

void TreeRegistry::retain(RegistryHandle h)
{
    // Counts on any known record, live or removed, so references taken before a removal can still
    // be dropped later.
    auto it = m_entries.find(h);
    if (it == m_entries.end())
        return;
    ++it->references;
    ++m_totalReferences;
}

void TreeRegistry::release(RegistryHandle h)
{
    auto it = m_entries.find(h);
    // An unknown handle, or a release beyond the retains, changes nothing, so neither counter goes
    // negative.
    if (it == m_entries.end() || it->references == 0)
        return;
    --it->references;
    --m_totalReferences;
    // The last release of a removed entry erases its record.
    purgeIfUnused(h);
}

int TreeRegistry::referenceCount(RegistryHandle h) const
{
    auto it = m_entries.constFind(h);
    return it == m_entries.cend() ? 0 : it->references;
}

int TreeRegistry::totalReferenceCount() const
{
    // The sum of all per-entry references, kept in step by retain and release.
    return m_totalReferences;
}

// ---- Building and changing -------------------------------------------------------------------

RegistryHandle TreeRegistry::addEntry(RegistryHandle parentHandle, const QString &plane, const QString &cls,
                                      const QString &entryName, const PlistValue::Dict &props,
                                      const QString &entryLocation)
{
    if (plane.isEmpty())
        return 0;
    if (parentHandle == 0) {
        // removeEntry erases a removed root from m_roots, so its plane can take a new root here.
        if (liveEntry(m_roots.value(plane)))
            return 0;
    } else {
        const Entry *p = liveEntry(parentHandle);
        // The parent must itself be in the plane: the plane's root, or an entry with a parent
        // there.
        if (!p || (m_roots.value(plane) != parentHandle && p->parents.value(plane).isEmpty()))
            return 0;
    }
    // Handles start at 1 and only grow, so 0 stays free to mean none and a removed handle is never
    // handed out again.
    const RegistryHandle h = m_nextHandle++;
    Entry e;
    e.className = cls;
    e.name = entryName;
    e.location = entryLocation;
    e.properties = props;
    if (parentHandle) {
        e.parents[plane].append(parentHandle);
        m_entries[parentHandle].children[plane].append(h);
    } else {
        m_roots.insert(plane, h);
    }
    // Inserted before entryAdded, so slots can already read the new entry.
    m_entries.insert(h, std::move(e));
    emit entryAdded(h);
    return h;
}

bool TreeRegistry::attachEntry(RegistryHandle parentHandle, const QString &plane, RegistryHandle h)
{
    const Entry *p = liveEntry(parentHandle);
    const Entry *e = liveEntry(h);
    if (!p || !e || plane.isEmpty() || parentHandle == h)
        return false;
    if (m_roots.value(plane) != parentHandle && p->parents.value(plane).isEmpty())
        return false;
    // An entry may have only one place per plane: it must be neither the plane's root nor have a
    // parent there already.
    if (m_roots.value(plane) == h || !e->parents.value(plane).isEmpty())
        return false;
    m_entries[h].parents[plane].append(parentHandle);
    m_entries[parentHandle].children[plane].append(h);
    return true;
}

bool TreeRegistry::removeEntry(RegistryHandle h)
{
    if (!liveEntry(h))
        return false;
    // The entry and everything below it, in every plane, ancestors first.
    QList<RegistryHandle> subtree;
    QSet<RegistryHandle> seen;
    // seen stops an entry that lies below h in more than one plane from being listed twice.
    QList<RegistryHandle> stack{h};
    while (!stack.isEmpty()) {
        const RegistryHandle current = stack.takeLast();
        if (seen.contains(current) || !liveEntry(current))
            continue;
        seen.insert(current);
        subtree.append(current);
        const Entry &e = m_entries[current];
        // Children of every plane are pushed reversed, so each plane's children are visited in
        // stored order and every entry comes after its ancestors.
        for (auto it = e.children.cbegin(); it != e.children.cend(); ++it)
            for (auto c = it->crbegin(); c != it->crend(); ++c)
                stack.append(*c);
    }
    // Unlink from parents that stay, drop plane roots, mark as gone.
    for (RegistryHandle current : std::as_const(subtree)) {
        Entry &e = m_entries[current];
        for (auto it = e.parents.cbegin(); it != e.parents.cend(); ++it) {
            for (RegistryHandle p : *it) {
                // Parents inside the subtree are skipped, because their own lists are cleared
                // anyway.
                if (seen.contains(p))
                    continue;
                auto pit = m_entries.find(p);
                if (pit != m_entries.end())
                    pit->children[it.key()].removeAll(current);
            }
        }
        e.parents.clear();
        e.children.clear();
        e.properties.clear();
        e.live = false;
        // Keeps purgeIfUnused from erasing the record while slots run, even when no one holds a
        // reference.
        e.inRemovalSignal = true;
    }
    // Any subtree entry that is a root, in this plane or another, leaves m_roots, so that plane
    // can take a new root.
    for (auto it = m_roots.begin(); it != m_roots.end();) {
        if (seen.contains(it.value()))
            it = m_roots.erase(it);
        else
            ++it;
    }
    // Signals go out only after every entry is unlinked, deepest first, so slots see all of them
    // as no longer live.
    for (auto it = subtree.crbegin(); it != subtree.crend(); ++it)
        emit entryRemoved(*it);
    // After the signals, unreferenced records are erased; referenced ones wait for their last
    // release.
    for (RegistryHandle current : std::as_const(subtree)) {
        auto it = m_entries.find(current);
        if (it != m_entries.end())
            it->inRemovalSignal = false;
        purgeIfUnused(current);
    }
    return true;
}

bool TreeRegistry::setProperty(RegistryHandle h, const QString &key, const PlistValue &value)
{
    // A null value means removal, so a stored property is never null.
    if (value.isNull())
        return removeProperty(h, key);
    Entry *e = liveEntry(h);
    if (!e)
        return false;
    auto it = e->properties.find(key);
    // Setting an equal value succeeds without a signal.
    if (it != e->properties.end() && *it == value)
        return true;
    e->properties.insert(key, value);
    emit propertiesChanged(h);
    return true;
}

bool TreeRegistry::removeProperty(RegistryHandle h, const QString &key)
{
    Entry *e = liveEntry(h);
    if (!e)
        return false;
    // Removing a key that is absent succeeds without a signal.
    if (e->properties.remove(key) == 0)
        return true;
    emit propertiesChanged(h);
    return true;
}

bool TreeRegistry::setProperties(RegistryHandle h, const PlistValue::Dict &props)
{
    Entry *e = liveEntry(h);
    if (!e)
        return false;
    // An equal dictionary emits nothing. Otherwise the whole dictionary is swapped, which drops
    // any key absent from props.
    if (e->properties == props)
        return true;
    e->properties = props;
    emit propertiesChanged(h);
    return true;
}

void TreeRegistry::registerSubclass(const QString &childClass, const QString &parentClass)
{
    // Empty names and self-parenting are ignored; a later call for the same child replaces its
    // parent.
    if (!childClass.isEmpty() && childClass != parentClass)
        m_superclasses.insert(childClass, parentClass);
}

QString TreeRegistry::superclass(const QString &cls) const
{
    return m_superclasses.value(cls);
}

// ---- Inspection ------------------------------------------------------------------------------

bool TreeRegistry::isLive(RegistryHandle h) const
{
    return liveEntry(h) != nullptr;
}

RegistryHandle TreeRegistry::rootEntry(const QString &plane) const
{
    const RegistryHandle h = m_roots.value(plane);
    // 0 when the plane has no live root. Like the other inspection methods, this adds no
    // reference.
    return liveEntry(h) ? h : 0;
}

QList<RegistryHandle> TreeRegistry::childEntries(RegistryHandle h, const QString &plane) const
{
    const Entry *e = liveEntry(h);
    return e ? e->children.value(plane) : QList<RegistryHandle>();
}

QList<RegistryHandle> TreeRegistry::entriesInPlane(const QString &plane) const
{
    QList<RegistryHandle> out;
    // Empty for a plane without a live root.
    collectDepthFirst(m_roots.value(plane), plane, true, true, &out);
    return out;
}

} // namespace platform
