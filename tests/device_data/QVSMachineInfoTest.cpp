/*
 * Tests the machine-description classes by feeding them synthetic registry dumps and system facts,
 * then checking each derived value. Helper functions build registry trees as nested property-list
 * dictionaries, NUL-terminated and little-endian byte values, and SMBIOS tables. intelDump and
 * appleSiliconDump are full baselines that individual tests copy and edit. The fixture's machine()
 * resets the shared caches and swaps the environment's registry and system-facts facilities for
 * ones backed by the dump, so sharedMachineInfo() gathers from that dump. A fixed clock makes the
 * year resolution of serial numbers repeatable, and the static helpers for production weeks,
 * marketing names and enclosure colours are called directly.
 */
#include "common/ScopedTestEnvironment.h"
#include "common/TestFiles.h"
#include "device_data/QVSMachineInfo.h"
#include "device_data/QVSMachineInfoApple.h"
#include "device_data/QVSMachineInfoIntel.h"
#include "device_data/QVSSMBIOSInfo.h"

#include "platform/core/Bundle.h"
#include "platform/Clock.h"
#include "platform/dump/DumpFile.h"
#include "platform/dump/DumpRegistry.h"
#include "platform/dump/DumpSystemFacts.h"
#include "platform/linux/machine/LiveSystemFacts.h"
#include "platform/core/Log.h"
#include "platform/NetworkInterfaces.h"
#include "platform/core/PropertyList.h"
#include "platform/fake/FakeClock.h"
#include "platform/dump/DumpNetworkInterfaces.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Builds one registry node from the given properties plus its class and entry name. The children
// key is added only when there are children, so leaf nodes have no "IORegistryEntryChildren" key,
// and childNamed and removeChildNamed must only be given nodes built with children.
PlistValue entry(const char *cls, const char *name, PlistValue::Dict props = {}, PlistValue::Array children = {})
{
    props.insert("IOObjectClass", cls);
    props.insert("IORegistryEntryName", name);
    if (!children.isEmpty())
        props.insert("IORegistryEntryChildren", children);
    return props;
}

// Device-tree string properties are bytes ending in a NUL. cText appends that terminator, so
// cText("") is one zero byte, not an empty array.
QByteArray cText(const char *text)
{
    return QByteArray(text) + '\0';
}

// Encodes v as four bytes, least significant first. For example, le32(3) gives 03 00 00 00, the
// form the device-tree integer properties in these dumps take.
QByteArray le32(quint32 v)
{
    QByteArray b;
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
    return b;
}

// Lays out one SMBIOS structure: a type byte, a length byte covering the 4-byte header plus the
// formatted area, a two-byte handle left at zero, the formatted bytes, then the string set.
QByteArray smbiosStructure(quint8 type, const QByteArray &formatted, const QList<QByteArray> &strings)
{
    QByteArray out;
    out.append(char(type));
    out.append(char(4 + formatted.size()));
    out.append(QByteArray(2, '\0'));
    out.append(formatted);
    for (const QByteArray &s : strings)
        out += s + '\0';
    // Each string already ends in its own NUL, so one more NUL closes the set. With no strings the
    // set is two NULs, so the double-NUL terminator is present either way.
    return out + (strings.isEmpty() ? QByteArray(2, '\0') : QByteArray(1, '\0'));
}

// An SMBIOS table with a type-1 manufacturer and a type-2 serial number.
QByteArray smbiosTable(const QByteArray &manufacturer, const QByteArray &boardSerial = "C0243510ABCDE")
{
    // Closed by a type 127 structure, the SMBIOS end-of-table marker, so a reader has a defined
    // end after the type 1 and type 2 structures.
    return smbiosStructure(1, QByteArray::fromHex("01020000"), {manufacturer, "MacBookPro11,1"})
        + smbiosStructure(2, QByteArray::fromHex("0000000100"), {boardSerial})
        + smbiosStructure(127, {}, {});
}

PlistValue ethernet(const QByteArray &address)
{
    // A controller node with the given MAC address and one interface child named "en0". The
    // fallback serial number in FallbacksOfAMachineThatSaysLittle is built from this address.
    return entry("IOEthernetController", "ethernet", {{"IOMACAddress", address}},
                 {entry("IOEthernetInterface", "en0", {{"BSD Name", "en0"}})});
}

// An Intel notebook of the platform vendor, as its registry dump shows it.
PlistValue::Dict intelDump()
{
    // The SMBIOS manufacturer is padded with spaces that systemVendor() is expected to trim.
    // machdep.cpu.model 0x145 is expected to come back as model code 0x45. hw.l1dcachesize differs
    // from hw.l1icachesize by one, so swapping the two getters fails the test. board-id and the
    // rom version are cText values with a trailing NUL.
    return {
        {"IORegistry", entry("IORegistryEntry", "Root", {}, {
            entry("IOPlatformExpertDevice", "MacBookPro11,1",
                  {{"IOPlatformSerialNumber", "C02MN5ZZFH00"}, {"board-id", cText("Mac-189A3D4F975D5FFC")}},
                  {entry("AppleSMBIOS", "AppleSMBIOS", {{"SMBIOS", smbiosTable("  Apple Inc.  ")}}),
                   entry("AppleSMC", "AppleSMC", {{"smc-version", "2.16f68"}, {"Generation", 2}}),
                   ethernet(QByteArray::fromHex("001122334455"))}),
        })},
        {"IODeviceTree", entry("IOPlatformExpertDevice", "device-tree", {}, {
            entry("IOService", "rom", {{"version", cText("MBP111.88Z.0138.B17.1602221718")}, {"release-date", "02/22/2016"}}),
            entry("IOService", "efi", {}, {entry("IOService", "platform", {{"device-colors", QByteArray::fromHex("0000000001020304aabbccdd00000000")}})}),
        })},
        {"sysctl", PlistValue::Dict{
            {"hw.model", "MacBookPro11,1"},
            {"hw.logicalcpu_max", 4}, {"hw.activecpu", 3}, {"hw.packages", 1}, {"hw.physicalcpu_max", 2},
            {"machdep.cpu.brand_string", "Intel(R) Core(TM) i5-4258U CPU @ 2.40GHz"},
            {"hw.l1icachesize", 32768}, {"hw.l1dcachesize", 32769}, {"hw.l2cachesize", 262144},
            {"hw.l3cachesize", 3145728}, {"hw.memsize", qint64(8589934592)}, {"hw.pagesize", 4096},
            {"vm.vm_page_free_target", 2000},
            {"kern.version", "Darwin Kernel Version 15.6.0"}, {"kern.osrevision", 199506},
            {"kern.ostype", "Darwin"}, {"kern.osrelease", "15.6.0"},
            {"machdep.cpu.vendor", "GenuineIntel"}, {"machdep.cpu.family", 6}, {"machdep.cpu.model", 0x145},
            {"machdep.cpu.stepping", 1}, {"machdep.cpu.signature", 263761},
            {"machdep.cpu.address_bits.physical", 39}, {"machdep.cpu.address_bits.virtual", 48},
            {"hw.cputhreadtype", 1}, {"hw.cpufrequency", qint64(2400000000)},
        }},
        {"OperatingSystem", PlistValue::Dict{{"Name", "Mac OS X"}, {"Version", "10.11.6"}, {"Build", "15G31"},
                                             {"Platform", "macOS"}}},
        {"HostUUID", "6C1F3A52-9D1E-4B0A-8F4E-2A7C5D9E1B3F"},
        {"ComputerName", "Work Book"},
    };
}

