/*
 * Turns a sysfs-like tree in a temporary directory into registry entries and checks what
 * LiveRegistry shows for it: the platform expert at IOService:/, the SMBIOS data of the
 * AppleSMBIOS services and the entries of the IODeviceTree plane. MachineTree writes the files,
 * and a Machine is opened on the tree only after they are written. Machine reads through handles
 * and releases each one, so a test can end by expecting a reference count of zero. DMI identity
 * files give a synthesised SMBIOS table unless a firmware DMI table is present, and firmware
 * placeholder strings count as absent.
 */
#include "platform/linux/sysfs/DmiTable.h"
#include "platform/linux/registry/MachineEntries.h"
#include "platform/linux/registry/LiveRegistry.h"

#include "common/TestFiles.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Each MachineTree owns its own QTemporaryDir, which is removed with the object, so tests never
// see each other's files.
class MachineTree
{
public:
    QString root() const { return m_dir.path(); }
    void write(const QString &relative, const QByteArray &bytes) const
    {
        test_files::writeFile(root() + "/" + relative, bytes);
    }
    // Copies only the regular files of the fixture's class/dmi/id folder, so a test can overwrite
    // single files such as product_serial afterwards.
    void copyDmiFrom(const QString &fixture) const
    {
        const QDir src(QStringLiteral(AMPERVALE_FIXTURES "/sysfs/") + fixture + "/class/dmi/id");
        for (const QString &name : src.entryList(QDir::Files))
            write("class/dmi/id/" + name, test_files::readFile(src.filePath(name)));
    }

private:
    QTemporaryDir m_dir;
};

struct Machine
{
    explicit Machine(const QString &root) : registry(SysfsReader(root), false) {}
    LiveRegistry registry;

    // An unknown path and a failed properties read both give an empty dict, so a caller cannot
    // tell a missing entry from one without properties.
    PlistValue::Dict at(const QString &path)
    {
        const RegistryHandle h = registry.entryFromPath(path);
        if (!h)
            return {};
        auto props = registry.properties(h).value_or(PlistValue::Dict());
        registry.release(h);
        return props;
    }
    // The lookup's handle is given back before the answer is formed; the answer depends only on
    // whether the lookup returned a non-zero handle.
    bool has(const QString &path)
    {
        const RegistryHandle h = registry.entryFromPath(path);
        registry.release(h);
        return h != 0;
    }
    // If several services carry SMBIOS data, the last one in the list wins; nullopt means no
    // service had data at all.
    std::optional<QByteArray> smbios()
    {
        const auto services = registry.matchingServices("AppleSMBIOS", false).value_or(QList<RegistryHandle>());
        std::optional<QByteArray> table;
        for (RegistryHandle h : services) {
            if (const std::optional<QByteArray> d = registry.property(h, "SMBIOS").dataValue())
                table = *d;
            registry.release(h);
        }
        return table;
    }
    PlistValue::Dict platformExpert() { return at("IOService:/"); }
};

// QByteArray::number gives hex digits, rightJustified pads them to eight, and fromHex packs them
// most significant first: 4 gives "4", then "00000004", then the bytes 00 00 00 04.
QByteArray bigEndian(quint32 v)
{
    return QByteArray::fromHex(QByteArray::number(v, 16).rightJustified(8, '0'));
}

} // namespace

TEST(MachineEntries, AnIntelNotebookForAnOrdinaryUser)
{
    MachineTree tree;
    tree.copyDmiFrom("dmi-laptop");
    Machine m(tree.root());

    // No serial number: product_serial is root's only.
    EXPECT_FALSE(m.platformExpert().contains("IOPlatformSerialNumber"));
    EXPECT_EQ(m.platformExpert().value("manufacturer"), PlistValue("LENOVO"));
    // The table is made from the identity files.
    const auto table = m.smbios();
    ASSERT_TRUE(table);
    // Compared byte for byte, so the registry must build its table from the same identity files
    // through the same synthesis.
    EXPECT_EQ(*table, DmiTable::synthesise(DmiTable::readIdentityFiles(tree.root())));
    EXPECT_TRUE(table->contains("ThinkPad X1 Carbon Gen 9"));
    // The device tree holds only the firmware's version and date.
    EXPECT_TRUE(m.has("IODeviceTree:/"));
    EXPECT_EQ(m.at("IODeviceTree:/rom"),
              PlistValue::Dict({{"version", "N32ET86W (1.62 )"}, {"release-date", "03/15/2023"}}));
    EXPECT_FALSE(m.has("IODeviceTree:/chosen"));
    EXPECT_FALSE(m.has("IODeviceTree:/product"));
    EXPECT_EQ(m.registry.totalReferenceCount(), 0);
}

