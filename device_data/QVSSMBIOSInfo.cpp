/*
 * Walks an SMBIOS table once, in the constructor, turning each structure into a Record, and then
 * drops the raw bytes. The walk keeps a cursor: currentStructureDescription moves it past a
 * structure's formatted area, and currentStringArray and currentString move it across the string
 * set, so the next call starts at the next header. Decoding is table-driven: each known type maps
 * to fields with an offset and a kind. descriptionForType reads only the fields that fit inside
 * both the length byte and the bytes present. The shared instance comes from the registry's SMBIOS
 * data, and the map keyed by type is built lazily from the records.
 */
#include "device_data/QVSSMBIOSInfo.h"

#include "device_data/Logging.h"

#include "device_data/QVSIORegistryEntry.h"
#include "platform/RegistryKeys.h"
#include "platform/core/Bundle.h"
#include "platform/core/Log.h"

using platform::PlistValue;

namespace {

const QString kSMBIOSClassName = QStringLiteral("QVSSMBIOSInfo");
constexpr qsizetype kHeaderLength = 4;
// A text longer than this is logged but still kept whole.
constexpr qsizetype kCompliantStringLength = 65;

QVSSMBIOSInfo *g_sharedSMBIOSInfo = nullptr;   // created on first use, never released

// String is a one-byte 1-based index into the string set; FirmwareSize is one byte n meaning (n +
// 1) × 65536; StringList takes the whole string set and reads no bytes.
enum class FieldKind { String, U8, U16, U32, U64, Bytes16, FirmwareSize, StringList };

struct Field
{
    const char *key;
    qsizetype offset;   // from the structure's first byte
    FieldKind kind;
};

struct Decoder
{
    quint8 type;
    const char *structureName;   // key of the string table "Localizable"
    QList<Field> fields;
};

using K = FieldKind;

// Unlisted types get a generic name record, and types 126 and 127 decode to their name only.
// Offsets count from the structure's first byte, so offset 4 is the first byte after the header.
const QList<Decoder> &decoders()
{
    static const QList<Decoder> table = {
        {0, "Firmware information",
         {{"Vendor", 4, K::String}, {"Version", 5, K::String}, {"ReleaseDate", 8, K::String},
          {"FirmwareSize", 9, K::FirmwareSize}, {"BIOSCharacteristics", 10, K::U64}}},
        {1, "System information",
         {{"Manufacturer", 4, K::String}, {"Product", 5, K::String}, {"Version", 6, K::String},
          {"SerialNumber", 7, K::String}, {"SystemUUID", 8, K::Bytes16}, {"PowerUpCause", 24, K::U8},
          {"SystemSKU", 25, K::String}, {"SystemFamily", 26, K::String}}},
        {2, "System board information",
         {{"Manufacturer", 4, K::String}, {"Product", 5, K::String}, {"Version", 6, K::String},
          {"SerialNumber", 7, K::String}, {"AssetTag", 8, K::String}, {"BoardFeatureFlags", 9, K::U8},
          {"BoardLocation", 10, K::String}, {"BoardType", 13, K::U8}}},
        {3, "Enclosure information",
         {{"Manufacturer", 4, K::String}, {"EnclosureType", 5, K::U8}, {"Version", 6, K::String},
          {"SerialNumber", 7, K::String}, {"AssetTag", 8, K::String}, {"BootState", 9, K::U8},
          {"PowerSupplyState", 10, K::U8}, {"ThermalState", 11, K::U8}, {"SecurityState", 12, K::U8},
          {"OEMField", 13, K::U32}, {"Height", 17, K::U8}, {"PowerCords", 18, K::U8}}},
        {4, "Processor information",
         {{"CPUSocket", 4, K::String}, {"CPUType", 5, K::U8}, {"CPUFamily", 6, K::U8},
          {"Manufacturer", 7, K::String}, {"CPUIdentification", 8, K::U64}, {"Version", 16, K::String},
          {"CPUVoltageCode", 17, K::U8}, {"CPUExternalClockMHz", 18, K::U16}, {"CPUMaximumClockMHz", 20, K::U16},
          {"CPUCurrentClockMHz", 22, K::U16}, {"CPUStatus", 24, K::U8}, {"CPUUpgrade", 25, K::U8},
          {"SerialNumber", 32, K::String}, {"AssetTag", 33, K::String}, {"CPUPartNumber", 34, K::String},
          {"CPUCoreCount", 35, K::U8}, {"CPUEnabledCoreCount", 36, K::U8}, {"CPUThreadCount", 37, K::U8},
          {"CPUCharacteristics", 38, K::U16}, {"CPUFamily2", 40, K::U16}}},
        {7, "Cache information",
         {{"CacheSocketType", 4, K::String}, {"CacheConfiguration", 5, K::U16}, {"CacheMaximumSize", 7, K::U16},
          {"CacheCurrentSize", 9, K::U16}, {"CacheSupportedSRAMType", 11, K::U16},
          {"CacheCurrentSRAMType", 13, K::U16}, {"CacheAccessTimeNS", 15, K::U8}, {"CacheECCType", 16, K::U8},
          {"CacheType", 17, K::U8}, {"CacheAssociativity", 18, K::U8}}},
        {8, "Port Connector information",
         {{"PortInternalName", 4, K::String}, {"PortInternalConnector", 5, K::U8},
          {"PortExternalName", 6, K::String}, {"PortExternalConnector", 7, K::U8}, {"PortType", 8, K::U8}}},
        {9, "Expansion slot information",
         {{"SlotName", 4, K::String}, {"SlotType", 5, K::U8}, {"SlotBusWidth", 6, K::U8}, {"SlotUsage", 7, K::U8},
          {"SlotLength", 8, K::U8}, {"SlotID", 9, K::U16}, {"SlotCharacteristics1", 11, K::U8},
          {"SlotCharacteristics2", 12, K::U8}, {"SlotSegmentGroupNumber", 13, K::U16},
          {"SlotBusNumber", 15, K::U8}, {"SlotDeviceFunctionNumber", 16, K::U8}}},
        // Only the first device of the structure.
        {10, "Board device information", {{"TypeAndStatus", 4, K::U8}, {"DeviceDescription", 5, K::String}}},
        {12, "Jumper and switch information",
         {{"JumperOrSwitchList", 0, K::StringList}, {"StringCount", 4, K::U8}}},
        {16, "Memory Device information",
         {{"MemoryLocation", 4, K::U8}, {"MemoryUsage", 5, K::U8}, {"MemoryECCType", 6, K::U8},
          {"MemoryMaximumCapacity", 7, K::U32}, {"MemoryExtendedMaximumCapacity", 15, K::U64}}},
        {17, "Memory Device information",
         {{"MemoryTotalWidth", 8, K::U16}, {"MemoryDataWidth", 10, K::U16}, {"MemorySize", 12, K::U16},
          {"MemoryFormFactor", 14, K::U8}, {"MemoryDeviceSet", 15, K::U8}, {"MemoryDeviceLocation", 16, K::String},
          {"MemoryBankLocation", 17, K::String}, {"MemoryType", 18, K::U8}, {"MemoryTypeDetail", 19, K::U16},
          {"MemorySpeedMHz", 21, K::U16}, {"Manufacturer", 23, K::String}, {"SerialNumber", 24, K::String},
          {"AssetTag", 25, K::String}, {"MemoryPartNumber", 26, K::String}, {"MemoryAttributes", 27, K::U8},
          {"MemoryExtendedSize", 28, K::U32}, {"MemoryConfigurationSpeedMHz", 32, K::U16},
          {"MemoryMinimumVoltageMilliV", 34, K::U16}, {"MemoryMaximumVoltageMilliV", 36, K::U16},
          {"MemoryConfiguredVoltageMilliV", 38, K::U16}}},
        {19, "Mapped Memory information",
         {{"MappedMemoryStartAddressKB", 4, K::U32}, {"MappedMemoryEndAddressKB", 8, K::U32},
          {"MappedMemoryPartitionWidth", 14, K::U8}, {"MappedMemoryExtendedStartAddress", 15, K::U64},
          {"MappedMemoryExtendedEndAddress", 23, K::U64}}},
        {41, "Board device information (extended)",
         {{"OnboardDeviceDesignation", 4, K::String}, {"OnboardDeviceTypeAndStatus", 5, K::U8},
          {"OnboardDeviceTypeInstance", 6, K::U8}, {"OnboardDeviceSegmentGroup", 7, K::U16},
          {"OnboardDeviceBusNumber", 9, K::U8}, {"OnboardDeviceDeviceFunction", 10, K::U8}}},
        {126, "- Inactive Structure -", {}},
        {127, "*** End of Table ***", {}},
    };
    return table;
}

// Linear search over the decoder table; each type code appears there at most once.
const Decoder *decoderForType(quint8 type)
{
    for (const Decoder &d : decoders()) {
        if (d.type == type)
            return &d;
    }
    return nullptr;
}

// The bytes a field occupies in the formatted area, used for the bounds check before reading;
// StringList occupies none.
qsizetype widthOf(FieldKind kind)
{
    switch (kind) {
    case K::String:
    case K::U8:
    case K::FirmwareSize:
        return 1;
    case K::U16:
        return 2;
    case K::U32:
        return 4;
    case K::U64:
        return 8;
    case K::Bytes16:
        return 16;
    case K::StringList:
        return 0;
    }
    return 0;
}

// An unsigned little-endian number assembled from its bytes.
quint64 littleEndian(QByteArrayView bytes, qsizetype offset, qsizetype width)
{
    // Bytes are taken from the highest address down, so bytes 0x34 0x12 with width 2 give 0x1234.
    // The caller has already checked that offset + width lies inside bytes.
    quint64 value = 0;
    for (qsizetype i = width - 1; i >= 0; --i)
        value = (value << 8) | quint8(bytes.at(offset + i));
    return value;
}

// Looks the key up in the main bundle's strings; the decoder names and the two generic names serve
// as keys.
QString localized(const char *key)
{
    return platform::Bundle::main().localizedString(QString::fromLatin1(key));
}

} // namespace