PlistValue cpu(int cluster, int id)
{
    // A processor node: device_type "cpu", with the cluster id and cpu id stored as four-byte
    // little-endian values.
    return entry("IOPlatformDevice", "cpu",
                 {{"device_type", cText("cpu")}, {"cluster-id", le32(quint32(cluster))}, {"cpu-id", le32(quint32(id))}});
}

// An Apple-silicon notebook.
PlistValue::Dict appleSiliconDump()
{
    // The four processors sit in clusters 0 and 1. The gpu node's cluster id 7 must not count as a
    // CPU cluster. The two accelerator entries give core counts 14 and "many". The battery reads
    // zero voltage and amperage, and its adapter details hold nine keys, of which
    // internalPowerSupplyInfo is expected to keep eight. There is no HostUUID or ComputerName, so
    // those fallbacks show. The device-tree children come in the order product, chosen, cpus, and
    // tests index them by position.
    return {
        {"IORegistry", entry("IORegistryEntry", "Root", {}, {
            entry("IOPlatformExpertDevice", "J314sAP",
                  {{"IOPlatformSerialNumber", "XYZ1234567"}, {"manufacturer", cText("Apple Inc.")},
                   {"mlb-serial-number", cText("C0212345678ABCDEF")}, {"clock-frequency", le32(24000000)}},
                  {cpu(0, 0), cpu(0, 1), cpu(1, 2), cpu(1, 3),
                   entry("IOPlatformDevice", "gpu", {{"device_type", cText("gpu")}, {"cluster-id", le32(7)}, {"cpu-id", le32(9)}}),
                   entry("AGXFamilyAccelerator", "AGX", {{"gpu-core-count", 14}}),
                   entry("AGXFamilyAccelerator", "AGX", {{"gpu-core-count", "many"}}),
                   entry("AppleSmartBattery", "AppleSmartBattery",
                         {{"Voltage", 0}, {"Amperage", 0},
                          {"AdapterDetails", PlistValue::Dict{
                              {"Manufacturer", "Apple Inc."}, {"Name", "96W USB-C Power Adapter"},
                              {"SerialString", "C4H1234"}, {"HwVersion", "1.0"}, {"FwVersion", "01070054"},
                              {"Voltage", 20000}, {"Current", 4700}, {"Watts", 94}, {"Extra", 1}}}})}),
        })},
        {"IODeviceTree", entry("IOPlatformExpertDevice", "device-tree",
                               {{"model-number", cText("Z15G")}, {"region-info", cText("LL/A")},
                                {"regulatory-model-number", cText("A2442")}}, {
            entry("IOService", "product", {
                {"product-name", cText("MacBook Pro (14-inch, 2021)")},
                {"product-description", cText("MacBook Pro with M1 Pro")},
                {"product-soc-name", cText("Apple M1 Pro")},
                {"compatible-app-variant", cText("MacFamily20,1")},
                {"compatible-device-fallback", cText("iPad13,8")},
                {"builtin-mics", le32(3)}, {"upgradeable-memory", le32(0)},
                {"raw-panel-serial-number", cText("ABC+PROD+DEF")},
                {"dfr-touch-serial-number", cText("")}, {"coverglass-serial-number", cText("CG1")}}),
            entry("IOService", "chosen", {{"firmware-version", cText("iBoot-8419.41.10")}}),
            entry("IOService", "cpus", {{"e-core-count", le32(2)}, {"p-core-count", le32(8)}}),
        })},
        {"sysctl", PlistValue::Dict{
            {"hw.optional.arm64", 1}, {"hw.model", "MacBookPro18,3"},
            {"machdep.cpu.brand_string", "Apple M1 Pro"}, {"machdep.virtual_address_size", 47},
        }},
        {"OperatingSystem", PlistValue::Dict{{"Name", "macOS"}, {"Version", "14.5"}, {"Build", "23F79"},
                                             {"Platform", "macOS"}}},
    };
}

// The child of parent's entry named name, nullptr when there is none.
PlistValue::Dict *childNamed(PlistValue::Dict *parent, const char *name)
{
    // Assumes parent was built with children and that every child is a dictionary. The first child
    // whose entry name matches is returned.
    PlistValue::Array *children = (*parent)["IORegistryEntryChildren"].array();
    for (PlistValue &child : *children) {
        if (child.dict()->value("IORegistryEntryName") == PlistValue(name))
            return child.dict();
    }
    return nullptr;
}

void removeChildNamed(PlistValue::Dict *parent, const char *name)
{
    PlistValue::Array *children = (*parent)["IORegistryEntryChildren"].array();
    // Removes every child with that name, not only the first. A name with no match leaves the
    // array unchanged.
    children->removeIf([name](const PlistValue &child) { return child.dict()->value("IORegistryEntryName") == PlistValue(name); });
}

PlistValue::Dict *deviceTreeRoot(PlistValue::Dict &dump) { return dump["IODeviceTree"].dict(); }
// The first child of the registry root. In both baselines this is the platform-expert node that
// holds the serial number, board-id and the service children.
PlistValue::Dict *platformExpert(PlistValue::Dict &dump)
{
    return (*dump["IORegistry"].dict())["IORegistryEntryChildren"].array()->first().dict();
}

