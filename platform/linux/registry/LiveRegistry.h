#pragma once
// The live registry of a Linux machine, built from sysfs below a root ("/sys", or a fixture tree).
//
// IOService plane: the root entry is the machine, class IOPlatformExpertDevice, named after the
// DMI model, with the DMI facts as properties (see
// PowerSupplyMapping::platformExpertProperties and MachineEntries, which also adds the machine's
// "AppleSMBIOS" service and the IODeviceTree plane). Below it one AppleSmartBattery entry for the
// class/power_supply/* of type Battery and scope other than Device: named by its sysfs name when
// there is one such battery; several are presented as one combined battery named by their names
// joined ("BAT0+BAT1", see PowerSupplyMapping::presentedBatteryProperties). When the set of
// batteries changes, the entry is replaced by the one for the new set.
//
// Properties: a battery's properties are mapped again when they are asked for and sysfs has been
// read anew since (PowerSupplyReadings: one reading serves half a second, shared with the live
// power sources of the same root; PowerSupplyMapping lists the keys). Such a read does not notify
// anybody. A pack that is not present (an empty slot) takes no part (PowerSupplyMapping::
// systemBatteries): when a reading finds the packs changed before an event said so, the entries
// are brought in line on the next pass of the event loop, as an event would.
//
// Notifications: udev power_supply events (or handlePowerSupplyEvent, which tests call directly)
// have the supplies listed again and bring the entries in line with sysfs: a new battery becomes an entry (entryAdded), a battery
// that left is removed (entryRemoved), and every battery whose properties differ from those last
// announced gets propertiesChanged (an adapter's event changes the batteries'
// "ExternalConnected" and "AdapterDetails"). Without udev there are no notifications (logged once).
//
// Bad sysfs values are logged once each while they stay (see Uevent) and read as unknown.

#include "platform/TreeRegistry.h"
#include "platform/linux/power/PowerSupplyReadings.h"
#include "platform/linux/sysfs/SysfsReader.h"

#include <QHash>
#include <QMap>

#include <memory>

namespace platform {

class UdevMonitor;

class LiveRegistry : public TreeRegistry
{
    Q_OBJECT
public:
    // Reads the tree of readings' root now, through readings (shared with the live power sources of
    // that root). With monitorUdev, listens to udev's power_supply events (without udev the
    // supplies are listed again at each reading); without, the caller delivers the events through
    // handlePowerSupplyEvent.
    explicit LiveRegistry(std::shared_ptr<PowerSupplyReadings> readings, bool monitorUdev = true);
    // The same with readings of reader's root of its own, shared with nobody.
    explicit LiveRegistry(SysfsReader reader = SysfsReader(), bool monitorUdev = true);
    ~LiveRegistry() override;

    // One udev event: action "add", "remove", "change" (others are ignored), name the supply's
    // sysfs name. The event only says that something happened; sysfs says what.
    void handlePowerSupplyEvent(const QString &action, const QString &name);

    // The readings it reads.
    const std::shared_ptr<PowerSupplyReadings> &readings() const { return m_readings; }
    // The battery entry of a name ("BAT0", "BAT0+BAT1"), or 0 (no reference for the caller).
    RegistryHandle batteryEntry(const QString &name) const { return m_batteries.value(name); }
    // True while udev events are received.
    bool isMonitoring() const;
    // The reader of the tree (other sources of the live registry read the same tree).
    const SysfsReader &reader() const { return m_reader; }

signals:
    // After an event of handlePowerSupplyEvent has been applied to the batteries, for the other
    // sources of the live registry (the Bluetooth HID batteries) to apply it to theirs.
    void powerSupplyEvent(const QString &action, const QString &name);

protected:
    void willReadProperties(RegistryHandle h) override;

private:
    QList<PowerSupply> readSupplies();
    // Maps every battery's properties from supplies and stores them without notifying; answers
    // them by entry.
    QHash<RegistryHandle, PlistValue::Dict> refreshProperties(const QList<PowerSupply> &supplies);
    // Adds the entry for the system batteries among supplies unless it exists.
    void addBattery(const QList<PowerSupply> &supplies);

    SysfsReader m_reader;
    std::shared_ptr<PowerSupplyReadings> m_readings;
    bool m_isEventSource = false;
    RegistryHandle m_root = 0;
    QMap<QString, RegistryHandle> m_batteries;             // entry name -> entry (at most one)
    QHash<RegistryHandle, PlistValue::Dict> m_announced;   // properties as last announced
    quint64 m_mappedGeneration = 0;                        // the reading the entries' properties hold
    bool m_refreshing = false;
    bool m_resyncPending = false;
    QStringList m_reportedErrors;
    std::unique_ptr<UdevMonitor> m_monitor;
};

// A new live registry on the root of readings (/sys, for the environment) with udev monitoring
// and the Bluetooth HID batteries attached. Never nullptr.
std::unique_ptr<Registry> createLiveRegistry(std::shared_ptr<PowerSupplyReadings> readings);

} // namespace platform
