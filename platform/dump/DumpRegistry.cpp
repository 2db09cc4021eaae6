#include "platform/dump/DumpRegistry.h"

#include <QLoggingCategory>

namespace platform {

namespace {
Q_LOGGING_CATEGORY(lcDumpRegistry, "ampervale.registry")

const QString kClassKey = QStringLiteral("IOObjectClass");
const QString kNameKey = QStringLiteral("IORegistryEntryName");
const QString kLocationKey = QStringLiteral("IORegistryEntryLocation");
const QString kChildrenKey = QStringLiteral("IORegistryEntryChildren");
} // namespace

DumpRegistry::DumpRegistry(const DumpFile &dump)
{
    addPlane(kIOServicePlane, dump.value(QStringLiteral("IORegistry")));
    addPlane(kIODeviceTreePlane, dump.value(QStringLiteral("IODeviceTree")));
}

void DumpRegistry::addPlane(const QString &plane, const PlistValue &rootValue)
{
    if (rootValue.isNull())
        return;
    struct Pending { const PlistValue *value; RegistryHandle parent; };
    QList<Pending> stack;
    if (const PlistValue::Array *roots = rootValue.array()) {
        const RegistryHandle root = addEntry(0, plane, QStringLiteral("IORegistryEntry"), QStringLiteral("Root"));
        for (auto it = roots->crbegin(); it != roots->crend(); ++it)
            stack.append({&*it, root});
    } else {
        stack.append({&rootValue, 0});
    }
    // Depth first with an explicit stack; children are pushed reversed so they join in order.
    while (!stack.isEmpty()) {
        const Pending item = stack.takeLast();
        const PlistValue::Dict *dict = item.value->dict();
        if (!dict) {
            qCWarning(lcDumpRegistry) << "DumpRegistry: skipping a registry entry that is not a dictionary in plane"
                                      << plane;
            continue;
        }
        const QString cls = dict->value(kClassKey).stringValue().value_or(QString());
        const PlistValue nameValue = dict->value(kNameKey);
        const QString entryName = nameValue.string() ? *nameValue.string() : cls;
        const PlistValue locationValue = dict->value(kLocationKey);
        const QString entryLocation = locationValue.string() ? *locationValue.string() : QString();
        PlistValue::Dict props = *dict;
        props.remove(kClassKey);
        props.remove(kNameKey);
        props.remove(kLocationKey);
        props.remove(kChildrenKey);
        const RegistryHandle h = addEntry(item.parent, plane, cls, entryName, props, entryLocation);
        if (!h)
            continue;
        const auto childrenIt = dict->constFind(kChildrenKey);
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
