/*
 * Builds the live registry's machine root entry and a single battery entry from shared
 * PowerSupplyReadings, then keeps that entry in line with sysfs. Reads are lazy:
 * willReadProperties maps the properties again, without notifying, only when the readings'
 * generation has moved past m_mappedGeneration. Events, whether from udev or direct calls, list
 * the supplies again and replace the battery entry when its presented name changes. They then emit
 * propertiesChanged for each entry whose properties differ from m_announced, and pass the event on
 * through powerSupplyEvent. The registry counts as an event source of the readings for as long as
 * it receives events.
 */
#include "platform/linux/registry/LiveRegistry.h"

#include "platform/RegistryKeys.h"
#include "platform/core/Log.h"
#include "platform/linux/registry/BluetoothBatterySources.h"
#include "platform/linux/registry/MachineEntries.h"
#include "platform/linux/power/PowerSupplyMapping.h"
#include "platform/linux/sysfs/UdevMonitor.h"

#include <QSignalBlocker>

#include <algorithm>

namespace platform {

namespace {

// The name of the one battery entry that the supplies call for ("" for none).
QString presentedName(const QList<PowerSupply> &supplies)
{
    return PowerSupplyMapping::presentedBatteryName(PowerSupplyMapping::systemBatteries(supplies));
}

} // namespace

std::unique_ptr<Registry> createLiveRegistry(std::shared_ptr<PowerSupplyReadings> readings)
{
    // The Bluetooth sources are attached to the finished registry, since they use its reader and
    // its powerSupplyEvent signal.
    auto registry = std::make_unique<LiveRegistry>(std::move(readings));
    attachBluetoothBatterySources(*registry);
    return registry;
}

LiveRegistry::LiveRegistry(SysfsReader reader, bool monitorUdev)
    : LiveRegistry(std::make_shared<PowerSupplyReadings>(std::move(reader)), monitorUdev)
{
}

LiveRegistry::LiveRegistry(std::shared_ptr<PowerSupplyReadings> readings, bool monitorUdev)
    : m_reader(readings->reader()), m_readings(std::move(readings))
{
    const QMap<QString, QString> dmi = m_reader.dmi();
    PlistValue::Dict machine = PowerSupplyMapping::platformExpertProperties(dmi);
    machine.insert(MachineEntries::platformExpertProperties(m_reader.root()));
    // The root is named after the model, or after its class when there is no DMI data or no model,
    // for example on a device-tree-only machine.
    m_root = addEntry(0, kIOServicePlane, RegistryClass::PlatformExpert,
                      dmi.isEmpty() || !machine.contains(PlatformExpertKey::Model)
                          ? RegistryClass::PlatformExpert
                          : machine.value(PlatformExpertKey::Model).stringValue().value_or(QString()),
                      machine);
    MachineEntries::addEntries(*this, m_root, m_reader.root());

    // A new registry reads the tree as it is now, whoever else reads it.
    m_readings->listAgain();
    const QList<PowerSupply> supplies = readSupplies();
    addBattery(supplies);
    // The entries now hold this reading, so the first willReadProperties does not map the same
    // data again.
    m_mappedGeneration = m_readings->generation();

    if (monitorUdev) {
        m_monitor = std::make_unique<UdevMonitor>();
        connect(m_monitor.get(), &UdevMonitor::powerSupplyEvent, this, &LiveRegistry::handlePowerSupplyEvent);
    }
    // Events keep the list of supplies current; without them every reading lists the folder.
    m_isEventSource = !monitorUdev || isMonitoring();
    if (m_isEventSource)
        m_readings->addEventSource();
}

// Balances the addEventSource of the constructor, using the same flag.
LiveRegistry::~LiveRegistry()
{
    if (m_isEventSource)
        m_readings->removeEventSource();
}

bool LiveRegistry::isMonitoring() const
{
    return m_monitor && m_monitor->isActive();
}

QList<PowerSupply> LiveRegistry::readSupplies()
{
    const QList<PowerSupply> supplies = m_readings->supplies();
    // m_reportedErrors makes each error be logged once while it stays.
    SysfsReader::logNewErrors(supplies, &m_reportedErrors, lcRegistry());
    return supplies;
}

void LiveRegistry::addBattery(const QList<PowerSupply> &supplies)
{
    const QList<PowerSupply> batteries = PowerSupplyMapping::systemBatteries(supplies);
    const QString name = PowerSupplyMapping::presentedBatteryName(batteries);
    // No system battery gives an empty name and no entry; an existing name keeps its entry and
    // handle.
    if (name.isEmpty() || m_batteries.contains(name))
        return;
    const PlistValue::Dict props = PowerSupplyMapping::presentedBatteryProperties(batteries, supplies);
    const RegistryHandle h = addEntry(m_root, kIOServicePlane, RegistryClass::SmartBattery, name, props);
    // addEntry answers 0 when it adds nothing, and nothing is recorded then.
    if (!h)
        return;
    // For example, "BAT0+BAT1" is logged as the batteries "BAT0, BAT1", with the cell details of
    // BAT0.
    if (batteries.size() > 1)
        qCInfo(lcRegistry()).noquote() << QStringLiteral(
            "LiveRegistry: the batteries %1 are presented as one battery \"%2\"; its cycle count, temperature, "
            "manufacture date, manufacturer and cells are those of %3.")
                                      .arg(name.split(u'+').join(QStringLiteral(", ")), name, batteries.first().name());
    m_batteries.insert(name, h);
    // A new entry counts as announced with these properties, so the next event does not send it
    // propertiesChanged as well.
    m_announced.insert(h, props);
}

QHash<RegistryHandle, PlistValue::Dict> LiveRegistry::refreshProperties(const QList<PowerSupply> &supplies)
{
    QHash<RegistryHandle, PlistValue::Dict> result;
    // While this is set, willReadProperties returns at once, so reads during the refresh do not
    // start another.
    m_refreshing = true;
    m_mappedGeneration = m_readings->generation();
    {
        // Blocks this object's signals, so storing the properties notifies nobody; events announce
        // changes by comparing with m_announced.
        const QSignalBlocker quiet(this);
        const QList<PowerSupply> batteries = PowerSupplyMapping::systemBatteries(supplies);
        const QString name = PowerSupplyMapping::presentedBatteryName(batteries);
        // value() answers 0 when the presented name changed, for example from "BAT0+BAT1" to
        // "BAT0" after a pack was taken out.
        if (const RegistryHandle h = m_batteries.value(name)) {
            const PlistValue::Dict props = PowerSupplyMapping::presentedBatteryProperties(batteries, supplies);
            setProperties(h, props);
            result.insert(h, props);
        } else if (!m_resyncPending) {
            // The packs changed (a pack was taken out or put in) and no event has said so yet: the
            // entry keeps its last reading, and the entries are brought in line once this read is
            // over, as an event would.
            m_resyncPending = true;
            QMetaObject::invokeMethod(
                this,
                [this, supplyName = batteries.isEmpty() ? QString() : batteries.first().name()] {
                    // An event handled in between clears the flag, so this queued resync then does
                    // nothing. The flag also keeps a second one from being queued.
                    if (m_resyncPending)
                        handlePowerSupplyEvent(QStringLiteral("change"), supplyName);
                },
                Qt::QueuedConnection);
        }
    }
    m_refreshing = false;
    return result;
}

void LiveRegistry::willReadProperties(RegistryHandle h)
{
    // Only battery entries trigger a refresh, and only when sysfs has been read anew since the
    // last mapping.
    if (m_refreshing || !m_announced.contains(h))
        return;
    const QList<PowerSupply> supplies = readSupplies();
    if (m_readings->generation() != m_mappedGeneration)
        refreshProperties(supplies);
}

void LiveRegistry::handlePowerSupplyEvent(const QString &action, const QString &supplyName)
{
    if (action != u"add" && action != u"remove" && action != u"change")
        return;
    qCDebug(lcRegistry()).noquote() << QStringLiteral("LiveRegistry: %1 %2").arg(action, supplyName);
    // A queued resync is made needless by this event.
    m_resyncPending = false;
    m_readings->listAgain();
    const QList<PowerSupply> supplies = readSupplies();

    // An entry whose batteries left or were joined by another gives way to the one for the
    // batteries present now.
    const QString name = presentedName(supplies);
    // A copy is iterated because entries are removed from m_batteries inside the loop.
    const auto known = m_batteries;
    for (auto it = known.cbegin(); it != known.cend(); ++it) {
        if (it.key() == name)
            continue;
        m_batteries.remove(it.key());
        m_announced.remove(it.value());
        removeEntry(it.value());
    }
    addBattery(supplies);
    // Changes since the last announcement, whether or not a read has already stored them.
    const QHash<RegistryHandle, PlistValue::Dict> current = refreshProperties(supplies);
    QList<RegistryHandle> changed;
    for (auto it = current.cbegin(); it != current.cend(); ++it) {
        if (m_announced.value(it.key()) != it.value()) {
            m_announced.insert(it.key(), it.value());
            changed << it.key();
        }
    }
    // QHash has no order, so the handles are sorted to make the order of notifications the same on
    // every run.
    std::sort(changed.begin(), changed.end());
    for (RegistryHandle h : changed) {
        if (isLive(h))
            emit propertiesChanged(h);
    }
    // Emitted last, so the other sources act on a registry whose battery entries are already
    // current.
    emit powerSupplyEvent(action, supplyName);
}

} // namespace platform
