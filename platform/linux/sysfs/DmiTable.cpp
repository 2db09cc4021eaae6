/*
 * Produces the raw SMBIOS table of a sysfs root. It returns the firmware's own table when it can
 * be read and fits in 4 MiB. Otherwise it builds one from the /class/dmi/id files, dropping empty,
 * NUL-bearing and placeholder values. The built table holds structures of types 0, 1, 2 and 3 with
 * handles 0 to 3, then an end-of-table structure of type 127. Structure assembles each formatted
 * area, then its string set.
 */
#include "platform/linux/sysfs/DmiTable.h"

#include "platform/core/Log.h"
#include "platform/linux/sysfs/SysfsReader.h"

#include <QDir>
#include <QList>
#include <QUuid>

namespace platform {

namespace {

constexpr qint64 kMaxTableBytes = 4 * 1024 * 1024;
constexpr qint64 kMaxDmiFileBytes = 4096;
constexpr quint8 kUnknownWakeUpType = 0x02;
constexpr quint8 kUnknownEnclosureType = 0x02;

// One structure being made: the formatted area and its string set.
class Structure
{
public:
    Structure(quint8 type, quint16 handle)
    {
        // The header is type, length and a little-endian handle; its length byte is filled in by
        // bytes().
        m_bytes.append(char(type));
        m_bytes.append(char(0));   // the length, set by bytes()
        m_bytes.append(char(handle & 0xFF));
        m_bytes.append(char(handle >> 8));
    }

    void addByte(quint8 value) { m_bytes.append(char(value)); }
    void addWord(quint16 value) { addByte(quint8(value & 0xFF)); addByte(quint8(value >> 8)); }
    void addRaw(const QByteArray &bytes) { m_bytes.append(bytes); }
    // A string reference: 0 for an empty text, else its 1-based index in the set.
    void addString(const QByteArray &text)
    {
        if (text.isEmpty()) {
            addByte(0);
            return;
        }
        m_strings.append(text);
        // For example, the second non-empty text of a structure is referenced as 2, and an empty
        // one takes no slot.
        addByte(quint8(m_strings.size()));
    }

