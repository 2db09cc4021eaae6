/*
 * Wraps a registry handle under a reference-count rule: each object holds one retain, taken in the
 * constructor and given back in the destructor. Registry lookups answer handles that already carry
 * a reference for the caller, so adoptLookup wraps them and releases that extra one. The static
 * finders tell an empty argument (nullopt) apart from a failed lookup (an empty list). The
 * instance accessors read the entry's properties and convert them to typed values.
 */
#include "device_data/QVSIORegistryEntry.h"

#include <QStringDecoder>

#include <cmath>

using platform::PlistValue;
using platform::Registry;
using platform::RegistryHandle;

namespace {

// Wraps a handle a lookup answered (with one reference for the caller) and gives that reference
// back, so that the object's own reference is the only one left.
QVSIORegistryEntry::Pointer adoptLookup(RegistryHandle h)
{
    if (!h)
        return nullptr;
    auto entry = QVSIORegistryEntry::withIOKitHandle(h);
    Registry::shared().release(h);
    return entry;
}

QVSIORegistryEntry::List adoptAll(const QList<RegistryHandle> &handles)
{
    QVSIORegistryEntry::List out;
    out.reserve(handles.size());
    for (RegistryHandle h : handles)
        if (auto entry = adoptLookup(h))
            out.append(std::move(entry));
    return out;
}

} // namespace

QVSIORegistryEntry::QVSIORegistryEntry(RegistryHandle ioKitHandle)
    : m_handle(ioKitHandle)
{
    // A null handle is held without a retain, and the destructor likewise skips the release.
    if (m_handle)
        Registry::shared().retain(m_handle);
}

QVSIORegistryEntry::~QVSIORegistryEntry()
{
    if (m_handle)
        Registry::shared().release(m_handle);
}

QVSIORegistryEntry::Pointer QVSIORegistryEntry::withIOKitHandle(RegistryHandle ioKitHandle)
{
    if (!ioKitHandle)
        return nullptr;
    return std::make_shared<QVSIORegistryEntry>(ioKitHandle);
}

std::optional<QVSIORegistryEntry::List> QVSIORegistryEntry::serviceObjectsMatchingName(const QString &name)
{
    return serviceObjectsMatching(name, false);
}

std::optional<QVSIORegistryEntry::List> QVSIORegistryEntry::serviceObjectsMatching(const QString &name, bool asName)
{
    if (name.isEmpty())
        return std::nullopt;
    const auto handles = Registry::shared().matchingServices(name, asName);
    // A failed registry lookup still answers an empty list; only the empty name gives nullopt.
    if (!handles)
        return List();
    return adoptAll(*handles);
}

std::optional<QVSIORegistryEntry::List> QVSIORegistryEntry::serviceObjectsContainingPropertyWithKey(const QString &key)
{
    if (key.isEmpty())
        return std::nullopt;
    Registry &registry = Registry::shared();
    // The root path is the plane name followed by ":/".
    const RegistryHandle root = registry.entryFromPath(platform::kIOServicePlane + QStringLiteral(":/"));
    if (!root)
        return List();
    const auto all = registry.iterate(root, platform::kIOServicePlane, true);
    registry.release(root);
    if (!all)
        return List();
    List out;
    for (RegistryHandle h : *all) {
        // Each handle the iteration answers is released at the end of the loop; matches are
        // wrapped first, which retains them, so only the wrapper's reference stays.
        if (!registry.property(h, key).isNull())
            out.append(withIOKitHandle(h));
        registry.release(h);
    }
    return out;
}

QVSIORegistryEntry::Pointer QVSIORegistryEntry::registryEntryInPlane(const QString &plane, const QString &absolutePath)
{
    if (plane.isEmpty() || absolutePath.isEmpty())
        return nullptr;
    // The lookup path is the plane, a colon and the absolute path.
    return adoptLookup(Registry::shared().entryFromPath(plane + u':' + absolutePath));
}

QVSIORegistryEntry::Pointer QVSIORegistryEntry::parentServiceEntry() const
{
    if (!m_handle)
        return nullptr;
    return adoptLookup(Registry::shared().parent(m_handle, platform::kIOServicePlane));
}