class MachineInfoTest : public ::testing::Test
{
protected:
    // Resolving a one-digit year in a serial number depends on the current year. Under this fixed
    // date, digit 6 resolves to 2026 and digit 7 to 2017.
    void SetUp() override
    {
        testEnvironment.clock().setNow(QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC));
    }
    void TearDown() override
    {
        // Clears both shared caches and the marketing-name table path, so state set by one test
        // does not carry into the next.
        QVSMachineInfo::resetSharedForTesting();
        QVSSMBIOSInfo::resetSharedForTesting();
        QVSMachineInfo::setMachineAttributesTablePath({});
    }

    // Serves every facility from the dump and makes the next sharedMachineInfo() gather anew.
    QVSMachineInfo *machine(const PlistValue::Dict &dump)
    {
        // Both caches are cleared before the facilities are replaced, so sharedMachineInfo()
        // cannot return a machine gathered from an earlier dump. Two calls with the same dump
        // therefore gather twice.
        QVSMachineInfo::resetSharedForTesting();
        QVSSMBIOSInfo::resetSharedForTesting();
        const DumpFile file = DumpFile::fromValue(dump);
        testEnvironment.replace(createDumpRegistry(file));
        // One dump file serves both registry queries and, through its contents, the sysctl and
        // operating-system facts.
        testEnvironment.replace(createDumpSystemFacts(file.contents()));
        return QVSMachineInfo::sharedMachineInfo();
    }

    // A bundle whose date-bias table is bias.
    void useDateBias(const PlistValue::Dict &bias)
    {
        // Writes an XML property list under data/ in the temporary directory and points the main
        // bundle's resource root there. The bias table is then read from this file instead of the
        // bundle's own, and the shared machine info is reset afterwards.
        test_files::writeFile(m_resources.path() + "/data/QVSMachineInfoDateBias.plist",
                              PropertyList::write(bias, PropertyList::Format::Xml));
        Bundle::main().setResourceRootOverride(m_resources.path());
        QVSMachineInfo::resetSharedForTesting();
    }

    ScopedTestEnvironment testEnvironment;
    // Temporary directory that holds both the bias-table override and the machine-attributes
    // table.
    QTemporaryDir m_resources;
};

} // namespace

TEST_F(MachineInfoTest, IntelMachineFactsFromItsDump)
{
    QVSMachineInfo *info = machine(intelDump());
    ASSERT_NE(info, nullptr);
    // The Intel dump lacks the hw.optional.arm64 key that the Apple-silicon dump has, and it must
    // produce the Intel subclass.
    auto *intel = qobject_cast<QVSMachineInfoIntel *>(info);
    ASSERT_NE(intel, nullptr);
    EXPECT_FALSE(info->isAppleSiliconMachine());
    // The counts come from hw.logicalcpu_max, hw.activecpu, hw.packages and hw.physicalcpu_max
    // respectively.
    EXPECT_EQ(info->processorCount(), 4u);
    EXPECT_EQ(info->activeProcessorCount(), 3u);
    EXPECT_EQ(info->processorChipCount(), 1u);
    EXPECT_EQ(info->physicalCoreCount(), 2u);
    EXPECT_EQ(info->processorVendor(), "GenuineIntel");
    EXPECT_EQ(info->processorBrand(), "Intel(R) Core(TM) i5-4258U CPU @ 2.40GHz");
    EXPECT_TRUE(info->isProcessorMultithreaded());
    EXPECT_EQ(info->processorFrequency(), 2400000000u);
    EXPECT_EQ(info->sizeL1InstructionCache(), 32768u);
    EXPECT_EQ(info->sizeL1DataCache(), 32769u);
    EXPECT_EQ(info->sizeL2Cache(), 262144u);
    EXPECT_EQ(info->sizeL3Cache(), 3145728u);
    EXPECT_EQ(info->sizeRAM(), 8589934592u);
    // vm.vm_page_free_target pages times hw.pagesize: 2000 × 4096 = 8192000 bytes.
    EXPECT_EQ(info->sizeOptimumFreeRAM(), 2000u * 4096u);
    // Address sizes are bit counts: 39 physical bits become 2^39 bytes and 48 virtual bits become
    // 2^48.
    EXPECT_EQ(info->sizeAddressableRAM(), quint64(1) << 39);
    EXPECT_EQ(info->sizeAddressableVM(), quint64(1) << 48);
    EXPECT_EQ(info->systemModelCode(), "MacBookPro11,1");
    EXPECT_EQ(info->systemSerialNumber(), "C02MN5ZZFH00");
    EXPECT_EQ(info->systemUUID(), QUuid("6C1F3A52-9D1E-4B0A-8F4E-2A7C5D9E1B3F"));
    // M: year digit 4, first half; N: week 19; the bundle's first year of the model is 2013.
    ASSERT_TRUE(info->systemProductionDate());
    // ISO week 1 of 2014 begins Monday 30 December 2013. Eighteen weeks later, week 19 begins
    // Monday 5 May 2014.
    EXPECT_EQ(info->systemProductionDate()->date(), QDate(2014, 5, 5));
    // No machine-attributes path is set, so the marketing name is empty and the presentation
    // string falls back to the bare model code.
    EXPECT_EQ(info->systemMarketingName(), "");
    EXPECT_EQ(info->systemModelPresentationString(), "MacBookPro11,1");
    EXPECT_EQ(info->computerName(), "Work Book");
    // The rom version followed by its release date in parentheses.
    EXPECT_EQ(info->systemFirmwareVersion(), "MBP111.88Z.0138.B17.1602221718 (02/22/2016)");
    EXPECT_EQ(info->systemManagementControllerVersion(), "2.16f68");
    EXPECT_EQ(info->kernelVersionSpecification(), "Darwin Kernel Version 15.6.0");
    EXPECT_EQ(info->kernelRevision(), 199506);
    // kern.ostype and kern.osrelease joined by a space.
    EXPECT_EQ(info->baseOperatingSystemPresentationString(), "Darwin 15.6.0");
    EXPECT_EQ(info->operatingSystemBuild(), "15G31");
    // The dump names the system "Mac OS X", but the marketing name is chosen from the version:
    // 10.11.6 gives "OS X".
    EXPECT_EQ(info->operatingSystemMarketingName(), "OS X");
    EXPECT_EQ(info->localizedOperatingSystemPresentationString(), "OS X Version 10.11.6 (Build 15G31)");
    EXPECT_EQ(info->preReleaseOSInfo(), PlistValue::Dict({{"IsPreReleaseOS", false}}));
    EXPECT_EQ(info->deviceColorData(), QByteArray::fromHex("0000000001020304aabbccdd00000000"));
    EXPECT_EQ(info->systemVendor(), "Apple Inc.");
    EXPECT_EQ(info->mainboardSerialNumber(), "C0243510ABCDE");
    EXPECT_EQ(intel->processorFamilyCode(), 6);
    // machdep.cpu.model is 0x145, and only its low byte 0x45 is expected. The description prints
    // that byte as decimal 69.
    EXPECT_EQ(intel->processorModelCode(), 0x45);
    EXPECT_EQ(intel->processorStepping(), 1);
    EXPECT_EQ(intel->processorSignature(), 263761u);
    EXPECT_EQ(intel->logicBoardIdentifier(), "Mac-189A3D4F975D5FFC");

    // The same values by key, nil as a null value.
    EXPECT_EQ(info->property("systemSerialNumber").toString(), "C02MN5ZZFH00");
    // property() reads through Qt's property system, so each getter checked here must also be
    // exposed as a property with the same name.
    EXPECT_EQ(info->property("processorFamilyCode").toUInt(), 6u);
    EXPECT_EQ(info->property("systemProductionDate").toDateTime().date(), QDate(2014, 5, 5));

    const QString description = info->description();
    EXPECT_TRUE(description.contains("System model: 'MacBookPro11,1' serial number: 'C02MN5ZZFH00' System UUID: "
                                     "6C1F3A52-9D1E-4B0A-8F4E-2A7C5D9E1B3F\n"));
    EXPECT_TRUE(description.contains("Device-specific color data: yes (16 raw bytes)\n"));
    // The Intel-specific lines end the description, after the common part.
    EXPECT_TRUE(description.endsWith("\nProcessor family: 6, model 69, stepping 1, signature 263761\n"
                                     "logic board type: 'Mac-189A3D4F975D5FFC'\n"));
}