TEST(MachineEntries, RootSeesTheSerialNumberAndTheFirmwareTable)
{
    MachineTree tree;
    tree.copyDmiFrom("dmi-laptop");
    tree.write("class/dmi/id/product_serial", "PF2ABCDE\n");
    // Whatever bytes the firmware DMI file holds are expected back unchanged as the SMBIOS data,
    // in place of a synthesised table.
    const QByteArray firmwareTable = QByteArray::fromHex("7f040000" "0000");
    tree.write("firmware/dmi/tables/DMI", firmwareTable);
    Machine m(tree.root());
    EXPECT_EQ(m.platformExpert().value("IOPlatformSerialNumber"), PlistValue("PF2ABCDE"));
    EXPECT_EQ(m.smbios(), firmwareTable);
}

TEST(MachineEntries, ADeviceTreeMachine)
{
    MachineTree tree;
    const QString dt = "firmware/devicetree/base/";
    // The device-tree strings end in a NUL; the serial number is read without it, while model and
    // bootargs keep their raw bytes.
    tree.write(dt + "serial-number", QByteArray("10000000abcdef12\0", 17));
    tree.write(dt + "model", QByteArray("Raspberry Pi 4 Model B Rev 1.4\0", 31));
    tree.write(dt + "chosen/bootargs", QByteArray("console=ttyS0\0", 14));
    tree.write(dt + "cpus/e-core-count", bigEndian(4));
    tree.write(dt + "cpus/#size-cells", bigEndian(0));
    // Two bytes cannot be a 32-bit integer, so the value passes through unchanged rather than
    // being turned.
    tree.write(dt + "cpus/cpu-cluster-count", QByteArray::fromHex("0002"));            // not 4 bytes
    tree.write(dt + "product/builtin-mics", bigEndian(3));
    tree.write(dt + "product/product-name", QByteArray("Board\0", 6));
    tree.write(dt + "efi/platform/device-colors", QByteArray(16, '\x05'));
    Machine m(tree.root());

    EXPECT_EQ(m.platformExpert().value("IOPlatformSerialNumber"), PlistValue("10000000abcdef12"));
    // No DMI files and no firmware table: no service carries SMBIOS data.
    EXPECT_EQ(m.smbios(), std::nullopt);
    EXPECT_EQ(m.at("IODeviceTree:/").value("model"), PlistValue(QByteArray("Raspberry Pi 4 Model B Rev 1.4\0", 31)));
    EXPECT_EQ(m.at("IODeviceTree:/chosen").value("bootargs"), PlistValue(QByteArray("console=ttyS0\0", 14)));
    // The integers the machine facts read are turned little-endian; the rest stays as it was.
    const auto cpus = m.at("IODeviceTree:/cpus");
    EXPECT_EQ(cpus.value("e-core-count"), PlistValue(QByteArray::fromHex("04000000")));
    // #size-cells is not one of the integers turned, so it keeps its big-endian bytes.
    EXPECT_EQ(cpus.value("#size-cells"), PlistValue(bigEndian(0)));
    EXPECT_EQ(cpus.value("cpu-cluster-count"), PlistValue(QByteArray::fromHex("0002")));
    EXPECT_EQ(m.at("IODeviceTree:/product").value("builtin-mics"), PlistValue(QByteArray::fromHex("03000000")));
    EXPECT_EQ(m.at("IODeviceTree:/efi/platform").value("device-colors"), PlistValue(QByteArray(16, '\x05')));
    EXPECT_FALSE(m.has("IODeviceTree:/rom"));
}

