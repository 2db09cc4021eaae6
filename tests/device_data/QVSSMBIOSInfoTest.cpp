/*
 * Tests the SMBIOS table decoder. Tables built byte by byte with the helpers go to initWithData,
 * which walks the structures header by header. It turns each formatted area and string set into a
 * dictionary named after the structure type, and keeps every structure in table order.
 * recordForSMBIOSTypeCode looks up one type, and a later structure of that type replaces an
 * earlier one. Fields are decoded only when they fit inside the structure's stated length, string
 * references only when they fall inside the set, and malformed tables end the walk with a log
 * message. The last tests take the shared table from a registry, first a synthetic tree and then
 * one built from sysfs identity files.
 */
#include "common/ScopedTestEnvironment.h"
#include "device_data/QVSSMBIOSInfo.h"

#include "platform/core/Log.h"
#include "platform/TreeRegistry.h"
#include "platform/linux/sysfs/SysfsReader.h"
#include "platform/linux/registry/LiveRegistry.h"

#include <gtest/gtest.h>

using platform::PlistValue;

namespace {

// One structure: the header (type, 4 + formatted.size(), handle 0x1234), the formatted bytes and
// the string set (two NULs when there are no strings).
QByteArray structure(quint8 type, const QByteArray &formatted, const QList<QByteArray> &strings = {})
{
    QByteArray out;
    out.append(char(type));
    // The length byte counts the four header bytes and the formatted area, but not the string set.
    out.append(char(4 + formatted.size()));
    // Handle 0x1234 written low byte first, as SMBIOS stores all multi-byte fields.
    out.append("\x34\x12", 2);
    out.append(formatted);
    if (strings.isEmpty())
        return out + QByteArray(2, '\0');
    for (const QByteArray &s : strings)
        out += s + '\0';
    // The last string's own NUL plus one more ends the set, so the strings "A" and "B" give A NUL
    // B NUL NUL.
    return out + '\0';
}

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    // Each value is cut to one byte, so callers pass 0 to 255.
    for (int v : values)
        out.append(char(v));
    return out;
}

// A type-1 formatted area (after the header) of the full 27-byte length, all six texts valid.
QByteArray systemInformation()
{
    // References 1 to 4 point at the first four entries of kSystemStrings; a reference of 0 would
    // mean no string.
    QByteArray f = bytes({1, 2, 3, 4});                            // Manufacturer .. SerialNumber
    for (int i = 0; i < 16; ++i)
        f.append(char(0xA0 + i));                                  // UUID
    f.append(char(6));                                             // PowerUpCause
    f.append(char(5));                                             // SKU
    f.append(char(6));                                             // Family
    return f;
}
// Entry 5 is the SKU and entry 6 the family, matching the references in systemInformation.
const QList<QByteArray> kSystemStrings = {"Maker", "Product", "1.0", "SN123", "SKU-9", "Family-X"};

QStringList keysOf(const PlistValue::Dict &d)
{
    return d.keys();
}

class SMBIOSTable : public ::testing::Test
{
protected:
    // Drops the cached shared table so each test looks it up again in its own environment.
    void TearDown() override { QVSSMBIOSInfo::resetSharedForTesting(); }

    ScopedTestEnvironment testEnvironment;
};

} // namespace