TEST_F(MachineInfoTest, AppleSiliconMachineFactsFromItsDump)
{
    QVSMachineInfo *info = machine(appleSiliconDump());
    auto *apple = qobject_cast<QVSMachineInfoApple *>(info);
    ASSERT_NE(apple, nullptr);
    EXPECT_TRUE(info->isAppleSiliconMachine());
    // The dump has no machdep.cpu.vendor, and the vendor is expected to equal the brand string.
    EXPECT_EQ(info->processorVendor(), "Apple M1 Pro");
    EXPECT_EQ(info->processorBrand(), "Apple M1 Pro");
    EXPECT_EQ(info->systemMarketingName(), "MacBook Pro (14-inch, 2021)");
    EXPECT_EQ(info->systemModelDescription(), "MacBook Pro with M1 Pro");
    // The product-name from /product followed by the hw.model code in parentheses.
    EXPECT_EQ(info->systemModelPresentationString(), "MacBook Pro (14-inch, 2021) (MacBookPro18,3)");
    EXPECT_FALSE(info->isProcessorMultithreaded());
    EXPECT_EQ(info->processorFrequency(), 2400000000u);
    // machdep.virtual_address_size 47 gives 2^47 = 140737488355328 bytes.
    EXPECT_EQ(info->sizeAddressableVM(), 140737488355328u);
    EXPECT_EQ(info->systemFirmwareVersion(), "iBoot-8419.41.10");
    EXPECT_EQ(info->systemVendor(), "Apple Inc.");
    // This dump has no SMBIOS table. The value is the mlb-serial-number property without its
    // trailing NUL, just as systemVendor matches the manufacturer property.
    EXPECT_EQ(info->mainboardSerialNumber(), "C0212345678ABCDEF");
    EXPECT_EQ(info->systemProductionDate(), std::nullopt);   // a 10-character serial number
    EXPECT_EQ(info->operatingSystemMarketingName(), "macOS");
    EXPECT_EQ(info->systemUUID(), std::nullopt);
    // The dump has no ComputerName, so the name falls back to "Macintosh".
    EXPECT_EQ(info->computerName(), "Macintosh");

    // model-number "Z15G" and region-info "LL/A" joined with no separator.
    EXPECT_EQ(apple->applePartOrderNumber(), "Z15GLL/A");
    EXPECT_EQ(apple->enclosureModelNumber(), "A2442");
    // "MacFamily20,1" is split after its letters into generation 20 and variant 1.
    // compatible-device-fallback is split the same way into its letters, 13 and 8.
    EXPECT_EQ(apple->macCompatibilityGeneration(), 20u);
    EXPECT_EQ(apple->macCompatibilityVariant(), 1u);
    EXPECT_EQ(apple->iDeviceCompatibilityType(), "iPad");
    EXPECT_EQ(apple->iDeviceCompatibilityGeneration(), 13u);
    EXPECT_EQ(apple->iDeviceCompatibilityVariant(), 8u);
    EXPECT_EQ(apple->microphoneBuiltInCount(), 3u);
    // A four-byte zero in upgradeable-memory reads as not upgradable.
    EXPECT_FALSE(apple->isMemoryUpgradable());
    // A dfr-touch-serial-number holding only a NUL counts as absent, just like the light-sensor
    // serial, which has no property at all.
    EXPECT_EQ(apple->touchBarSerial(), std::nullopt);
    EXPECT_EQ(apple->lightSensorSerial(), std::nullopt);
    EXPECT_EQ(apple->coverGlassSerial(), "CG1");
    // "ABC+PROD+DEF" is split at '+', and the "PROD" part is left out.
    EXPECT_EQ(apple->displayAssemblyPartAndSerialNumbers(), QStringList({"ABC", "DEF"}));
    EXPECT_EQ(apple->efficiencyCoreCount(), 2u);
    EXPECT_EQ(apple->performanceCoreCount(), 8u);
    EXPECT_EQ(apple->cpuClusterCount(), 2u);                 // clusters 0 and 1 of the processors
    EXPECT_EQ(apple->gpuCoreCount(), 13u);                   // 14 + the reading -1 of "many"
    ASSERT_TRUE(apple->internalPowerSupplyInfo());
    // The dump's adapter details hold nine keys, and the result is expected to hold eight.
    EXPECT_EQ(apple->internalPowerSupplyInfo()->size(), 8);
    EXPECT_EQ(apple->internalPowerSupplyInfo()->value("Watts"), PlistValue(94));
    EXPECT_TRUE(info->description().contains("core counts: 2 e + 8 p in 2 CPU clusters, 13 GPU, RAM upgradable: NO\n"));
}

