/*
 * Adds the machine's own registry entries from a sysfs root. The serial number comes from DMI, or
 * from the device tree when DMI has none. The SMBIOS service holds DmiTable's table. A device-tree
 * plane holds selected nodes' files as raw data properties, and a "rom" entry holds the firmware
 * version and date. Every read is bounded: text files are cut to 4 KiB, and property files over 64
 * KiB are skipped.
 */
#include "platform/linux/registry/MachineEntries.h"

#include "platform/RegistryKeys.h"
#include "platform/linux/sysfs/DmiTable.h"
#include "platform/linux/sysfs/SysfsReader.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace platform {

namespace {

// A larger property file is left out, not cut.
constexpr qint64 kMaxPropertyBytes = 64 * 1024;
// Files are taken in name order, so past this cap the later names are dropped.
constexpr qsizetype kMaxPropertiesPerNode = 1024;

QString deviceTreeRoot(const QString &sysRoot)
{
    return sysRoot + QStringLiteral("/firmware/devicetree/base");
}

// A text file's contents without trailing NULs and surrounding white space; "" when unreadable.
QByteArray readText(const QString &path)
{
    const auto data = SysfsReader::readFile(path, 4096);
    if (!data)
        return {};
    // readFile can return more than the limit, which callers detect by its size, so the text is
    // cut here.
    QByteArray text = data->left(4096);
    // Device-tree strings end with a NUL; whatever follows the first NUL is dropped.
    if (const qsizetype nul = text.indexOf('\0'); nul >= 0)
        text.truncate(nul);
    return text.trimmed();
}

} // namespace

PlistValue::Dict MachineEntries::platformExpertProperties(const QString &sysRoot)
{
    PlistValue::Dict d;
    QByteArray serial = readText(sysRoot + QStringLiteral("/class/dmi/id/product_serial"));
    if (serial.isEmpty())
        serial = readText(deviceTreeRoot(sysRoot) + QStringLiteral("/serial-number"));
    if (!serial.isEmpty())
        d.insert(PlatformExpertKey::SerialNumber, QString::fromLatin1(serial));
    return d;
}

PlistValue::Dict MachineEntries::deviceTreeNodeProperties(const QString &nodeDir, const QStringList &bigEndianIntegers)
{
    PlistValue::Dict d;
    const QDir dir(nodeDir);
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    for (const QString &name : files) {
        if (d.size() >= kMaxPropertiesPerNode)
            break;
        const auto data = SysfsReader::readFile(dir.filePath(name), kMaxPropertyBytes);
        // A size over the limit means the file was longer than 64 KiB.
        if (!data || data->size() > kMaxPropertyBytes)
            continue;
        QByteArray value = *data;
        // Only a value of exactly 4 bytes is reversed: for example, 00 00 00 08 becomes 08 00 00
        // 00, that is 8 read little-endian.
        if (value.size() == 4 && bigEndianIntegers.contains(name))
            std::reverse(value.begin(), value.end());
        d.insert(name, value);
    }
    return d;
}

void MachineEntries::addEntries(TreeRegistry &registry, RegistryHandle platformExpert, const QString &sysRoot)
{
    // The SMBIOS table.
    if (const auto table = DmiTable::read(sysRoot)) {
        // Added only when a table was read or synthesised, which is not the case on a
        // device-tree-only machine.
        registry.addEntry(platformExpert, kIOServicePlane, RegistryClass::SMBIOS, RegistryClass::SMBIOS,
                          {{SMBIOSKey::Table, *table}});
    }

    // The device tree.
    const QString dt = deviceTreeRoot(sysRoot);
    const RegistryHandle root = registry.addEntry(0, kIODeviceTreePlane, RegistryClass::PlatformExpert,
                                                  QStringLiteral("device-tree"), deviceTreeNodeProperties(dt));
    // Without the device-tree root entry, the nodes and "rom" have no parent, so none are added.
    if (!root)
        return;
    const auto addNode = [&](RegistryHandle parent, const QString &name, const QString &dir,
                             const QStringList &bigEndianIntegers = {}) -> RegistryHandle {
        // A missing node adds no entry and answers 0.
        if (!QFileInfo(dir).isDir())
            return 0;
        return registry.addEntry(parent, kIODeviceTreePlane, QStringLiteral("IOService"), name,
                                 deviceTreeNodeProperties(dir, bigEndianIntegers));
    };
    addNode(root, QStringLiteral("chosen"), dt + QStringLiteral("/chosen"));
    addNode(root, QStringLiteral("cpus"), dt + QStringLiteral("/cpus"),
            {QStringLiteral("e-core-count"), QStringLiteral("p-core-count"), QStringLiteral("cpu-cluster-count")});
    addNode(root, QStringLiteral("product"), dt + QStringLiteral("/product"),
            {QStringLiteral("builtin-mics"), QStringLiteral("upgradeable-memory")});
    // "efi" is added only as the parent of "platform", and "platform" only when "efi" got an
    // entry.
    if (QFileInfo(dt + QStringLiteral("/efi/platform")).isDir()) {
        const RegistryHandle efi = addNode(root, QStringLiteral("efi"), dt + QStringLiteral("/efi"));
        if (efi)
            addNode(efi, QStringLiteral("platform"), dt + QStringLiteral("/efi/platform"));
    }

    // The firmware's version and date.
    PlistValue::Dict rom;
    const QByteArray version = readText(sysRoot + QStringLiteral("/class/dmi/id/bios_version"));
    const QByteArray date = readText(sysRoot + QStringLiteral("/class/dmi/id/bios_date"));
    if (!version.isEmpty())
        rom.insert(QStringLiteral("version"), QString::fromLatin1(version));
    if (!date.isEmpty())
        rom.insert(QStringLiteral("release-date"), QString::fromLatin1(date));
    // "rom" appears only when either fact is known.
    if (!rom.isEmpty())
        registry.addEntry(root, kIODeviceTreePlane, QStringLiteral("IOService"), QStringLiteral("rom"), rom);
}

} // namespace platform
