/*
 * Builds the tree registry from the dump in its constructor, one plane at a time. addPlane walks
 * the nested entry dicts and calls addEntry for each, parents before children, so every child
 * receives its parent's handle.
 */
#include "platform/dump/DumpRegistry.h"

#include "platform/RegistryKeys.h"

#include <QLoggingCategory>

namespace platform {

namespace {
Q_LOGGING_CATEGORY(lcDumpRegistry, "ampervale.registry")
} // namespace

DumpRegistry::DumpRegistry(const DumpFile &dump)
{
    addPlane(kIOServicePlane, dump.value(DumpKey::IORegistry));
    addPlane(kIODeviceTreePlane, dump.value(DumpKey::IODeviceTree));
}

void DumpRegistry::addPlane(const QString &plane, const PlistValue &rootValue)
{
    if (rootValue.isNull())
        return;
    // The value pointers point into rootValue, which stays alive for the whole call.
    struct Pending { const PlistValue *value; RegistryHandle parent; };
    QList<Pending> stack;
    if (const PlistValue::Array *roots = rootValue.array()) {
        // An array root gets one synthetic parent entry, while a single dict root is added with
        // parent 0 as the top of the plane.
        const RegistryHandle root = addEntry(0, plane, QStringLiteral("IORegistryEntry"), QStringLiteral("Root"));
        for (auto it = roots->crbegin(); it != roots->crend(); ++it)
            stack.append({&*it, root});
    } else {
        stack.append({&rootValue, 0});
    }
    // Depth first with an explicit stack; children are pushed reversed so they join in order.
    while (!stack.isEmpty()) {
        // Taking from the end after reversed pushes gives preorder. For children [A, B], B and
        // then A are pushed; A is popped and added first, and A's own children are handled before
        // B.
        const Pending item = stack.takeLast();
        const PlistValue::Dict *dict = item.value->dict();
        if (!dict) {
            qCWarning(lcDumpRegistry) << "DumpRegistry: skipping a registry entry that is not a dictionary in plane"
                                      << plane;
            continue;
        }
        // A missing or non-string class gives an empty class, and the entry name then falls back
        // to that empty class.
        const QString cls = dict->value(DumpKey::EntryClass).stringValue().value_or(QString());
        const PlistValue nameValue = dict->value(DumpKey::EntryName);
        const QString entryName = nameValue.string() ? *nameValue.string() : cls;
        const PlistValue locationValue = dict->value(DumpKey::EntryLocation);
        const QString entryLocation = locationValue.string() ? *locationValue.string() : QString();
        PlistValue::Dict props = *dict;
        props.remove(DumpKey::EntryClass);
        props.remove(DumpKey::EntryName);
        props.remove(DumpKey::EntryLocation);
        props.remove(DumpKey::EntryChildren);
        const RegistryHandle h = addEntry(item.parent, plane, cls, entryName, props, entryLocation);
        // When addEntry answers 0, the entry's children are never visited.
        if (!h)
            continue;
        const auto childrenIt = dict->constFind(DumpKey::EntryChildren);
        if (childrenIt == dict->cend())
            continue;
        const PlistValue::Array *children = childrenIt->array();
        if (!children) {
            qCWarning(lcDumpRegistry) << "DumpRegistry: IORegistryEntryChildren of" << entryName << "is not an array";
            continue;
        }
        for (auto it = children->crbegin(); it != children->crend(); ++it)
            stack.append({&*it, h});
    }
}

std::unique_ptr<Registry> createDumpRegistry(const DumpFile &dump)
{
    return std::make_unique<DumpRegistry>(dump);
}

} // namespace platform