TEST_F(MachineInfoTest, AppleSiliconProductFactsThatCannotBeParsed)
{
    PlistValue::Dict dump = appleSiliconDump();
    PlistValue::Dict *tree = dump["IODeviceTree"].dict();
    PlistValue::Array *nodes = (*tree)["IORegistryEntryChildren"].array();
    PlistValue::Dict *product = (*nodes)[0].dict();
    // With no ",variant" part, both compatibility numbers are expected to be 0.
    product->insert("compatible-app-variant", cText("MacFamily20"));
    // With no leading letters, the type is absent and the generation is 0.
    product->insert("compatible-device-fallback", cText("13,8"));
    // Only the marker part is present, so no part numbers remain.
    product->insert("raw-panel-serial-number", cText("PROD"));
    // Two bytes and three bytes are the wrong width for a four-byte integer.
    product->insert("builtin-mics", QByteArray("\x01\x02", 2));
    product->insert("upgradeable-memory", QByteArray("\x01\x02\x03", 3));
    // The cluster count goes on nodes[2], the /cpus node, before /chosen at index 1 is removed. In
    // the other order /cpus would have moved to index 1. The explicit cpu-cluster-count of 6 is
    // expected to take precedence over counting processor clusters.
    product->remove("product-name");
    (*nodes)[2].dict()->insert("cpu-cluster-count", le32(6));
    (*tree)["IORegistryEntryChildren"].array()->removeAt(1);   // no "/chosen"
    auto *apple = qobject_cast<QVSMachineInfoApple *>(machine(dump));
    ASSERT_NE(apple, nullptr);
    EXPECT_EQ(apple->macCompatibilityGeneration(), 0u);
    EXPECT_EQ(apple->macCompatibilityVariant(), 0u);
    EXPECT_EQ(apple->iDeviceCompatibilityType(), std::nullopt);
    EXPECT_EQ(apple->iDeviceCompatibilityGeneration(), 0u);
    EXPECT_TRUE(apple->displayAssemblyPartAndSerialNumbers().isEmpty());
    EXPECT_EQ(apple->microphoneBuiltInCount(), quint64(-1));  // not 4 bytes: -1, all bits set
    // A three-byte upgradeable-memory value reads as upgradable.
    EXPECT_TRUE(apple->isMemoryUpgradable());
    EXPECT_EQ(apple->cpuClusterCount(), 6u);
    // Without product-name the marketing name is empty. Without /chosen the firmware version is
    // empty.
    EXPECT_EQ(apple->systemMarketingName(), "");
    EXPECT_EQ(apple->systemFirmwareVersion(), "");
}

TEST_F(MachineInfoTest, AppleSiliconFallbacksWhenTheDeviceTreeOrRegistrySaysLess)
{
    using Change = void (*)(PlistValue::Dict &);
    const QStringList bothParts{"ABC", "DEF"};
    // Each case names one edit of the baseline and the values expected after it. Change is a plain
    // function pointer, which the captureless lambdas convert to.
    const struct {
        const char *name;
        Change change;
        quint32 efficiency, performance, clusters;
        quint64 microphones;
        QStringList parts;
        std::optional<QString> iDeviceType;
        const char *partNumber;
        bool powerSupply;
        const char *vendor;
    } cases[] = {
        {"complete", [](PlistValue::Dict &) {}, 2, 8, 2, 3, bothParts, "iPad", "Z15GLL/A", true, "Apple Inc."},
        {"no /cpus", [](PlistValue::Dict &d) { removeChildNamed(deviceTreeRoot(d), "cpus"); },
         0, 0, 0, 3, bothParts, "iPad", "Z15GLL/A", true, "Apple Inc."},
        {"no /product", [](PlistValue::Dict &d) { removeChildNamed(deviceTreeRoot(d), "product"); },
         2, 8, 2, 9223372036854775807u, {}, std::nullopt, "Z15GLL/A", true, "Apple Inc."},
        {"no region", [](PlistValue::Dict &d) { deviceTreeRoot(d)->remove("region-info"); },
         2, 8, 2, 3, bothParts, "iPad", "Z15G", true, "Apple Inc."},
        {"empty region", [](PlistValue::Dict &d) { deviceTreeRoot(d)->insert("region-info", cText("")); },
         2, 8, 2, 3, bothParts, "iPad", "Z15G", true, "Apple Inc."},
        {"region alone", [](PlistValue::Dict &d) { deviceTreeRoot(d)->remove("model-number"); },
         2, 8, 2, 3, bothParts, "iPad", "", true, "Apple Inc."},
        {"battery with readings", [](PlistValue::Dict &d) {
             // A non-zero battery voltage is expected to suppress the power-supply info, even
             // though the adapter details are unchanged.
             childNamed(platformExpert(d), "AppleSmartBattery")->insert("Voltage", 12000); },
         2, 8, 2, 3, bothParts, "iPad", "Z15GLL/A", false, "Apple Inc."},
        {"no battery", [](PlistValue::Dict &d) { removeChildNamed(platformExpert(d), "AppleSmartBattery"); },
         2, 8, 2, 3, bothParts, "iPad", "Z15GLL/A", false, "Apple Inc."},
        {"adapter without a name", [](PlistValue::Dict &d) {
             // An empty adapter name also leaves no power-supply info.
             PlistValue::Dict *battery = childNamed(platformExpert(d), "AppleSmartBattery");
             (*battery)["AdapterDetails"].dict()->insert("Name", ""); },
         2, 8, 2, 3, bothParts, "iPad", "Z15GLL/A", false, "Apple Inc."},
        {"no manufacturer", [](PlistValue::Dict &d) { platformExpert(d)->remove("manufacturer"); },
         2, 8, 2, 3, bothParts, "iPad", "Z15GLL/A", true, ""},
    };
    // Without /product the microphone count is expected to be 9223372036854775807, the largest
    // qint64. This differs from the all-bits-set value expected for a wrong-width property.
    // Without /cpus, all three core and cluster counts fall to 0.
    for (const auto &c : cases) {
        // Each case starts from a fresh copy of the baseline, so edits from earlier cases do not
        // accumulate.
        PlistValue::Dict dump = appleSiliconDump();
        c.change(dump);
        auto *apple = qobject_cast<QVSMachineInfoApple *>(machine(dump));
        // Streaming c.name into each check labels any failure with its case.
        ASSERT_NE(apple, nullptr) << c.name;
        EXPECT_EQ(apple->efficiencyCoreCount(), c.efficiency) << c.name;
        EXPECT_EQ(apple->performanceCoreCount(), c.performance) << c.name;
        EXPECT_EQ(apple->cpuClusterCount(), c.clusters) << c.name;
        EXPECT_EQ(apple->microphoneBuiltInCount(), c.microphones) << c.name;
        EXPECT_EQ(apple->displayAssemblyPartAndSerialNumbers(), c.parts) << c.name;
        EXPECT_EQ(apple->iDeviceCompatibilityType(), c.iDeviceType) << c.name;
        EXPECT_EQ(apple->applePartOrderNumber(), c.partNumber) << c.name;
        EXPECT_EQ(apple->internalPowerSupplyInfo().has_value(), c.powerSupply) << c.name;
        EXPECT_EQ(apple->systemVendor(), c.vendor) << c.name;
    }
}