// ---- Shared instance ---------------------------------------------------------------------------

QVSSMBIOSInfo *QVSSMBIOSInfo::systemManagementBIOSInformation()
{
    // A failed search stores nothing, so the next call searches the registry again.
    if (g_sharedSMBIOSInfo)
        return g_sharedSMBIOSInfo;
    const auto services = QVSIORegistryEntry::serviceObjectsMatchingName(platform::RegistryClass::SMBIOS);
    if (!services)
        return nullptr;
    // Services without properties or without table data are skipped; the first one with data is
    // walked and kept.
    for (const QVSIORegistryEntry::Pointer &service : *services) {
        const auto properties = service->properties();
        if (!properties)
            continue;
        const PlistValue value = properties->value(platform::SMBIOSKey::Table);
        if (const QByteArray *data = value.data()) {
            g_sharedSMBIOSInfo = new QVSSMBIOSInfo(*data);
            return g_sharedSMBIOSInfo;
        }
    }
    return nullptr;
}

void QVSSMBIOSInfo::resetSharedForTesting()
{
    delete g_sharedSMBIOSInfo;
    g_sharedSMBIOSInfo = nullptr;
}

// ---- Walk --------------------------------------------------------------------------------------

std::unique_ptr<QVSSMBIOSInfo> QVSSMBIOSInfo::initWithData(const std::optional<QByteArray> &data)
{
    if (!data)
        return nullptr;
    return std::make_unique<QVSSMBIOSInfo>(*data);
}

