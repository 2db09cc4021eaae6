/*
 * Checks that DumpFile turns a property-list dump into a DumpRegistry that answers the same
 * queries as a live registry. The helpers build entry dictionaries with the structure keys (class,
 * name, children), list classes in plane order, and write raw bytes to a temporary file. The tests
 * cover the dictionary form with named planes, a bare entry or array taken as the service plane,
 * malformed or oversized files that load empty with one warning, and the bundled sample. Each
 * handle a test takes is released, so totalReferenceCount can end at zero.
 */
#include "platform/dump/DumpRegistry.h"
#include "platform/core/Log.h"
#include "platform/core/PropertyList.h"
#include "common/TestFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Builds one registry entry as a dictionary: the given properties plus the class and name keys.
// The children key is added only when there are children, so a leaf carries no empty array.
PlistValue entry(const QString &cls, const QString &name, PlistValue::Dict props = {},
                 PlistValue::Array children = {})
{
    // These are inserted after the caller's properties, so they overwrite any same-named key in
    // props.
    props.insert("IOObjectClass", cls);
    props.insert("IORegistryEntryName", name);
    if (!children.isEmpty())
        props.insert("IORegistryEntryChildren", children);
    return PlistValue(props);
}

// Returns the root's class, then the class of each handle that iterate yields from the root (with
// its third argument true), in that order. The result is empty when the root path does not
// resolve. The root and every iterated handle are released here.
QList<QString> classesInOrder(Registry &registry)
{
    QList<QString> out;
    const RegistryHandle root = registry.entryFromPath("IOService:/");
    if (!root)
        return out;
    out.append(registry.className(root));
    const auto all = registry.iterate(root, kIOServicePlane, true);
    // A failed iteration counts as no entries, so the list then holds only the root's class.
    for (RegistryHandle h : all.value_or(QList<RegistryHandle>{})) {
        out.append(registry.className(h));
        registry.release(h);
    }
    registry.release(root);
    return out;
}

// Every call writes to the same file name in dir, so each load in a loop reads the bytes of the
// latest call.
QString writeDump(QTemporaryDir &dir, const QByteArray &bytes)
{
    const QString path = dir.filePath("dump.plist");
    test_files::writeFile(path, bytes);
    return path;
}

} // namespace

// IORegistry becomes the service plane and IODeviceTree a plane of its own, while other top-level
// keys such as HostUUID are still covered by the dump.
TEST(DumpRegistry, BuildsBothPlanesFromTheDictForm)
{
    const PlistValue battery = entry("AppleSmartBattery", "AppleSmartBattery",
                                     {{"Voltage", 12315}, {"IORegistryEntryLocation", "1"}});
    const PlistValue root = entry("IORegistryEntry", "Root", {},
                                  {entry("IOPlatformExpertDevice", "MacBookPro15,2", {}, {battery}),
                                   entry("IOResources", "IOResources")});
    // QByteArray("X\0", 2) keeps the trailing zero byte, so the later check shows data values come
    // back byte for byte.
    const DumpFile dump = DumpFile::fromValue(PlistValue::Dict{
        {"IORegistry", root},
        {"IODeviceTree", entry("IOPlatformExpertDevice", "device-tree", {},
                               {entry("IOService", "product", {{"product-name", QByteArray("X\0", 2)}})})},
        {"HostUUID", "A-B"}});
    EXPECT_TRUE(dump.covers("IORegistry"));
    EXPECT_TRUE(dump.covers("HostUUID"));
    DumpRegistry registry(dump);

    // The battery comes before IOResources: the first child's subtree is listed before the root's
    // second child.
    EXPECT_EQ(classesInOrder(registry),
              (QList<QString>{"IORegistryEntry", "IOPlatformExpertDevice", "AppleSmartBattery", "IOResources"}));
    // The segment "AppleSmartBattery@1" joins the entry name with its IORegistryEntryLocation
    // value "1".
    const RegistryHandle h = registry.entryFromPath("IOService:/MacBookPro15,2/AppleSmartBattery@1");
    ASSERT_NE(h, 0u);
    const auto props = registry.properties(h);
    ASSERT_TRUE(props.has_value());
    EXPECT_EQ(props->keys(), QList<QString>{"Voltage"});   // structure keys stay out of the properties
    EXPECT_EQ(registry.location(h), "1");
    registry.release(h);
    const RegistryHandle product = registry.entryFromPath("IODeviceTree:/product");
    EXPECT_EQ(registry.property(product, "product-name").dataValue(), QByteArray("X\0", 2));
    registry.release(product);
    // This is zero only because every handle from entryFromPath and iterate has been released.
    EXPECT_EQ(registry.totalReferenceCount(), 0);
}

TEST(DumpRegistry, TakesThePlainArchiveFormAsTheServicePlane)
{
    const PlistValue battery = entry("AppleSmartBattery", "AppleSmartBattery");
    // A bare entry dictionary is taken as the service plane's root, so the dump covers IORegistry
    // but not other keys such as PowerSources.
    const DumpFile single = DumpFile::fromValue(entry("IORegistryEntry", "Root", {}, {battery}));
    EXPECT_TRUE(single.covers("IORegistry"));
    EXPECT_FALSE(single.covers("PowerSources"));
    DumpRegistry one(single);
    EXPECT_EQ(classesInOrder(one), (QList<QString>{"IORegistryEntry", "AppleSmartBattery"}));

    // An array of entries hangs below a root of its own.
    DumpRegistry many(DumpFile::fromValue(PlistValue::Array{battery, entry("AppleSMC", "SMC"), PlistValue(5)}));
    // The non-dictionary element PlistValue(5) yields no entry; the two entries hang under a root
    // of class IORegistryEntry.
    EXPECT_EQ(classesInOrder(many), (QList<QString>{"IORegistryEntry", "AppleSmartBattery", "AppleSMC"}));
    auto found = many.matchingServices("AppleSMC", false);
    EXPECT_EQ(found->size(), 1);
    many.release(found->first());
}

