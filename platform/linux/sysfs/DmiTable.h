#pragma once
// The machine's SMBIOS structure table on Linux, below a sysfs root ("/sys", or a fixture tree).
//
// The firmware's own table, <root>/firmware/dmi/tables/DMI, can be read by root only. For everybody
// else the same kind of table is made from the world-readable files of <root>/class/dmi/id, so
// that one walker reads both: structures of type 0 (firmware: vendor, version, release date), 1
// (system: manufacturer, product, version, serial number, UUID, SKU, family), 2 (board:
// manufacturer, product, version, serial number, asset tag), 3 (enclosure: manufacturer, type,
// version, serial number, asset tag) and 127 (end of table). Each structure's length covers only
// the fields it carries; a file that cannot be read (the serial numbers and the UUID, for most
// users) gives no string (reference 0), the UUID 16 zero bytes.

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

namespace platform {

class DmiTable
{
public:
    // The firmware's table when readable, else the made one; nullopt when neither exists (a machine
    // described by a device tree only).
    static std::optional<QByteArray> read(const QString &sysRoot);

    // The firmware's table; nullopt when it cannot be read, is empty or is larger than 4 MiB (logged).
    static std::optional<QByteArray> readFirmwareTable(const QString &sysRoot);

    // The table made from the files of <sysRoot>/class/dmi/id; nullopt when none can be read.
    static std::optional<QByteArray> synthesise(const QString &sysRoot);
    // The same from file name -> contents (raw bytes, surrounding white space is trimmed).
    static QByteArray synthesise(const QMap<QString, QByteArray> &files);

    // The raw contents of the readable files of <sysRoot>/class/dmi/id, trimmed; empty ones and
    // placeholders (isPlaceholder) left out.
    static QMap<QString, QByteArray> readIdentityFiles(const QString &sysRoot);

    // Whether a DMI text is one of the fillers that firmware leaves in unset fields ("To Be Filled
    // By O.E.M.", "Default string", "System Product Name", "Not Specified", ...): it says nothing
    // about the machine and counts as absent. Case and surrounding white space do not matter.
    static bool isPlaceholder(const QByteArray &value);
};

} // namespace platform