TEST(MachineEntries, SynthesisedStructuresCarryOnlyWhatIsKnown)
{
    // chassis_type that is not a number exercises the fallback; keys that are not passed give no
    // strings at all.
    const QByteArray table = DmiTable::synthesise(QMap<QString, QByteArray>{
        {"sys_vendor", "Maker"},
        {"product_uuid", "4c4c4544-0042-3510-8051-b4c04f4b4d32"},
        {"chassis_type", "not a number"},
    });
    // Type 0: length 9, no strings (two NULs).
    EXPECT_EQ(table.left(11), QByteArray::fromHex("00090000" "0000" "0000" "00" "0000"));
    // Type 1: length 27; the UUID's first three fields little-endian; wake-up type "unknown".
    const QByteArray system = table.mid(11, 27);
    // 0x1b is the length 27 that the mid(11, 27) above relies on; type 0 took the first 11 bytes,
    // 9 formatted and 2 NULs.
    EXPECT_EQ(system.left(8), QByteArray::fromHex("011b0100" "01000000"));
    // The UUID's first field 4c4c4544 becomes 44454c4c, 0042 becomes 4200 and 3510 becomes 1035;
    // the last eight bytes stay in text order.
    EXPECT_EQ(system.mid(8, 16).toHex(), QByteArray("44454c4c42001035" "8051b4c04f4b4d32"));
    EXPECT_EQ(quint8(system.at(24)), 2);
    // 38 = 11 + 27, where type 1's strings begin: its only string, then the NUL that ends the
    // string set.
    EXPECT_EQ(table.mid(38, 7), QByteArray("Maker\0\0", 7));
    // Type 3's enclosure type falls back to "unknown"; the table ends with type 127.
    const qsizetype enclosure = table.indexOf(QByteArray::fromHex("03090300"));
    ASSERT_GT(enclosure, 0);
    EXPECT_EQ(quint8(table.at(enclosure + 5)), 2);
    EXPECT_TRUE(table.endsWith(QByteArray::fromHex("7f040400" "0000")));
    // A root without identity files gives no table at all rather than an empty one.
    EXPECT_EQ(DmiTable::synthesise(QStringLiteral(AMPERVALE_FIXTURES "/sysfs/missing")), std::nullopt);
}

TEST(MachineEntries, FirmwarePlaceholdersCountAsAbsent)
{
    // " default STRING " counts, so matching ignores case and surrounding spaces.
    for (const char *filler : {"To Be Filled By O.E.M.", "Default string", " default STRING ", "System Product Name",
                               "Not Specified", "O.E.M."})
        EXPECT_TRUE(DmiTable::isPlaceholder(filler)) << filler;
    // "Default Company Ltd" does not count, so a placeholder must match whole, not as a prefix; an
    // empty string is not a placeholder either.
    for (const char *real : {"LENOVO", "ThinkPad T14 Gen 3", "Default Company Ltd", ""})
        EXPECT_FALSE(DmiTable::isPlaceholder(real)) << real;

    // A board from a shop: the product name is a filler, the family and the vendor are real.
    MachineTree tree;
    tree.write("class/dmi/id/product_name", "To Be Filled By O.E.M.\n");
    tree.write("class/dmi/id/product_family", "Default string\n");
    tree.write("class/dmi/id/board_name", "B550M Pro4\n");
    tree.write("class/dmi/id/sys_vendor", "ASRock\n");
    Machine m(tree.root());
    const PlistValue::Dict expert = m.platformExpert();
    // With product_name a placeholder, the model comes from board_name.
    EXPECT_EQ(expert.value("model"), PlistValue("B550M Pro4"));
    EXPECT_EQ(expert.value("manufacturer"), PlistValue("ASRock"));
    const auto table = m.smbios();
    ASSERT_TRUE(table);
    EXPECT_FALSE(table->contains("To Be Filled"));
    EXPECT_FALSE(table->contains("Default string"));
}