TEST_F(SMBIOSTable, DecodesACompleteSmallTable)
{
    QByteArray table;
    // Type 0, length 0x12: size byte 0x0F -> 16 * 64 KiB; characteristics assembled little-endian.
    table += structure(0, bytes({1, 2, 0x00, 0xE0, 3, 0x0F, 0x80, 0x98, 0x8B, 0x3F, 0x01, 0x02, 0x03, 0x04}),
                       {"Firmware Inc.", "V1.2", "01/02/2020"});
    table += structure(1, systemInformation(), kSystemStrings);
    // Type 4, length 0x2A (42): every field.
    QByteArray cpu = bytes({1, 3, 0xC6, 2});
    cpu += bytes({0xEA, 0x06, 0x09, 0x00, 0xFF, 0xFB, 0xEB, 0xBF});   // identification
    // Version reference 3, voltage, external clock 0x0064, maximum speed bytes 10 0E (0x0E10),
    // current speed C4 09 (0x09C4), then status and upgrade.
    cpu += bytes({3, 0x8C, 0x64, 0x00, 0x10, 0x0E, 0xC4, 0x09, 0x41, 0x01});
    cpu += bytes({0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});               // L1/L2/L3 handles
    // Serial, asset tag and part references 0, 0 and 4, core count 4, cores enabled 4, threads 8,
    // characteristics FC 00 and the second family C6 00.
    cpu += bytes({0, 0, 4, 4, 4, 8, 0xFC, 0x00, 0xC6, 0x00});
    table += structure(4, cpu, {"U3E1", "Intel(R) Corporation", "Intel(R) Core(TM) i7"});
    // A first type-17 structure, which the second one below must replace in the record for type
    // 17.
    table += structure(17, QByteArray(0x24, '\x01'), {"first"});
    QByteArray memory(0x24, '\0');                                   // offsets less the header
    memory[8 - 4] = char(0x40);                                       // total width 64
    memory[12 - 4] = char(0x00);
    memory[13 - 4] = char(0x20);                                      // size 0x2000
    memory[16 - 4] = char(1);                                         // device locator
    memory[19 - 4] = char(0x80);                                      // type detail 0x0080
    table += structure(17, memory, {"DIMM B"});
    // Type 16 of length 15 with an empty string set.
    table += structure(16, QByteArray(11, '\0'));
    // The end-of-table structure, header only.
    table += structure(127, {});

    auto smbios = QVSSMBIOSInfo::initWithData(table);
    ASSERT_TRUE(smbios);
    // Seven structures including both type-17 ones: the list keeps every structure even though a
    // lookup by type sees only the later one.
    ASSERT_EQ(smbios->systemManagementStructures().size(), 7);

    const auto firmware = smbios->recordForSMBIOSTypeCode(0);
    ASSERT_TRUE(firmware);
    EXPECT_EQ(firmware->value("StructureName"), PlistValue("Firmware information"));
    EXPECT_EQ(firmware->value("Vendor"), PlistValue("Firmware Inc."));
    EXPECT_EQ(firmware->value("Version"), PlistValue("V1.2"));
    EXPECT_EQ(firmware->value("ReleaseDate"), PlistValue("01/02/2020"));
    // Size byte 0x0F means (0x0F + 1) × 64 KiB = 16 × 65536 = 1048576 bytes.
    EXPECT_EQ(firmware->value("FirmwareSize").integer(), 16 * 65536);
    // The eight bytes 80 98 8B 3F 01 02 03 04 read low byte first give 0x040302013F8B9880.
    EXPECT_EQ(firmware->value("BIOSCharacteristics").integer(), 0x040302013F8B9880);

    const auto system = smbios->recordForSMBIOSTypeCode(1);
    ASSERT_TRUE(system);
    EXPECT_EQ(system->value("Manufacturer"), PlistValue("Maker"));
    // The sixteen UUID bytes are kept as data in table order, not reformatted.
    EXPECT_EQ(system->value("SystemUUID").dataValue().value_or(QByteArray()).toHex(), QByteArray("a0a1a2a3a4a5a6a7a8a9aaabacadaeaf"));
    EXPECT_EQ(system->value("PowerUpCause").integer(), 6);
    EXPECT_EQ(system->value("SystemFamily"), PlistValue("Family-X"));

    const auto processor = smbios->recordForSMBIOSTypeCode(4);
    ASSERT_TRUE(processor);
    EXPECT_EQ(processor->value("CPUSocket"), PlistValue("U3E1"));
    EXPECT_EQ(processor->value("Manufacturer"), PlistValue("Intel(R) Corporation"));
    EXPECT_EQ(processor->value("Version"), PlistValue("Intel(R) Core(TM) i7"));
    // The identification bytes EA 06 09 00 FF FB EB BF read low byte first give
    // 0xBFEBFBFF000906EA.
    EXPECT_EQ(processor->value("CPUIdentification").integer(), qint64(0xBFEBFBFF000906EAull));
    EXPECT_EQ(processor->value("CPUMaximumClockMHz").integer(), 0x0E10);
    EXPECT_EQ(processor->value("CPUCurrentClockMHz").integer(), 0x09C4);
    EXPECT_EQ(processor->value("CPUCoreCount").integer(), 4);
    EXPECT_EQ(processor->value("CPUThreadCount").integer(), 8);
    EXPECT_EQ(processor->value("CPUCharacteristics").integer(), 0xFC);
    EXPECT_EQ(processor->value("CPUFamily2").integer(), 0xC6);
    EXPECT_FALSE(processor->contains("SerialNumber"));               // string reference 0

    // Of two structures of one type the later wins; types 16 and 17 share their name.
    const auto memoryRecord = smbios->recordForSMBIOSTypeCode(17);
    ASSERT_TRUE(memoryRecord);
    EXPECT_EQ(memoryRecord->value("MemoryDeviceLocation"), PlistValue("DIMM B"));
    EXPECT_EQ(memoryRecord->value("MemoryTotalWidth").integer(), 64);
    EXPECT_EQ(memoryRecord->value("MemorySize").integer(), 0x2000);
    EXPECT_EQ(memoryRecord->value("MemoryTypeDetail").integer(), 0x0080);
    EXPECT_EQ(smbios->recordForSMBIOSTypeCode(16)->value("StructureName"), memoryRecord->value("StructureName"));
    EXPECT_EQ(smbios->recordForSMBIOSTypeCode(127)->value("StructureName"), PlistValue("*** End of Table ***"));
    // The table has no type-2 structure, so the answer is an empty optional.
    EXPECT_FALSE(smbios->recordForSMBIOSTypeCode(2));
    EXPECT_TRUE(smbios->description().startsWith("SMBIOS: "));
}

