#pragma once
// The power supplies below one sysfs root as read at one moment, shared by every live reader of
// that root (the registry and the power sources ask for the same supplies many times a tick).
//
// Costs: a fuel gauge such as sbs-battery answers each read of its uevent over SMBus, so a monitor
// that reads more than it needs adds to the drain it measures. Hence:
//   - a reading serves every request of the next kReuseMs; the application's ticks are a second
//     apart, so one tick reads each supply once, however many values it asks for;
//   - a new reading opens each supply's uevent once (its type and scope, when the uevent lacks
//     them, are read from their files only when the supply is listed), and reads no peripheral
//     (scope Device: a mouse's battery, which may have to ask the device): peripherals keep the
//     values of the last listing;
//   - the folder class/power_supply is listed at the first reading and again only after
//     listAgain(), which whoever receives the kernel's add, remove and change events calls (the
//     live registry). While nobody has declared itself an event source, every new reading lists
//     the folder again (no events, no other way to see a new supply). A listed supply that has gone
//     has the folder listed again at the next reading.
//
// Whoever creates the readers of a root hands them the same readings: the default environment
// keeps a table (PowerSupplyReadingsTable) whose forRoot() answers one object per root for as long
// as somebody holds it, and hands its live registry and live power sources the readings of /sys;
// a test makes its own. Main thread only.

#include "platform/linux/sysfs/SysfsReader.h"

#include <QHash>
#include <QList>

#include <limits>
#include <memory>

namespace platform {

class PowerSupplyReadings
{
public:
    static constexpr qint64 kReuseMs = 500;

    explicit PowerSupplyReadings(SysfsReader reader);

    const SysfsReader &reader() const { return m_reader; }

    // Every supply, sorted by name, from a reading at most kReuseMs old (see above).
    QList<PowerSupply> supplies();
    // Changes with each new reading, so that a reader maps a reading once.
    quint64 generation() const { return m_generation; }

    // Something changed among the supplies: the next supplies() lists the folder again and reads
    // every supply anew, whatever the age of the last reading.
    void listAgain() { m_listed = false; }

    // An event source calls listAgain() on every add, remove or change of a supply; while one is
    // declared, the folder is listed only when needed. Each add is undone by one remove.
    void addEventSource() { ++m_eventSources; }
    void removeEventSource() { --m_eventSources; }

private:
    SysfsReader m_reader;
    QList<PowerSupply> m_supplies;
    bool m_listed = false;
    int m_eventSources = 0;
    quint64 m_generation = 0;
    qint64 m_readMs = std::numeric_limits<qint64>::min();
};

// The readings of each root that somebody holds; the default environment owns one table.
class PowerSupplyReadingsTable
{
public:
    // The readings of reader's root: the ones somebody still holds, else new ones.
    std::shared_ptr<PowerSupplyReadings> forRoot(const SysfsReader &reader);

private:
    QHash<QString, std::weak_ptr<PowerSupplyReadings>> m_byRoot;
};

} // namespace platform