QVSIORegistryEntry::Pointer QVSIORegistryEntry::childServiceEntry() const
{
    if (!m_handle)
        return nullptr;
    return adoptLookup(Registry::shared().child(m_handle, platform::kIOServicePlane));
}

std::optional<QString> QVSIORegistryEntry::driverClassName() const
{
    if (!m_handle)
        return std::nullopt;
    Registry &registry = Registry::shared();
    RegistryHandle current = m_handle;
    registry.retain(current);              // a reference of our own for the walk
    PlistValue ioClass;
    for (;;) {
        // Walks up the service plane until an entry has CFBundleIdentifier and answers that
        // entry's IOClass. Every step releases the handle it leaves, and parent answers the next
        // one with a reference of its own.
        if (!registry.property(current, QStringLiteral("CFBundleIdentifier")).isNull()) {
            ioClass = registry.property(current, QStringLiteral("IOClass"));
            registry.release(current);
            break;
        }
        const RegistryHandle up = registry.parent(current, platform::kIOServicePlane);
        registry.release(current);
        // Reaching the root without a bundle identifier leaves ioClass null, so the answer is
        // nullopt.
        if (!up)
            break;
        current = up;
    }
    // An IOClass that is not text also answers nullopt.
    if (const QString *s = ioClass.string())
        return *s;
    return std::nullopt;
}

std::optional<PlistValue::Dict> QVSIORegistryEntry::properties() const
{
    if (!m_handle)
        return std::nullopt;
    return Registry::shared().properties(m_handle);
}

PlistValue QVSIORegistryEntry::value(const QString &name) const
{
    if (!m_handle)
        return PlistValue();
    return Registry::shared().property(m_handle, name);
}

bool QVSIORegistryEntry::hasValueWithName(const QString &name) const
{
    // Any present value counts, including an empty string or a false boolean.
    return !value(name).isNull();
}

std::optional<QString> QVSIORegistryEntry::stringValueWithName(const QString &name) const
{
    const PlistValue v = value(name);
    if (const QString *s = v.string())
        return *s;
    if (const QByteArray *d = v.data()) {
        // Data is read as UTF-8 up to its first NUL, so "AB\0CD" gives "AB"; bytes that do not
        // decode answer nullopt.
        const qsizetype nul = d->indexOf('\0');
        const QByteArray text = nul < 0 ? *d : d->left(nul);
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        QString decoded = decoder.decode(text);
        if (decoder.hasError())
            return std::nullopt;
        return decoded;
    }
    return std::nullopt;
}

qint64 QVSIORegistryEntry::integerValueWithName(const QString &name) const
{
    const PlistValue v = value(name);
    // Integers come back as they are; reals are truncated toward zero, so -2.7 gives -2 and 1e19
    // gives -1.
    if (const auto i = v.integer())
        return *i;
    if (const auto r = v.real()) {
        // Only reals whose integer part fits answer a value: [-2^63, 2^63).
        constexpr double kTwoTo63 = 9223372036854775808.0;
        if (std::isfinite(*r) && *r >= -kTwoTo63 && *r < kTwoTo63)
            return qint64(std::trunc(*r));
    }
    // -1 also covers a missing or non-numeric value, so it cannot be told apart from a stored -1.
    return -1;
}

bool QVSIORegistryEntry::boolValueWithName(const QString &name) const
{
    // A missing or non-boolean value reads false.
    return value(name).boolean().value_or(false);
}

std::optional<PlistValue::Array> QVSIORegistryEntry::arrayValueWithName(const QString &name) const
{
    const PlistValue v = value(name);
    if (const PlistValue::Array *a = v.array())
        return *a;
    return std::nullopt;
}

QString QVSIORegistryEntry::description() const
{
    const auto props = properties();
    // An entry without a handle, or whose properties cannot be read, prints (null).
    return QStringLiteral("QVSIORegistryEntry: %1\n")
        .arg(props ? PlistValue(*props).description() : QStringLiteral("(null)"));
}