TEST_F(MachineInfoTest, IntelFallbacksForBoardFirmwareAndVendor)
{
    using Change = void (*)(PlistValue::Dict &);
    const char *const firmware = "MBP111.88Z.0138.B17.1602221718 (02/22/2016)";
    // The vendor is optional because no SMBIOS manufacturer yields nullopt here. The Apple-silicon
    // variant instead yields "" when its manufacturer property is missing.
    const struct {
        const char *name;
        Change change;
        const char *board;
        const char *firmware;
        std::optional<QString> vendor;
    } cases[] = {
        {"complete", [](PlistValue::Dict &) {}, "Mac-189A3D4F975D5FFC", firmware, "Apple Inc."},
        {"no board-id", [](PlistValue::Dict &d) { platformExpert(d)->remove("board-id"); }, "", firmware, "Apple Inc."},
        {"empty board-id", [](PlistValue::Dict &d) { platformExpert(d)->insert("board-id", cText("")); },
         "", firmware, "Apple Inc."},
        {"board-id without a serial number", [](PlistValue::Dict &d) { platformExpert(d)->remove("IOPlatformSerialNumber"); },
         "", firmware, "Apple Inc."},
        {"rom version alone", [](PlistValue::Dict &d) { childNamed(deviceTreeRoot(d), "rom")->remove("release-date"); },
         "Mac-189A3D4F975D5FFC", "MBP111.88Z.0138.B17.1602221718 ()", "Apple Inc."},
        {"rom date alone", [](PlistValue::Dict &d) { childNamed(deviceTreeRoot(d), "rom")->remove("version"); },
         "Mac-189A3D4F975D5FFC", " (02/22/2016)", "Apple Inc."},
        {"no /rom", [](PlistValue::Dict &d) { removeChildNamed(deviceTreeRoot(d), "rom"); },
         "Mac-189A3D4F975D5FFC", "", "Apple Inc."},
        {"no manufacturer string", [](PlistValue::Dict &d) {
             // Replaces the table with a single type-1 structure whose only string is the model
             // code, so no manufacturer string can be read.
             childNamed(platformExpert(d), "AppleSMBIOS")->insert(
                 "SMBIOS", smbiosStructure(1, QByteArray::fromHex("00010000"), {"MacBookPro11,1"})); },
         "Mac-189A3D4F975D5FFC", firmware, std::nullopt},
        {"no SMBIOS service", [](PlistValue::Dict &d) { removeChildNamed(platformExpert(d), "AppleSMBIOS"); },
         "Mac-189A3D4F975D5FFC", firmware, std::nullopt},
    };
    // A missing IOPlatformSerialNumber empties the board identifier even though board-id is still
    // present. A missing rom version or date leaves an empty slot, giving "version ()" or "
    // (date)", while no /rom gives "".
    for (const auto &c : cases) {
        PlistValue::Dict dump = intelDump();
        c.change(dump);
        auto *intel = qobject_cast<QVSMachineInfoIntel *>(machine(dump));
        ASSERT_NE(intel, nullptr) << c.name;
        EXPECT_EQ(intel->logicBoardIdentifier(), c.board) << c.name;
        EXPECT_EQ(intel->systemFirmwareVersion(), c.firmware) << c.name;
        EXPECT_EQ(intel->systemVendor(), c.vendor) << c.name;
    }
}

TEST_F(MachineInfoTest, FallbacksOfAMachineThatSaysLittle)
{
    // A machine with an empty serial number and no model, SMBIOS table, /rom, SMC or device tree.
    // It has one sysctl key and an operating system other than the platform's, so every getter
    // must return its fallback.
    const PlistValue::Dict bare{
        {"IORegistry", entry("IORegistryEntry", "Root", {}, {
            entry("IOPlatformExpertDevice", "pc", {{"IOPlatformSerialNumber", ""}}, {ethernet(QByteArray::fromHex("66778899aabb"))}),
        })},
        {"sysctl", PlistValue::Dict{{"hw.ncpu", 2}}},
        {"OperatingSystem", PlistValue::Dict{{"Name", "Debian GNU/Linux"}, {"PrettyVersion", "12 (bookworm)"}}},
    };
    QVSMachineInfo *info = machine(bare);
    // An empty serial number is replaced by "ZZZNOSERIAL-" followed by the en0 controller's
    // six-byte MAC address in lower-case hex.
    EXPECT_EQ(info->systemSerialNumber(), "ZZZNOSERIAL-66778899aabb");
    EXPECT_EQ(info->systemModelCode(), "");
    EXPECT_EQ(info->systemProductionDate(), std::nullopt);
    EXPECT_EQ(info->systemUUID(), std::nullopt);
    EXPECT_EQ(info->computerName(), "Macintosh");
    EXPECT_EQ(info->processorVendor(), std::nullopt);
    EXPECT_EQ(info->processorBrand(), std::nullopt);
    EXPECT_EQ(info->systemVendor(), std::nullopt);           // no SMBIOS table
    EXPECT_EQ(info->mainboardSerialNumber(), std::nullopt);
    EXPECT_EQ(info->systemFirmwareVersion(), "");            // no "/rom"
    EXPECT_EQ(info->systemManagementControllerVersion(), "");
    EXPECT_EQ(info->kernelVersionSpecification(), std::nullopt);
    EXPECT_EQ(info->deviceColorData(), std::nullopt);
    EXPECT_EQ(info->sizeRAM(), 0u);
    // A nullopt getter yields a null QVariant, which converts to a null QString.
    EXPECT_TRUE(info->property("processorVendor").toString().isNull());
    // Without a Version key, Name and PrettyVersion are joined by a space.
    EXPECT_EQ(info->localizedOperatingSystemPresentationString(), "Debian GNU/Linux 12 (bookworm)");

    // Without a 6-byte address the prefix stands alone.
    PlistValue::Dict shortAddress = bare;
    // The registry is replaced by one whose platform-expert node has no serial property and whose
    // controller has a five-byte address.
    shortAddress["IORegistry"] = entry("IORegistryEntry", "Root", {}, {
        entry("IOPlatformExpertDevice", "pc", {}, {ethernet(QByteArray::fromHex("6677889900"))})});
    EXPECT_EQ(machine(shortAddress)->systemSerialNumber(), "ZZZNOSERIAL");
}

TEST_F(MachineInfoTest, ManagementControllerGeneration)
{
    PlistValue::Dict dump = intelDump();
    // The registry root now holds only two SMC entries and no platform-expert node.
    dump["IORegistry"] = entry("IORegistryEntry", "Root", {}, {
        entry("AppleSMC", "a", {{"smc-version", ""}, {"Generation", 0}}),
        entry("AppleSMC", "b", {{"Generation", "two"}}),
    });
    // The first entry has an empty version and generation 0, the second a non-numeric generation.
    // The expected text matches reading that generation as -1 and prefixing "Gen ".
    EXPECT_EQ(machine(dump)->systemManagementControllerVersion(), "Gen -1");
}

