/*
 * Tests loading a registry dump written as a property list and browsing it as a registry. DumpFile
 * reads a file or a value into top-level keys, DumpRegistry builds the service plane and the
 * device tree from them, and each handle a lookup returns must be released, as the closing
 * totalReferenceCount checks show. entry builds one entry dictionary with class, name and children
 * keys, and classesInOrder walks the service plane from its root, releasing each handle it gets.
 */
#include "platform/DumpRegistry.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"

#include <QTemporaryDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace platform;

namespace {

PlistValue entry(const QString &cls, const QString &name, PlistValue::Dict props = {},
                 PlistValue::Array children = {})
{
    // The structure keys are added to the given properties and overwrite any with the same name;
    // the children key is added only when there are children.
    props.insert("IOObjectClass", cls);
    props.insert("IORegistryEntryName", name);
    if (!children.isEmpty())
        props.insert("IORegistryEntryChildren", children);
    return PlistValue(props);
}

QList<QString> classesInOrder(Registry &registry)
{
    QList<QString> out;
    // An empty or failed dump has no root, so the list comes back empty.
    const RegistryHandle root = registry.entryFromPath("IOService:/");
    if (!root)
        return out;
    out.append(registry.className(root));
    // Recursive iteration gives every entry below the root; a failed iteration counts as none.
    const auto all = registry.iterate(root, kIOServicePlane, true);
    for (RegistryHandle h : all.value_or(QList<RegistryHandle>{})) {
        out.append(registry.className(h));
        registry.release(h);
    }
    registry.release(root);
    return out;
}

QString writeFile(QTemporaryDir &dir, const QByteArray &bytes)
{
    // Each call overwrites the same file, so the bad-file loop loads one file at a time.
    const QString path = dir.filePath("dump.plist");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

} // namespace

TEST(DumpRegistry, BuildsBothPlanesFromTheDictForm)
{
    const PlistValue battery = entry("AppleSmartBattery", "AppleSmartBattery",
                                     {{"Voltage", 12315}, {"IORegistryEntryLocation", "1"}});
    const PlistValue root = entry("IORegistryEntry", "Root", {},
                                  {entry("IOPlatformExpertDevice", "MacBookPro15,2", {}, {battery}),
                                   entry("IOResources", "IOResources")});
    // In the dictionary form, "IORegistry" holds the service plane root and "IODeviceTree" the
    // device tree, and every other top-level key stays as a value the dump covers.
    const DumpFile dump = DumpFile::fromValue(PlistValue::Dict{
        {"IORegistry", root},
        {"IODeviceTree", entry("IOPlatformExpertDevice", "device-tree", {},
                               {entry("IOService", "product", {{"product-name", QByteArray("X\0", 2)}})})},
        {"HostUUID", "A-B"}});
    EXPECT_TRUE(dump.covers("IORegistry"));
    EXPECT_TRUE(dump.covers("HostUUID"));
    DumpRegistry registry(dump);

    // The walk is depth first: the battery comes before the sibling that follows its parent.
    EXPECT_EQ(classesInOrder(registry),
              (QList<QString>{"IORegistryEntry", "IOPlatformExpertDevice", "AppleSmartBattery", "IOResources"}));
    // A path segment is the entry name, then "@" and its location, here the "1" stored under the
    // location key.
    const RegistryHandle h = registry.entryFromPath("IOService:/MacBookPro15,2/AppleSmartBattery@1");
    ASSERT_NE(h, 0u);
    const auto props = registry.properties(h);
    ASSERT_TRUE(props.has_value());
    EXPECT_EQ(props->keys(), QList<QString>{"Voltage"});   // structure keys stay out of the properties
    EXPECT_EQ(registry.location(h), "1");
    registry.release(h);
    const RegistryHandle product = registry.entryFromPath("IODeviceTree:/product");
    // A data property keeps its bytes whole, including the zero byte.
    EXPECT_EQ(*registry.property(product, "product-name").data(), QByteArray("X\0", 2));
    registry.release(product);
    EXPECT_EQ(registry.totalReferenceCount(), 0);
}

TEST(DumpRegistry, TakesThePlainArchiveFormAsTheServicePlane)
{
    const PlistValue battery = entry("AppleSmartBattery", "AppleSmartBattery");
    // A bare entry dictionary is taken as the service plane; the dump covers that key and no
    // other.
    const DumpFile single = DumpFile::fromValue(entry("IORegistryEntry", "Root", {}, {battery}));
    EXPECT_TRUE(single.covers("IORegistry"));
    EXPECT_FALSE(single.covers("PowerSources"));
    DumpRegistry one(single);
    EXPECT_EQ(classesInOrder(one), (QList<QString>{"IORegistryEntry", "AppleSmartBattery"}));

    // An array of entries hangs below a root of its own.
    DumpRegistry many(DumpFile::fromValue(PlistValue::Array{battery, entry("AppleSMC", "SMC"), PlistValue(5)}));
    EXPECT_EQ(classesInOrder(many), (QList<QString>{"IORegistryEntry", "AppleSmartBattery", "AppleSMC"}));
    auto found = many.matchingServices("AppleSMC", false);
    EXPECT_EQ(found->size(), 1);
    // The handle from the match must be released like any other.
    many.release(found->first());
}

TEST(DumpRegistry, BadDumpFilesLoadAsAnEmptyRegistry)
{
    QTemporaryDir dir;
    // A document nested 100000 levels deep and never closed; like the other three files, it must
    // load as an empty dump with exactly one warning.
    QByteArray deep("<plist><array>");
    for (int i = 0; i < 100000; ++i)
        deep += "<dict><key>IORegistryEntryChildren</key><array>";
    // The others are a binary header followed by garbage, an unfinished dictionary, and a plist
    // whose top value is a string.
    const QList<QByteArray> files = {
        deep,
        QByteArray("bplist00\x01\x02garbage", 17),
        QByteArray("<plist><dict><key>IORegistry</key><dict>"),
        QByteArray("<plist><string>just text</string></plist>"),
    };
    LogCapture log;
    for (const QByteArray &bytes : files) {
        log.clear();
        const DumpFile dump = DumpFile::load(writeFile(dir, bytes));
        EXPECT_TRUE(dump.isEmpty());
        EXPECT_EQ(log.count("warning: ampervale.dump: DumpFile: "), 1) << log.messages().join('\n').toStdString();
        DumpRegistry registry(dump);
        EXPECT_EQ(registry.entryFromPath("IOService:/"), 0u);
        EXPECT_TRUE(registry.matchingServices("AppleSmartBattery", false)->isEmpty());
    }
    log.clear();
    // A missing file also gives an empty dump, logged as one that cannot be opened.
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
    // BatteryData holds a dictionary whose CellVoltage entry is an array of three values.
    EXPECT_EQ(registry.property(b, "BatteryData").value("CellVoltage").array()->size(), 3);
    registry.release(b);
    // The sample's sysctl dictionary has no hw.optional.arm64 key.
    EXPECT_FALSE(dump.value("sysctl").dict()->contains("hw.optional.arm64"));
    // Every handle taken in this test has been released again.
    EXPECT_EQ(registry.totalReferenceCount(), 0);
}