TEST_F(SMBIOSTable, FieldsOfTheSystemRecordFollowTheStructureLength)
{
    // StructureName is always present; every other field appears only once the length covers its
    // last byte.
    const QStringList texts = {"Manufacturer", "Product", "SerialNumber", "StructureName", "Version"};
    // A type-1 area puts the references at offsets 4 to 7, the UUID at 8 to 23, the wake-up byte
    // at 24, the SKU at 25 and the family at 26. So 24 is the least length that holds the whole
    // UUID, each extra byte adds one field, and 9 or 8 keep only the four texts.
    const struct { int length; QStringList extra; } cases[] = {
        {27, {"PowerUpCause", "SystemFamily", "SystemSKU", "SystemUUID"}},
        {26, {"PowerUpCause", "SystemSKU", "SystemUUID"}},
        {25, {"PowerUpCause", "SystemUUID"}},
        {24, {"SystemUUID"}},
        {23, {}},   // the UUID would run into the string set
        {9, {}},
        {8, {}},
    };
    for (const auto &c : cases) {
        // Cuts the formatted area to length − 4 bytes; structure() then writes that length into
        // the header.
        auto smbios = QVSSMBIOSInfo::initWithData(structure(1, systemInformation().left(c.length - 4), kSystemStrings));
        const auto record = smbios->recordForSMBIOSTypeCode(1);
        ASSERT_TRUE(record) << c.length;
        QStringList expected = texts + c.extra;
        // The record's keys are compared in sorted order, so the expectation is sorted too.
        expected.sort();
        EXPECT_EQ(keysOf(*record), expected) << "length " << c.length;
    }
}