QVSSMBIOSInfo::QVSSMBIOSInfo(const QByteArray &table) : m_table(table)
{
    m_structures.reserve(14);
    m_parserPosition = 0;
    m_endPosition = m_table.size();
    // Each call either moves the cursor past at least a 4-byte header or sets it to the end, so
    // the loop ends; a call that answers nullopt adds no record.
    while (m_parserPosition < m_endPosition) {
        if (auto record = currentStructureDescription())
            m_structures.append(std::move(*record));
    }
    // The bytes are not kept.
    m_table = QByteArray();
    // The positions are reset too, so the cursor helpers see an empty table once construction has
    // finished.
    m_parserPosition = m_endPosition = 0;
}

std::optional<QVSSMBIOSInfo::Record> QVSSMBIOSInfo::currentStructureDescription()
{
    if (m_parserPosition >= m_endPosition)
        return std::nullopt;
    const qsizetype start = m_parserPosition;
    // Example: 3 trailing bytes cannot hold a header; they are logged, skipped, and the walk ends.
    if (m_endPosition - start < kHeaderLength) {
        qCCritical(platform::lcMachine).noquote()
            << QStringLiteral("%1: %2 bytes at the end of the SMBIOS table are too short for a structure header, "
                              "ignoring them.")
                   .arg(kSMBIOSClassName)
                   .arg(m_endPosition - start);
        m_parserPosition = m_endPosition;
        return std::nullopt;
    }
    const quint8 type = byteAt(start);
    const quint8 length = byteAt(start + 1);
    // A length below 4 cannot cover its own header, so the rest of the table is abandoned instead
    // of being read from an unreliable position.
    if (length < kHeaderLength) {
        qCCritical(platform::lcMachine).noquote()
            << QStringLiteral("%1: SMBIOS structure at offset %2 gives a length of %3, shorter than its header; "
                              "ignoring the rest of the table.")
                   .arg(kSMBIOSClassName)
                   .arg(start)
                   .arg(length);
        m_parserPosition = m_endPosition;
        return std::nullopt;
    }

    // The string set starts right after the formatted area. If the length reaches or passes the
    // table end, currentStringArray answers nullopt, which makes a known type's decoder fail and
    // also ends the walk.
    m_parserPosition = start + length;
    const std::optional<QStringList> strings = currentStringArray();

    Record record;
    record.typeCode = type;
    if (hasDecoderForType(type)) {
        // The view is capped at the table end, so a length byte that overshoots the data cannot
        // lead to a read past the bytes.
        const QByteArrayView structure(m_table.constData() + start, qMin<qsizetype>(length, m_endPosition - start));
        record.contents = descriptionForType(type, structure, length, strings);
        if (!record.contents) {
            qCCritical(platform::lcMachine).noquote()
                << QStringLiteral("%1: Error in type %2 information record of this machine's SMBIOS, ignoring...")
                       .arg(kSMBIOSClassName)
                       .arg(type);
        }
    } else {
        // Unlisted types of 128 and up get the vendor-specific name and lower ones the unknown
        // name; either way, only a localized StructureName is stored.
        const char *name = type >= 128 ? "Proprietary OEM SMBIOS structure - specification unknown"
                                       : "Unknown or unimplemented SMBIOS structure";
        record.contents = PlistValue::Dict{{QStringLiteral("StructureName"), localized(name)}};
    }
    return record;
}