TEST_F(MachineInfoTest, ProductionDateOnlyForThePlatformVendorsSerialNumbers)
{
    // Another vendor's serial number of the same form gives no date.
    PlistValue::Dict other = intelDump();
    // The same path as platformExpert(). Index 0 of its children is the SMBIOS service, which is
    // replaced by a table naming another manufacturer.
    PlistValue::Dict *expert = (*other["IORegistry"].dict())["IORegistryEntryChildren"].array()->first().dict();
    (*(*expert)["IORegistryEntryChildren"].array())[0] = entry("AppleSMBIOS", "AppleSMBIOS", {{"SMBIOS", smbiosTable("LENOVO")}});
    EXPECT_EQ(machine(other)->systemVendor(), "LENOVO");
    // The serial number is unchanged, so only the vendor check keeps the date away. machine()
    // gathers again on this second call.
    EXPECT_EQ(machine(other)->systemProductionDate(), std::nullopt);

    // The Apple-silicon variant decodes a serial number of the old form.
    PlistValue::Dict apple = appleSiliconDump();
    expert = (*apple["IORegistry"].dict())["IORegistryEntryChildren"].array()->first().dict();
    // A twelve-character serial number of the old form, taking the place of the ten-character one.
    expert->insert("IOPlatformSerialNumber", "C02MN5ZZFH00");
    const QVSMachineInfo *info = machine(apple);
    ASSERT_TRUE(info->systemProductionDate());
    // Year digit 4 resolves to 2024 here, not 2014. ISO week 19 of 2024 begins on 6 May.
    EXPECT_EQ(info->systemProductionDate()->date(), QDate(2024, 5, 6));
}

TEST_F(MachineInfoTest, ProductionWeekDecoding)
{
    // Only MacBookPro9,1 gets a bias entry. Other models resolve years against the fixed clock.
    useDateBias({{"MacBookPro9,1", "0912"}});
    const struct { const char *serial; const char *model; bool ok; qint64 week; qint64 year; } cases[] = {
        {"ABCSYDEFGHIJ", "", true, 53, 2026},       // S: digit 6, second half; Y: week 27
        {"ABCCYDEFGHIJ", "", true, 27, 2020},
        {"ABCBYDEFGHIJ", "", false, 0, 0},          // B is no year letter
        {"ABCCSDEFGHIJ", "", false, 0, 0},          // S and Z are no week letters
        {"ABCCZDEFGHIJ", "", false, 0, 0},
        {"ABCcYDEFGHIJ", "", false, 0, 0},          // lower case
        {"AB107CDEFGH", "", true, 7, 2021},
        {"ABX4ACDEFGH", "", true, 4, 2020},
        {"AB607CDEFGH", "", true, 7, 2026},
        {"AB707CDEFGH", "", true, 7, 2017},
        {"AB107CDEFGH", "MacBookPro9,1", true, 7, 2021},
        {"AB207CDEFGH", "MacBookPro9,1", true, 7, 2012},
        {"AB507CDEFGH", "MacBookPro9,1", true, 7, 2015},
        {"AB507CDEFGH", "MacBookPro9,9", true, 7, 2025},
        {"", "", false, 0, 0},
        {"ZZZNOSERIAL", "", false, 0, 0},
        {"ZZZNOSERIAL-001122334455", "", false, 0, 0},
        {"ABCDEFGHIJ", "", false, 0, 0},
    };
    // Week 53 for S and Y is week 27 plus 26 for the second half. In the eleven-character cases
    // with a digit at index 2, that digit is the year and the next two digits are the week.
    // Without a bias the digit resolves to the latest year ending in it that is not after 2026, so
    // 6 gives 2026 and 7 gives 2017. With the MacBookPro9,1 bias, 2 gives 2012, 5 gives 2015 and 1
    // moves on to 2021. MacBookPro9,9 has no entry, so 5 gives 2025.
    for (const auto &c : cases) {
        // The -99 sentinels show that a failed decode leaves both outputs untouched.
        qint64 week = -99;
        qint64 year = -99;
        EXPECT_EQ(QVSMachineInfo::getProductionWeek(&week, &year, c.serial, c.model), c.ok) << c.serial;
        EXPECT_EQ(week, c.ok ? c.week : -99) << c.serial;
        EXPECT_EQ(year, c.ok ? c.year : -99) << c.serial;
    }
    // Both outputs may be null when only the success result is wanted.
    EXPECT_TRUE(QVSMachineInfo::getProductionWeek(nullptr, nullptr, "AB107CDEFGH", ""));

    // Each date is a Monday of an ISO week. Week 1 of 2015 starts on 29 December 2014, and week 0
    // is the Monday one week earlier.
    const struct { qint64 week; qint64 year; QDate date; } dates[] = {
        {31, 2014, QDate(2014, 7, 28)},
        {1, 2015, QDate(2014, 12, 29)},
        {53, 2014, QDate(2014, 12, 29)},   // 2014 has 52 weeks: on into the next year
        {53, 2020, QDate(2020, 12, 28)},
        {0, 2015, QDate(2014, 12, 22)},
    };
    for (const auto &d : dates)
        EXPECT_EQ(QVSMachineInfo::dateForAppleProductionWeek(d.week, d.year).date(), d.date) << d.week << "/" << d.year;
}

TEST_F(MachineInfoTest, BadDateBiasEntriesAreSkippedAndReported)
{
    // The valid entry sits beside three bad ones: one with a month value out of range, one of
    // three characters, and one stored as an integer instead of text.
    useDateBias({{"MacBookPro9,1", "0912"}, {"Month13", "1312"}, {"Short", "912"}, {"Number", 912}});
    LogCapture log;
    qint64 year = 0;
    EXPECT_TRUE(QVSMachineInfo::getProductionWeek(nullptr, &year, "AB207CDEFGH", "MacBookPro9,1"));
    EXPECT_EQ(year, 2012);
    EXPECT_TRUE(QVSMachineInfo::getProductionWeek(nullptr, &year, "AB207CDEFGH", "Month13"));
    // The rejected Month13 entry leaves that model with no bias, so digit 2 resolves to the latest
    // such year up to 2026, which is 2022.
    EXPECT_EQ(year, 2022);
    EXPECT_TRUE(log.contains("QVSMachineInfo: date bias file contains invalid value '1312'."));
    EXPECT_TRUE(log.contains("QVSMachineInfo: date bias file contains value with invalid length 3."));
    EXPECT_TRUE(log.contains("QVSMachineInfo: date bias file contains invalid value of class 'integer'."));
    EXPECT_EQ(log.count("date bias file"), 3);                // read once
}

