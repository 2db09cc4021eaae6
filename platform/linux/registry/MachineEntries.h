#pragma once
// The machine's own entries of the live registry, below a sysfs root ("/sys", or a fixture tree):
//
// IOService plane, on the IOPlatformExpertDevice: "IOPlatformSerialNumber" from the DMI
// product_serial (readable by root only), else from the device tree's "serial-number"; and below
// it an "AppleSMBIOS" service whose "SMBIOS" data is the SMBIOS table (see DmiTable), absent on a
// machine described by a device tree only.
//
// IODeviceTree plane (the device tree is <root>/firmware/devicetree/base, as /proc/device-tree):
//   "/"               root entry "device-tree" (class IOPlatformExpertDevice): the files of the
//                     device tree's root node
//   "/chosen", "/cpus", "/product", "/efi/platform"   the files of those nodes, when they exist
//   "/rom"            "version" and "release-date" from the DMI bios_version and bios_date, when
//                     either is known
// A node's properties are its files as data, raw (at most 64 KiB each; larger ones are left out),
// except the 4-byte integers that the machine facts read as native numbers: the device tree keeps
// them big-endian, the entries hold them little-endian ("/cpus": "e-core-count", "p-core-count",
// "cpu-cluster-count"; "/product": "builtin-mics", "upgradeable-memory").
//
// Facts from firmware are untrusted text: whoever shows them shows them as plain text.

#include "platform/core/PlistValue.h"
#include "platform/TreeRegistry.h"

#include <QString>
#include <QStringList>

namespace platform {

class MachineEntries
{
public:
    // The IOPlatformExpertDevice properties added here ("IOPlatformSerialNumber" when known).
    static PlistValue::Dict platformExpertProperties(const QString &sysRoot);

    // Adds the IODeviceTree plane and the AppleSMBIOS service below platformExpert.
    static void addEntries(TreeRegistry &registry, RegistryHandle platformExpert, const QString &sysRoot);

    // The files of one device-tree node as properties; the names in bigEndianIntegers that hold
    // exactly 4 bytes are turned into little-endian byte order. Empty when the folder cannot be read.
    static PlistValue::Dict deviceTreeNodeProperties(const QString &nodeDir, const QStringList &bigEndianIntegers = {});
};

} // namespace platform