TEST_F(SMBIOSTable, FieldsBeyondTheFormattedAreaAreLeftOut)
{
    // Type 2 of length 8: the asset tag (offset 8) and everything after it lie in the string set.
    auto board = QVSSMBIOSInfo::initWithData(structure(2, bytes({1, 2, 3, 4}), {"B", "P", "V", "S"}));
    EXPECT_EQ(keysOf(*board->recordForSMBIOSTypeCode(2)),
              QStringList({"Manufacturer", "Product", "SerialNumber", "StructureName", "Version"}));

    // Type 4 of length 40: the 16-bit family at offset 40 is outside, the characteristics at 38 inside.
    auto cpu = QVSSMBIOSInfo::initWithData(structure(4, QByteArray(36, '\x07')));
    const auto record = cpu->recordForSMBIOSTypeCode(4);
    ASSERT_TRUE(record);
    // Offsets 38 and 39 both hold 0x07, read as 0x0707.
    EXPECT_EQ(record->value("CPUCharacteristics").integer(), 0x0707);
    EXPECT_FALSE(record->contains("CPUFamily2"));

    // Type 3 of length 17: the 32-bit OEM field (13-16) fits, height (17) does not.
    auto enclosure = QVSSMBIOSInfo::initWithData(structure(3, QByteArray(13, '\x02')));
    const auto e = enclosure->recordForSMBIOSTypeCode(3);
    // The four 0x02 bytes at offsets 13 to 16 read as 0x02020202.
    EXPECT_EQ(e->value("OEMField").integer(), 0x02020202);
    EXPECT_FALSE(e->contains("Height"));
}

TEST_F(SMBIOSTable, StringReferencesOutsideTheSetAreLeftOut)
{
    // The formatted bytes are the references for manufacturer, product, version, serial number and
    // asset tag; length 9 puts the asset tag at offset 8, inside the area.
    auto smbios = QVSSMBIOSInfo::initWithData(structure(2, bytes({0, 3, 2, 9, 1}), {"one", "two"}));
    const auto record = smbios->recordForSMBIOSTypeCode(2);
    EXPECT_FALSE(record->contains("Manufacturer"));    // 0
    EXPECT_FALSE(record->contains("Product"));         // 3 of 2
    EXPECT_EQ(record->value("Version"), PlistValue("two"));
    EXPECT_FALSE(record->contains("SerialNumber"));    // 9 of 2
    EXPECT_EQ(record->value("AssetTag"), PlistValue("one"));
}

TEST_F(SMBIOSTable, StringSetsAndStructureBoundaries)
{
    // An empty set (two NULs); the next structure starts right after it.
    QByteArray table = structure(126, {}) + structure(12, bytes({2}), {"J1", "J2"}) + structure(127, {});
    // A structure after the end-of-table structure is still read.
    table += structure(5, {});
    // Type 126 has no formatted bytes, so type 12 starts right after its two NULs; type 12's
    // single byte 2 is its string count.
    auto smbios = QVSSMBIOSInfo::initWithData(table);
    const auto &records = smbios->systemManagementStructures();
    // All four are read: the walk does not stop at type 127.
    ASSERT_EQ(records.size(), 4);
    EXPECT_EQ(records[0].typeCode, 126);
    EXPECT_EQ(records[1].typeCode, 12);
    // A type-12 structure gives its strings as an array beside the count byte.
    const PlistValue list = records[1].contents->value("JumperOrSwitchList");
    ASSERT_TRUE(list.array());
    EXPECT_EQ(*list.array(), PlistValue::Array({"J1", "J2"}));
    EXPECT_EQ(records[1].contents->value("StringCount").integer(), 2);
    EXPECT_EQ(records[3].typeCode, 5);

    // Unknown and manufacturer types get their names.
    const struct { quint8 type; const char *name; } names[] = {
        {5, "Unknown or unimplemented SMBIOS structure"},
        {6, "Unknown or unimplemented SMBIOS structure"},
        {20, "Unknown or unimplemented SMBIOS structure"},
        {128, "Proprietary OEM SMBIOS structure - specification unknown"},
        {255, "Proprietary OEM SMBIOS structure - specification unknown"},
    };
    // Types 5, 6 and 20 get the unknown-structure name; 128 and above get the OEM name.
    for (const auto &n : names) {
        auto one = QVSSMBIOSInfo::initWithData(structure(n.type, bytes({1, 2}), {"x"}));
        EXPECT_EQ(one->recordForSMBIOSTypeCode(n.type)->value("StructureName"), PlistValue(n.name)) << int(n.type);
    }
}