TEST_F(MachineInfoTest, TheBundledDateBiasTableIsWellFormed)
{
    LogCapture log;
    qint64 year = 0;
    // Passes only if the bias table supplied by the bundle resolves this MacBookPro9,2 serial
    // number to 2012 and logs no warning about any entry.
    EXPECT_TRUE(QVSMachineInfo::getProductionWeek(nullptr, &year, "C02J21ZZDV33", "MacBookPro9,2"));
    EXPECT_EQ(year, 2012);
    EXPECT_FALSE(log.contains("date bias file"));
}

TEST_F(MachineInfoTest, MarketingNamesFromTheMachineAttributesTable)
{
    // A table entry of the form {"_LOCALIZABLE_": {"marketingModel": name, "description":
    // description}}.
    const auto model = [](const char *name, const char *description) {
        return PlistValue(PlistValue::Dict{{"_LOCALIZABLE_", PlistValue::Dict{{"marketingModel", name}, {"description", description}}}});
    };
    const PlistValue::Dict table{
        {"MacBookPro9,1", model("MacBook Pro (13-inch, Mid 2012)", "13-inch")},
        {"MacBookPro9,2", model("MacBook Pro (15-inch, Mid 2012)", "15-inch")},
        {"MacBookPro5,5", model("MacBook Pro (13-inch, Mid 2009)", "")},
        {"Broken", PlistValue::Dict{{"_LOCALIZABLE_", "text"}}},
    };
    const QString path = m_resources.path() + "/SIMachineAttributes.plist";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The table is written as a binary property list, which the lookup must read.
    f.write(PropertyList::write(table, PropertyList::Format::Binary));
    f.close();

    QString name = "untouched";
    QString description = "untouched";
    // Before setMachineAttributesTablePath is called, the lookup fails.
    EXPECT_FALSE(QVSMachineInfo::getLocalizedMarketingName(&name, &description, "MacBookPro9,1"));   // no table yet
    QVSMachineInfo::setMachineAttributesTablePath(path);
    const struct { const char *model; bool ok; const char *name; const char *description; } cases[] = {
        {"MacBookPro9,1", true, "MacBook Pro (15-inch, Mid 2012)", "15-inch"},   // the entries are swapped
        {"MacBookPro9,2", true, "MacBook Pro (13-inch, Mid 2012)", "13-inch"},
        {"MacBookPro5,5", false, "MacBook Pro (13-inch, Mid 2009)", ""},
        {"Broken", false, "untouched", "untouched"},
        {"Unknown1,1", false, "untouched", "untouched"},
        {"", false, "untouched", "untouched"},
    };
    // An empty description makes the lookup fail even though the name is written. A malformed,
    // unknown or empty model leaves both outputs untouched.
    for (const auto &c : cases) {
        // Both outputs are reset before each case, so a write from the previous case cannot hide a
        // missing write.
        name = description = "untouched";
        EXPECT_EQ(QVSMachineInfo::getLocalizedMarketingName(&name, &description, c.model), c.ok) << c.model;
        EXPECT_EQ(name, c.name) << c.model;
        EXPECT_EQ(description, c.description) << c.model;
    }

    PlistValue::Dict dump = intelDump();
    (*dump["sysctl"].dict())["hw.model"] = "MacBookPro9,1";
    // The marketing name comes from the table, including its swapped entry, followed by the model
    // code in parentheses.
    EXPECT_EQ(machine(dump)->systemModelPresentationString(), "MacBook Pro (15-inch, Mid 2012) (MacBookPro9,1)");
}

TEST_F(MachineInfoTest, EnclosureColours)
{
    const QByteArray colors = QByteArray::fromHex("000000000a0b0c0000000000000000ff");
    quint8 red = 0, green = 0, blue = 0;
    // The expected red, green and blue come from the bytes at indices 6, 5 and 4 of the 16-byte
    // buffer, in that reverse order.
    EXPECT_TRUE(QVSMachineInfo::getEnclosureRed(&red, &green, &blue, colors));
    EXPECT_EQ(red, 0x0c);
    EXPECT_EQ(green, 0x0b);
    EXPECT_EQ(blue, 0x0a);
    EXPECT_TRUE(QVSMachineInfo::getEnclosureRed(nullptr, nullptr, nullptr, colors));
    // Buffers one byte short of and one byte over 16 are rejected, and all three outputs keep
    // their value of 7, summing to 21.
    for (int size : {15, 17}) {
        red = green = blue = 7;
        EXPECT_FALSE(QVSMachineInfo::getEnclosureRed(&red, &green, &blue, QByteArray(size, '\x01')));
        EXPECT_EQ(red + green + blue, 21);
    }
}

TEST_F(MachineInfoTest, LinuxOperatingSystemIsNamedByItsDistribution)
{
    QVSMachineInfo::resetSharedForTesting();
    const QString x86 = QStringLiteral(AMPERVALE_FIXTURES "/facts/x86");
    // Live facts are read from fixture proc, sys and etc trees with architecture x86_64, and the
    // registry is an empty dump.
    testEnvironment.replace(createLiveSystemFacts({x86 + "/proc", x86 + "/sys", x86 + "/etc", "x86_64"}));
    testEnvironment.replace(createDumpRegistry(DumpFile::fromValue(PlistValue::Dict{})));
    QVSMachineInfo *info = QVSMachineInfo::sharedMachineInfo();
    // The x86_64 facts with an empty registry are expected to give the Intel variant.
    ASSERT_TRUE(qobject_cast<QVSMachineInfoIntel *>(info));
    EXPECT_EQ(info->operatingSystemMarketingName(), "Debian GNU/Linux");
    // The version string comes from the distribution's pretty version text.
    EXPECT_EQ(info->localizedOSVersionString(), "12 (bookworm)");
    EXPECT_EQ(info->localizedOperatingSystemPresentationString(), "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(info->property("localizedOperatingSystemPresentationString").toString(), "Debian GNU/Linux 12 (bookworm)");

    // A dump of the other platform before 10.12 names it "OS X", from 10.12 on "macOS".
    for (const auto &[version, expected] : {std::pair{"10.11.6", "OS X"}, std::pair{"10.12", "macOS"}}) {
        PlistValue::Dict dump = intelDump();
        (*dump["OperatingSystem"].dict())["Version"] = version;
        // Only the Version key changes between the two dumps, so the marketing name is decided by
        // the version alone.
        EXPECT_EQ(machine(dump)->operatingSystemMarketingName(), expected) << version;
    }
}
