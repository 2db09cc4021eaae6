#pragma once
// Reads the power supplies and DMI facts below a sysfs root ("/sys" on a running system; tests
// point it at a fixture tree with the same layout: <root>/class/power_supply/<name>/uevent, ...).
// Every read goes to the files; nothing is kept. Unreadable files answer empty results, with the
// reason in the PowerSupply's errors.

#include "platform/linux/sysfs/PowerSupply.h"

#include <QList>
#include <QLoggingCategory>
#include <QMap>

namespace platform {

class SysfsReader
{
public:
    explicit SysfsReader(QString root = QStringLiteral("/sys"));

    const QString &root() const { return m_root; }

    // Names below class/power_supply, sorted.
    QStringList powerSupplyNames() const;
    // One supply; nullopt when it does not exist (any more). With known, an earlier reading of the
    // same supply, its type and scope stand in for their files when the uevent lacks them (they do
    // not change while the supply exists), so that only the uevent is opened.
    std::optional<PowerSupply> powerSupply(const QString &name, const PowerSupply *known = nullptr) const;
    // Every supply, sorted by name.
    QList<PowerSupply> powerSupplies() const;

    // The files of class/dmi/id that exist and hold text, trimmed (product_name, sys_vendor, ...);
    // firmware placeholders ("To Be Filled By O.E.M.", "Default string", ...) are left out.
    QMap<QString, QString> dmi() const;

    // Logs (as warnings in category) every error of supplies that is not in *reported, then
    // makes *reported the supplies' errors: a bad value is logged once while it stays bad.
    static void logNewErrors(const QList<PowerSupply> &supplies, QStringList *reported,
                             const QLoggingCategory &category);

    // A small text file's contents (at most maxBytes), nullopt when it cannot be read.
    static std::optional<QByteArray> readFile(const QString &path, qint64 maxBytes = Uevent::kMaxBytes);

private:
    QString m_root;
};

} // namespace platform