TEST_F(SMBIOSTable, LongTextsAreAcceptedWholeAndReported)
{
    // 65 characters pass without a log line, while 66 logs the non-compliance message; either way
    // the whole text comes back.
    for (int length : {65, 66}) {
        platform::LogCapture log;
        auto smbios = QVSSMBIOSInfo::initWithData(structure(2, bytes({1}), {QByteArray(length, 'x')}));
        EXPECT_EQ(smbios->recordForSMBIOSTypeCode(2)->value("Manufacturer").stringValue().value_or(QString()).size(), length);
        EXPECT_EQ(log.contains("String length not compliant"), length == 66) << length;
        if (length == 66) {
            EXPECT_TRUE(log.contains("QVSSMBIOSInfo: String length not compliant with SMBIOS specification! "
                                     "Accepting effective length 66 after safety check."));
        }
    }
}

TEST_F(SMBIOSTable, MalformedTablesEndSafely)
{
    // good ends with Family-X, its NUL and the set's final NUL: left(size − 2) removes both,
    // leaving eight unterminated characters (effective length 8), and left(20) cuts the 27-byte
    // structure inside its formatted area.
    const QByteArray good = structure(1, systemInformation(), kSystemStrings);
    const struct {
        const char *label;
        QByteArray table;
        int records;
        bool systemHasContents;
        const char *message;
    } cases[] = {
        // Zero padding after the table: a length byte of 0 ends the walk; no bogus record.
        {"zero padding", good + QByteArray(32, '\0'), 1, true, "shorter than its header"},
        {"length 3", good + bytes({0, 3, 0, 0, 0, 0}), 1, true, "shorter than its header"},
        {"short header", good + bytes({0, 4, 0}), 1, true, "too short for a structure header"},
        // The formatted area runs past the end: no string set, the record keeps only its type.
        {"cut formatted area", good.left(20), 1, false, "Error in type 1 information record"},
        // A text without its NUL at the end of the table is accepted as it is.
        {"unterminated text", good.left(good.size() - 2), 1, true, "Accepting effective length 8"},
    };
    // Each case starts from one valid type-1 structure and spoils what follows; the walk must keep
    // that structure, find no type 0 and log the given message.
    for (const auto &c : cases) {
        platform::LogCapture log;
        auto smbios = QVSSMBIOSInfo::initWithData(c.table);
        ASSERT_TRUE(smbios) << c.label;
        EXPECT_EQ(smbios->systemManagementStructures().size(), c.records) << c.label;
        // Only the cut-area case keeps its type-1 record without contents.
        EXPECT_EQ(smbios->systemManagementStructures().first().contents.has_value(), c.systemHasContents) << c.label;
        EXPECT_EQ(smbios->recordForSMBIOSTypeCode(0), std::nullopt) << c.label;
        EXPECT_TRUE(log.contains(c.message)) << c.label << "\n" << log.messages().join('\n').toStdString();
    }
    // A single NUL as the table's last byte ends an empty string set.
    auto single = QVSSMBIOSInfo::initWithData(structure(2, bytes({0})).left(6));
    ASSERT_EQ(single->systemManagementStructures().size(), 1);
    EXPECT_TRUE(single->recordForSMBIOSTypeCode(2));
    // The unterminated text is the last one, "Family-X" less its NUL.
    auto cut = QVSSMBIOSInfo::initWithData(good.left(good.size() - 2));
    EXPECT_EQ(cut->recordForSMBIOSTypeCode(1)->value("SystemFamily"), PlistValue("Family-X"));
    // No data gives no object, while empty data gives an object with no structures.
    EXPECT_EQ(QVSSMBIOSInfo::initWithData(std::nullopt), nullptr);
    EXPECT_TRUE(QVSSMBIOSInfo::initWithData(QByteArray())->systemManagementStructures().isEmpty());
}

