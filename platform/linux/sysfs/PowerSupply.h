#pragma once
// One entry of /sys/class/power_supply as read at one moment: its name and its attributes
// (from the uevent file, with "type" and "scope" taken from their own files when the uevent
// lacks them). Answers the questions every mapping asks: which kind of supply, whether it is
// online, whether it is the system's battery.

#include "platform/linux/sysfs/Uevent.h"

namespace platform {

class PowerSupply
{
public:
    PowerSupply() = default;
    PowerSupply(QString name, Uevent attributes) : m_name(std::move(name)), m_attributes(std::move(attributes)) {}

    const QString &name() const { return m_name; }
    const Uevent &attributes() const { return m_attributes; }
    std::optional<QString> text(const QString &key) const { return m_attributes.text(key); }
    std::optional<qint64> integer(const QString &key) const { return m_attributes.integer(key); }

    // "Battery", "Mains", "USB", ... ("" when unknown).
    QString type() const { return text(QStringLiteral("type")).value_or(QString()); }
    // One of statuses() ("" when unknown).
    QString status() const { return text(QStringLiteral("status")).value_or(QString()); }
    // Every status the kernel reports: "Unknown", "Charging", "Discharging", "Not charging", "Full".
    static const QStringList &statuses();
    // A battery of type Battery whose scope is not Device (peripherals' batteries have scope Device),
    // present or not: a slot of the machine. PowerSupplyMapping::systemBatteries picks the packs.
    bool isSystemBattery() const;
    // A battery pack in its slot: present is not 0 (a supply that does not say is present). An
    // empty slot of a hot-swap fuel gauge reports present=0 and nothing else.
    bool isPresent() const { return integer(QStringLiteral("present")).value_or(1) != 0; }
    // Scope Device: a peripheral's supply (a mouse's battery), no supply of the machine.
    bool isDeviceScope() const;
    // A supply that can power the machine: Mains, USB of any kind, wireless; never scope Device.
    bool isExternalSupply() const;
    // online >= 1.
    bool isOnline() const { return integer(QStringLiteral("online")).value_or(0) >= 1; }

private:
    QString m_name;
    Uevent m_attributes;
};

} // namespace platform