std::optional<QString> QVSSMBIOSInfo::currentString()
{
    // A NUL at the cursor means no further text: it is either the set's closing NUL or the empty
    // set's first NUL.
    if (m_parserPosition >= m_endPosition || byteAt(m_parserPosition) == 0)
        return std::nullopt;
    const qsizetype start = m_parserPosition;
    qsizetype end = start;
    while (end < m_endPosition && byteAt(end) != 0)
        ++end;
    const qsizetype length = end - start;
    const bool terminated = end < m_endPosition;
    // Example: 70 non-NUL bytes followed by a NUL give a length of 70, which is logged but
    // returned whole, and the cursor moves past the NUL.
    if (length > kCompliantStringLength || !terminated) {
        qCCritical(platform::lcMachine).noquote()
            << QStringLiteral("%1: String length not compliant with SMBIOS specification! Accepting effective "
                              "length %2 after safety check.")
                   .arg(kSMBIOSClassName)
                   .arg(length);
    }
    // Without a NUL, the cursor stops at the table end, and that also ends the walk.
    m_parserPosition = terminated ? end + 1 : m_endPosition;
    return QString::fromLatin1(m_table.constData() + start, length);
}

std::optional<QStringList> QVSSMBIOSInfo::currentStringArray()
{
    if (m_parserPosition >= m_endPosition)
        return std::nullopt;
    // Two NULs mark an empty set; both are consumed here. A single NUL followed by other bytes
    // goes through the loop below, which reads nothing and consumes that one NUL.
    if (m_parserPosition + 1 < m_endPosition && byteAt(m_parserPosition) == 0 && byteAt(m_parserPosition + 1) == 0) {
        m_parserPosition += 2;
        return QStringList();
    }
    // Example: for the bytes 'A' 0 'B' 0 0, the loop reads "A" and "B", then the final NUL is
    // consumed, leaving the cursor on the next header.
    QStringList strings;
    while (auto text = currentString())
        strings.append(*text);
    // The NUL that ends the set; a set not ended before the end of the table ends there.
    if (m_parserPosition < m_endPosition && byteAt(m_parserPosition) == 0)
        ++m_parserPosition;
    return strings;
}