TEST_F(SMBIOSTable, SharedTableComesFromTheFirstServiceWithData)
{
    // The synthetic registry starts with only a root entry, so there is no table yet.
    platform::TreeRegistry *registry = &testEnvironment.replace(std::make_unique<platform::TreeRegistry>());
    const auto root = registry->addEntry(0, platform::kIOServicePlane, "IORegistryEntry", "Root");
    // With no service the answer is null and is not kept; a later call looks again and finds the
    // table.
    EXPECT_EQ(QVSSMBIOSInfo::systemManagementBIOSInformation(), nullptr);

    // The first service's SMBIOS property is text rather than data, so it is passed over for the
    // second.
    registry->addEntry(root, platform::kIOServicePlane, "AppleSMBIOS", "first", {{"SMBIOS", "not data"}});
    registry->addEntry(root, platform::kIOServicePlane, "AppleSMBIOS", "second",
                       {{"SMBIOS", structure(1, systemInformation(), kSystemStrings)}});
    QVSSMBIOSInfo *shared = QVSSMBIOSInfo::systemManagementBIOSInformation();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->recordForSMBIOSTypeCode(1)->value("Manufacturer"), PlistValue("Maker"));
    // The table found is cached: a second call returns the same object.
    EXPECT_EQ(QVSSMBIOSInfo::systemManagementBIOSInformation(), shared);
    // Every registry handle taken during the lookup has been released again.
    EXPECT_EQ(registry->totalReferenceCount(), 0);
}

TEST_F(SMBIOSTable, ReadsTheTableMadeFromTheIdentityFiles)
{
    // A live registry over a fixture directory of DMI files; the table built from them holds types
    // 0 to 3 and an end structure.
    testEnvironment.replace(std::make_unique<platform::LiveRegistry>(
        platform::SysfsReader(QStringLiteral(AMPERVALE_FIXTURES "/sysfs/dmi-laptop")), false));
    QVSSMBIOSInfo *smbios = QVSSMBIOSInfo::systemManagementBIOSInformation();
    ASSERT_NE(smbios, nullptr);
    QList<int> types;
    for (const auto &r : smbios->systemManagementStructures()) {
        types << r.typeCode;
        EXPECT_TRUE(r.contents) << int(r.typeCode);
    }
    EXPECT_EQ(types, QList<int>({0, 1, 2, 3, 127}));

    const auto firmware = *smbios->recordForSMBIOSTypeCode(0);
    EXPECT_EQ(firmware.value("Vendor"), PlistValue("LENOVO"));
    EXPECT_EQ(firmware.value("Version"), PlistValue("N32ET86W (1.62 )"));
    EXPECT_EQ(firmware.value("ReleaseDate"), PlistValue("03/15/2023"));
    EXPECT_FALSE(firmware.contains("FirmwareSize"));      // not known, so not in the structure
    const auto system = *smbios->recordForSMBIOSTypeCode(1);
    EXPECT_EQ(system.value("Manufacturer"), PlistValue("LENOVO"));
    EXPECT_EQ(system.value("Product"), PlistValue("20XWCTO1WW"));
    EXPECT_EQ(system.value("Version"), PlistValue("ThinkPad X1 Carbon Gen 9"));
    EXPECT_FALSE(system.contains("SerialNumber"));         // product_serial is root's only
    EXPECT_EQ(system.value("SystemUUID"), PlistValue(QByteArray(16, '\0')));
    EXPECT_EQ(system.value("SystemSKU"), PlistValue("LENOVO_MT_20XW_BU_Think_FM_ThinkPad X1 Carbon Gen 9"));
    EXPECT_EQ(system.value("SystemFamily"), PlistValue("ThinkPad X1 Carbon Gen 9"));
    const auto board = *smbios->recordForSMBIOSTypeCode(2);
    EXPECT_EQ(board.value("Product"), PlistValue("20XWCTO1WW"));
    EXPECT_EQ(board.value("AssetTag"), PlistValue("Not Available"));
    EXPECT_FALSE(board.contains("BoardType"));
    const auto enclosure = *smbios->recordForSMBIOSTypeCode(3);
    EXPECT_EQ(enclosure.value("EnclosureType").integer(), 10);
    EXPECT_EQ(enclosure.value("Version"), PlistValue("None"));
    EXPECT_EQ(enclosure.value("AssetTag"), PlistValue("No Asset Information"));
}