    QByteArray bytes() const
    {
        QByteArray out = m_bytes;
        // The length covers the formatted area with its 4-byte header and excludes the strings;
        // for example, the end-of-table structure has length 4.
        out[1] = char(quint8(m_bytes.size()));
        // With no strings, the area is followed by two NULs. With strings "A" and "B" it is
        // followed by "A\0B\0\0": each string ends with a NUL, and one more NUL ends the set.
        if (m_strings.isEmpty())
            return out + QByteArray(2, '\0');
        for (const QByteArray &s : m_strings)
            out += s + '\0';
        return out + '\0';
    }

private:
    QByteArray m_bytes;
    QList<QByteArray> m_strings;
};

// The 16 bytes of the UUID field: the first three fields little-endian, as the kernel prints them
// from a table of version 2.6 or later. Zeros when the text is missing or not a UUID.
QByteArray uuidField(const QByteArray &text)
{
    const QUuid uuid = QUuid::fromString(QLatin1StringView(text));
    // Text that does not parse also gives a null QUuid, so it falls back to zeros.
    if (uuid.isNull())
        return QByteArray(16, '\0');
    QByteArray out;
    // data1 is written low byte first: 0x12345678 becomes 78 56 34 12; data2 and data3 likewise,
    // and data4's 8 bytes are kept in order.
    for (int i = 0; i < 4; ++i)
        out.append(char((uuid.data1 >> (8 * i)) & 0xFF));
    for (int i = 0; i < 2; ++i)
        out.append(char((uuid.data2 >> (8 * i)) & 0xFF));
    for (int i = 0; i < 2; ++i)
        out.append(char((uuid.data3 >> (8 * i)) & 0xFF));
    for (unsigned char b : uuid.data4)
        out.append(char(b));
    return out;
}

} // namespace

std::optional<QByteArray> DmiTable::read(const QString &sysRoot)
{
    if (auto table = readFirmwareTable(sysRoot))
        return table;
    return synthesise(sysRoot);
}

std::optional<QByteArray> DmiTable::readFirmwareTable(const QString &sysRoot)
{
    const QString path = sysRoot + QStringLiteral("/firmware/dmi/tables/DMI");
    const auto data = SysfsReader::readFile(path, kMaxTableBytes);
    // A missing, unreadable or empty table falls back to synthesising.
    if (!data || data->isEmpty())
        return std::nullopt;
    if (data->size() > kMaxTableBytes) {
        qCCritical(lcMachine).noquote()
            << QStringLiteral("DmiTable: %1 is larger than %2 bytes; using the identity files instead.")
                   .arg(path)
                   .arg(kMaxTableBytes);
        return std::nullopt;
    }
    return data;
}

QMap<QString, QByteArray> DmiTable::readIdentityFiles(const QString &sysRoot)
{
    QMap<QString, QByteArray> files;
    const QDir dir(sysRoot + QStringLiteral("/class/dmi/id"));
    const QStringList names = dir.entryList(QDir::Files, QDir::Name);
    for (const QString &name : names) {
        // These two files are skipped because they are not single identity values.
        if (name == u"uevent" || name == u"modalias")
            continue;
        const auto text = SysfsReader::readFile(dir.filePath(name), kMaxDmiFileBytes);   // root-only files are skipped
        if (!text)
            continue;
        // A value is cut to 4096 bytes and trimmed, and dropped when empty, containing a NUL or a
        // placeholder.
        const QByteArray value = text->left(kMaxDmiFileBytes).trimmed();
        if (!value.isEmpty() && !value.contains('\0') && !isPlaceholder(value))
            files.insert(name, value);
    }
    return files;
}

bool DmiTable::isPlaceholder(const QByteArray &value)
{
    static const char *const fillers[] = {
        "to be filled by o.e.m.", "to be filled by oem", "default string", "system product name",
        "system manufacturer", "system version", "system serial number", "base board product name",
        "not specified", "not applicable", "o.e.m.", "oem",
        "type1productconfigid", "123456789", "0123456789",
    };
    // The match is on the whole text, ignoring case: "To Be Filled By O.E.M." matches, "Acme OEM"
    // does not.
    const QByteArray text = value.trimmed().toLower();
    for (const char *filler : fillers) {
        if (text == filler)
            return true;
    }
    return false;
}

std::optional<QByteArray> DmiTable::synthesise(const QString &sysRoot)
{
    const QMap<QString, QByteArray> files = readIdentityFiles(sysRoot);
    // With no usable identity file there is no table at all, not an empty one.
    if (files.isEmpty())
        return std::nullopt;
    return synthesise(files);
}

QByteArray DmiTable::synthesise(const QMap<QString, QByteArray> &files)
{
    // A missing file gives an empty text, which addString turns into string reference 0.
    const auto file = [&files](const char *name) { return files.value(QLatin1StringView(name)).trimmed(); };
    QByteArray table;

    Structure firmware(0, 0x0000);
    firmware.addString(file("bios_vendor"));
    firmware.addString(file("bios_version"));
    firmware.addWord(0);   // starting address segment: not known
    firmware.addString(file("bios_date"));
    table += firmware.bytes();

    Structure system(1, 0x0001);
    system.addString(file("sys_vendor"));
    system.addString(file("product_name"));
    system.addString(file("product_version"));
    system.addString(file("product_serial"));
    system.addRaw(uuidField(file("product_uuid")));
    system.addByte(kUnknownWakeUpType);
    system.addString(file("product_sku"));
    system.addString(file("product_family"));
    table += system.bytes();

    Structure board(2, 0x0002);
    board.addString(file("board_vendor"));
    board.addString(file("board_name"));
    board.addString(file("board_version"));
    board.addString(file("board_serial"));
    board.addString(file("board_asset_tag"));
    table += board.bytes();

    Structure enclosure(3, 0x0003);
    enclosure.addString(file("chassis_vendor"));
    bool ok = false;
    const uint type = file("chassis_type").toUInt(&ok);
    // A chassis type from 1 to 0x7F is kept, for example "10" gives 10. "0", text that is not a
    // number, and values of 0x80 and above give kUnknownEnclosureType.
    enclosure.addByte(ok && type > 0 && type < 0x80 ? quint8(type) : kUnknownEnclosureType);
    enclosure.addString(file("chassis_version"));
    enclosure.addString(file("chassis_serial"));
    enclosure.addString(file("chassis_asset_tag"));
    table += enclosure.bytes();

    // The end-of-table structure has a 4-byte header and no strings, so it adds 6 bytes.
    table += Structure(127, 0x0004).bytes();
    return table;
}

} // namespace platform