// ---- Decoding ----------------------------------------------------------------------------------

bool QVSSMBIOSInfo::hasDecoderForType(quint8 type)
{
    return decoderForType(type) != nullptr;
}

void QVSSMBIOSInfo::fillDescription(PlistValue::Dict *description, quint8 stringIndex, const QStringList *strings,
                                    const QString &key)
{
    // Index 0 means the structure has no text for this field; an index past the end of the set is
    // ignored in the same way, so a key is added only for a text that exists.
    if (!description || !strings || key.isNull() || stringIndex == 0 || stringIndex > strings->size())
        return;
    description->insert(key, strings->at(stringIndex - 1));
}

std::optional<PlistValue::Dict> QVSSMBIOSInfo::descriptionForType(quint8 type, QByteArrayView structure,
                                                                quint8 validLength,
                                                                const std::optional<QStringList> &stringTable)
{
    const Decoder *decoder = decoderForType(type);
    // A missing string set fails the whole structure, even for types whose fields are all numeric,
    // such as type 16.
    if (!decoder || !stringTable)
        return std::nullopt;
    PlistValue::Dict d;
    d.insert(QStringLiteral("StructureName"), localized(decoder->structureName));
    for (const Field &field : decoder->fields) {
        const QString key = QString::fromLatin1(field.key);
        // The list takes every text of the set without looking at offsets, so it is added even
        // when the formatted area is short.
        if (field.kind == K::StringList) {
            PlistValue::Array list;
            for (const QString &s : *stringTable)
                list.append(s);
            d.insert(key, list);
            continue;
        }
        // Only fields wholly inside both the formatted area and the table.
        const qsizetype end = field.offset + widthOf(field.kind);
        // Example: a type 1 structure with length byte 8 gets Manufacturer (offset 4) through
        // SerialNumber (offset 7, end 8), but not SystemUUID (offset 8, end 24).
        if (end > validLength || end > structure.size())
            continue;
        switch (field.kind) {
        case K::String:
            fillDescription(&d, quint8(structure.at(field.offset)), &*stringTable, key);
            break;
        case K::U8:
        case K::U16:
        case K::U32:
        case K::U64:
            d.insert(key, PlistValue(littleEndian(structure, field.offset, widthOf(field.kind))));
            break;
        case K::FirmwareSize:
            // Example: byte 3 gives (3 + 1) × 65536 = 262144; the largest byte, 255, gives
            // 16777216.
            d.insert(key, PlistValue(quint64(quint32((quint32(quint8(structure.at(field.offset))) + 1) * 65536u))));
            break;
        case K::Bytes16:
            // Stored as the 16 raw bytes, not formatted as text.
            d.insert(key, structure.sliced(field.offset, 16).toByteArray());
            break;
        case K::StringList:
            break;
        }
    }
    return d;
}

// ---- Records -----------------------------------------------------------------------------------

const QMap<quint8, PlistValue::Dict> &QVSSMBIOSInfo::recordsByTypeCode()
{
    // Built from the records present at the first call. Records are set only in the constructor,
    // so the cached map stays current.
    if (!m_recordsByTypeCode) {
        QMap<quint8, PlistValue::Dict> map;
        // Records without contents are left out, so a type whose only structure failed to decode
        // has no entry.
        for (const Record &r : std::as_const(m_structures)) {
            if (r.contents)
                map.insert(r.typeCode, *r.contents);
        }
        m_recordsByTypeCode = std::move(map);
    }
    return *m_recordsByTypeCode;
}

std::optional<PlistValue::Dict> QVSSMBIOSInfo::recordForSMBIOSTypeCode(quint8 typeCode)
{
    const auto &map = recordsByTypeCode();
    const auto it = map.constFind(typeCode);
    if (it == map.cend())
        return std::nullopt;
    return *it;
}

QString QVSSMBIOSInfo::description() const
{
    PlistValue::Array records;
    for (const Record &r : m_structures) {
        // Every record is listed in table order with its type code, including a record whose
        // contents are absent.
        PlistValue::Dict d{{QStringLiteral("TypeCode"), PlistValue(quint64(r.typeCode))}};
        if (r.contents)
            d.insert(QStringLiteral("Contents"), *r.contents);
        records.append(d);
    }
    return QStringLiteral("SMBIOS: %1\n").arg(PlistValue(records).description());
}
