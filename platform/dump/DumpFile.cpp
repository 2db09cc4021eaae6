/*
 * Turns a registry dump file into the normalised top-level dict that the dump backends read. load
 * parses the file and passes the root to fromValue, which decides whether that root is the plain
 * archive form or a dict of facility keys.
 */
#include "platform/dump/DumpFile.h"

#include "platform/RegistryKeys.h"
#include "platform/core/PropertyList.h"

#include <QLoggingCategory>

namespace platform {

namespace {
Q_LOGGING_CATEGORY(lcDump, "ampervale.dump")
} // namespace

DumpFile DumpFile::load(const QString &path)
{
    QString error;
    const std::optional<PlistValue> root = PropertyList::readFile(path, &error);
    // A parse failure carries its reason in error, and the call still returns an empty dump
    // instead of failing.
    if (!root) {
        qCWarning(lcDump).noquote() << "DumpFile: cannot load registry dump" << path << "-" << error;
        return DumpFile();
    }
    DumpFile dump = fromValue(*root);
    // Only a dict or array root gets this warning, because fromValue has already warned about any
    // other kind of root.
    if (dump.isEmpty() && (root->isDict() || root->isArray()))
        qCWarning(lcDump).noquote() << "DumpFile: registry dump" << path << "holds no registry entries or facts";
    return dump;
}

DumpFile DumpFile::fromValue(const PlistValue &root)
{
    DumpFile dump;
    if (const PlistValue::Dict *dict = root.dict()) {
        // A registry entry at the top is the plain archive form: the root of the service plane.
        if (dict->contains(DumpKey::EntryClass) || dict->contains(DumpKey::EntryName) || dict->contains(DumpKey::EntryChildren))
            dump.m_contents.insert(DumpKey::IORegistry, root);
        else
            dump.m_contents = *dict;
    } else if (root.isArray()) {
        dump.m_contents.insert(DumpKey::IORegistry, root);
    } else {
        qCWarning(lcDump) << "DumpFile: a registry dump must be a dictionary or an array, not" << root.description().left(80);
    }
    return dump;
}

} // namespace platform
