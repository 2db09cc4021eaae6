/*
 * Reads the power_supply and dmi/id directories of a sysfs tree afresh on every call. Supply names
 * are listed and filtered to kernel-like names. Each supply is parsed from its uevent, and type
 * and scope come from an earlier reading or their own files when the uevent lacks them.
 * logNewErrors compares each round's errors with the last round's so that only new ones are warned
 * about. dmi applies DmiTable's placeholder test to the dmi/id files.
 */
#include "platform/linux/sysfs/SysfsReader.h"

#include "platform/linux/sysfs/DmiTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace platform {

namespace {
QString powerSupplyDir(const QString &root)
{
    return root + QStringLiteral("/class/power_supply");
}

// Names as the kernel makes them; anything else in the directory is not a supply.
bool isPlausibleName(const QString &name)
{
    // Example: "BAT0" passes; "my bat" fails on the space (0x20), and any non-ASCII name fails on
    // a code above 0x7e.
    if (name.isEmpty() || name.size() > 255 || name == u"." || name == u"..")
        return false;
    for (QChar c : name) {
        if (c.unicode() < 0x21 || c.unicode() > 0x7e || c == u'/')
            return false;
    }
    return true;
}
} // namespace

SysfsReader::SysfsReader(QString root) : m_root(std::move(root))
{
    // Trailing slashes go so that root + "/class/..." gives no "//": "/sys//" becomes "/sys",
    // while "/" stays as it is because the size must exceed 1.
    while (m_root.size() > 1 && m_root.endsWith(u'/'))
        m_root.chop(1);
}

std::optional<QByteArray> SysfsReader::readFile(const QString &path, qint64 maxBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // One byte beyond maxBytes is read. With the default limit, this extra byte is what lets
    // Uevent::parse see an oversized uevent and record an error for it.
    QByteArray data = file.read(maxBytes + 1);
    // A read error after a successful open gives nullopt, not the partial data.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return data;
}

QStringList SysfsReader::powerSupplyNames() const
{
    QDir dir(powerSupplyDir(m_root));
    QStringList names;
    // Sorted by name, which is the order powerSupplies returns.
    const QStringList entries = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &n : entries) {
        if (isPlausibleName(n))
            names << n;
    }
    return names;
}

std::optional<PowerSupply> SysfsReader::powerSupply(const QString &name, const PowerSupply *known) const
{
    if (!isPlausibleName(name))
        return std::nullopt;
    // The name check above keeps a name with '/' or ".." from building a path outside
    // class/power_supply.
    const QString dir = powerSupplyDir(m_root) + u'/' + name;
    const QString ueventPath = dir + QStringLiteral("/uevent");
    Uevent attributes;
    if (const auto text = readFile(ueventPath)) {
        attributes = Uevent::parse(*text, ueventPath);
    } else {
        // Only a missing directory means the supply is gone (for example, removed between listing
        // and reading). An existing directory with an unreadable uevent still gives a supply, with
        // no attributes and one error.
        if (!QFileInfo(dir).isDir())
            return std::nullopt;
        attributes.addError(QStringLiteral("%1 cannot be read; the supply reports nothing").arg(ueventPath));
    }

    // Older kernels leave type (and some drivers scope) out of the uevent.
    for (const QString &key : {QStringLiteral("type"), QStringLiteral("scope")}) {
        if (attributes.contains(key))
            continue;
        // With known, its value is taken or nothing is, and the file is never opened. A key that
        // known lacks therefore stays absent.
        if (known) {
            if (const auto text = known->text(key))
                attributes.set(key, *text, dir + u'/' + key);
            continue;
        }
        const QString path = dir + u'/' + key;
        // Type and scope are single words, so 256 bytes bound the read.
        if (const auto text = readFile(path, 256))
            attributes.set(key, QString::fromUtf8(*text), path);
    }
    return PowerSupply(name, attributes);
}

QList<PowerSupply> SysfsReader::powerSupplies() const
{
    QList<PowerSupply> result;
    for (const QString &name : powerSupplyNames()) {
        // A supply that vanished after listing gives nullopt and is left out.
        if (auto supply = powerSupply(name))
            result << *supply;
    }
    return result;
}

void SysfsReader::logNewErrors(const QList<PowerSupply> &supplies, QStringList *reported,
                               const QLoggingCategory &category)
{
    // Example: round one has errors {A, B} and reported {}, so A and B are logged. Round two has
    // {B}, so nothing is logged and reported becomes {B}. If A comes back in round three, it is
    // logged again.
    QStringList errors;
    for (const PowerSupply &s : supplies)
        errors << s.attributes().errors();
    for (const QString &e : std::as_const(errors)) {
        if (!reported->contains(e))
            qCWarning(category).noquote() << e;
    }
    *reported = errors;
}

QMap<QString, QString> SysfsReader::dmi() const
{
    QMap<QString, QString> result;
    QDir dir(m_root + QStringLiteral("/class/dmi/id"));
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    for (const QString &f : files) {
        // These two files combine many fields in one text instead of holding one value.
        if (f == u"uevent" || f == u"modalias")
            continue;
        const auto text = readFile(dir.filePath(f), 4096);   // unreadable (root-only) files are skipped
        if (!text)
            continue;
        const QString value = QString::fromUtf8(*text).trimmed();
        // The placeholder test gets the raw bytes trimmed, which is the form
        // DmiTable::isPlaceholder takes; a value that passes is stored as UTF-8 text.
        if (!value.isEmpty() && !DmiTable::isPlaceholder(text->trimmed()))
            result.insert(f, value);
    }
    return result;
}

} // namespace platform