// Each malformed file must load empty, log its reason and exactly one warning, and give a registry
// with no root and no matches.
TEST(DumpRegistry, BadDumpFilesLoadAsAnEmptyRegistry)
{
    QTemporaryDir dir;
    // 100000 open dict and array pairs, never closed.
    QByteArray deep("<plist><array>");
    for (int i = 0; i < 100000; ++i)
        deep += "<dict><key>IORegistryEntryChildren</key><array>";
    // 100 000 nested one-element arrays in binary form (two-byte references).
    QByteArray deepBinary("bplist00");
    const int levels = 100000;
    // Each level takes four bytes after the eight-byte header: a marker byte, then the index of
    // the next level in three bytes, most significant first. Level i points to i + 1, so the last
    // level points to the leaf.
    for (int i = 0; i < levels; ++i) {
        const int next = i + 1;
        deepBinary += char(0xA1);
        deepBinary += char((next >> 16) & 0xFF);
        deepBinary += char((next >> 8) & 0xFF);
        deepBinary += char(next & 0xFF);
    }
    // The leaf sits after all levels, at 8 + 4 * levels.
    const int leafOffset = int(deepBinary.size());
    deepBinary += char(0x09);
    const int tableOffset = int(deepBinary.size());
    // The offset table has levels + 1 three-byte entries: level i at 8 + 4 * i (level 2 at 16),
    // and the leaf's offset last.
    for (int i = 0; i <= levels; ++i) {
        const int offset = i < levels ? 8 + 4 * i : leafOffset;
        deepBinary += char((offset >> 16) & 0xFF);
        deepBinary += char((offset >> 8) & 0xFF);
        deepBinary += char(offset & 0xFF);
    }
    // The trailer holds levels + 1 in bytes 12 to 15 and the table offset in bytes 28 to 31, most
    // significant byte first.
    QByteArray trailer(32, '\0');
    trailer[6] = 3;
    trailer[7] = 3;
    for (int b = 0; b < 4; ++b) {
        trailer[12 + b] = char(((levels + 1) >> (8 * (3 - b))) & 0xFF);
        trailer[28 + b] = char((tableOffset >> (8 * (3 - b))) & 0xFF);
    }
    deepBinary += trailer;
    // The padding string alone is kMaxBytes long, so the surrounding tags push the file past the
    // limit.
    QByteArray tooLarge = "<plist><dict><key>IORegistry</key><dict><key>Padding</key><string>";
    tooLarge += QByteArray(PropertyList::kMaxBytes, 'x');
    tooLarge += "</string></dict></dict></plist>";

    const QList<std::pair<QByteArray, const char *>> files = {
        {deep, "nested too deeply"},
        {deepBinary, "nested too deeply"},
        {tooLarge, "too large"},
        {QByteArray("bplist00\x01\x02garbage", 17), "not a property list"},
        {QByteArray("<plist><dict><key>IORegistry</key><dict>"), "not a property list"},
        {QByteArray("<plist><string>just text</string></plist>"), "must be a dictionary or an array"},
    };
    // Clearing the capture before each load makes the counts refer to one file only.
    LogCapture log;
    for (const auto &[bytes, reason] : files) {
        log.clear();
        const DumpFile dump = DumpFile::load(writeDump(dir, bytes));
        EXPECT_TRUE(log.contains(QString::fromLatin1(reason))) << log.messages().join('\n').toStdString();
        EXPECT_TRUE(dump.isEmpty());
        EXPECT_EQ(log.count("warning: ampervale.dump: DumpFile: "), 1) << log.messages().join('\n').toStdString();
        DumpRegistry registry(dump);
        EXPECT_EQ(registry.entryFromPath("IOService:/"), 0u);
        EXPECT_TRUE(registry.matchingServices("AppleSmartBattery", false)->isEmpty());
    }
    log.clear();
    // A path that does not exist also loads empty, with a single "cannot be opened" message.
    EXPECT_TRUE(DumpFile::load(dir.filePath("missing.plist")).isEmpty());
    EXPECT_EQ(log.count("cannot be opened"), 1);
}

TEST(DumpRegistry, LoadsTheBundledSample)
{
    const DumpFile dump = DumpFile::load(QStringLiteral(AMPERVALE_SOURCE_DIR "/resources/samples/SampleNotebook.plist"));
    for (const char *key : {"IORegistry", "IODeviceTree", "PowerSources", "BatteryWarningLevel",
                            "ExternalPowerAdapterDetails", "sysctl", "OperatingSystem", "HostUUID", "ComputerName"})
        EXPECT_TRUE(dump.covers(key)) << key;
    DumpRegistry registry(dump);
    auto batteries = registry.matchingServices("AppleSmartBattery", false);
    ASSERT_EQ(batteries->size(), 1);
    const RegistryHandle b = batteries->first();
    EXPECT_EQ(registry.property(b, "Amperage").integer(), -1053);
    EXPECT_EQ(registry.property(b, "ExternalConnected").boolean(), false);
    EXPECT_TRUE(registry.property(b, "ManufacturerData").isData());
    EXPECT_EQ(registry.property(b, "BatteryData").value("CellVoltage").arrayValue().value_or(PlistValue::Array()).size(), 3);
    registry.release(b);
    // The sysctl dictionary is read straight from the dump, not through the registry.
    EXPECT_FALSE(dump.value("sysctl").dictValue().value_or(PlistValue::Dict()).contains("hw.optional.arm64"));
    EXPECT_EQ(registry.totalReferenceCount(), 0);
}
