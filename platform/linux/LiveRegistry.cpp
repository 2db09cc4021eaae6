/*
 * Builds a registry from sysfs: a machine root entry, the entries MachineEntries adds, and one
 * entry per system battery, tracked by supply name in m_batteries. Battery properties are reread
 * lazily when an announced battery is about to be read, at most once per second of monotonic time.
 * Udev events remove departed batteries, add new ones and emit propertiesChanged only where the
 * properties differ from m_announced. Every read goes through readSupplies, which logs new errors
 * and stamps the read time.
 */
#include "platform/linux/LiveRegistry.h"

#include "platform/Clock.h"
#include "platform/core/Log.h"
#include "platform/linux/BluetoothBatterySources.h"
#include "platform/linux/MachineEntries.h"
#include "platform/linux/PowerSupplyMapping.h"
#include "platform/linux/UdevMonitor.h"

#include <QSignalBlocker>

#include <algorithm>

namespace platform {

namespace {

const QString kBatteryClass = QStringLiteral("AppleSmartBattery");
constexpr qint64 kPropertyCacheMs = 1000;
// Marks "no read yet", which the freshness check in willReadProperties refuses to treat as recent.
constexpr qint64 kNeverRead = std::numeric_limits<qint64>::min();

const QLoggingCategory &lc()
{
    return Log::category(QStringLiteral("com.quorvel.app.ampervale"), QStringLiteral("Registry"));
}

const PowerSupply *findBattery(const QList<PowerSupply> &supplies, const QString &name)
{
    for (const PowerSupply &s : supplies) {
        // A name that matches a supply which is not a system battery gives nullptr, just like a
        // missing name, so a battery that changes kind counts as gone.
        if (s.name() == name)
            return s.isSystemBattery() ? &s : nullptr;
    }
    return nullptr;
}

} // namespace

std::unique_ptr<Registry> createLiveRegistry()
{
    auto registry = std::make_unique<LiveRegistry>();
    attachBluetoothBatterySources(*registry);
    return registry;
}

LiveRegistry::LiveRegistry(SysfsReader reader, bool monitorUdev) : m_reader(std::move(reader))
{
    const QMap<QString, QString> dmi = m_reader.dmi();
    PlistValue::Dict machine = PowerSupplyMapping::platformExpertProperties(dmi);
    machine.insert(MachineEntries::platformExpertProperties(m_reader.root()));
    // Parent 0 makes the machine entry the root; its name is the DMI product_name, or the class
    // name when DMI has none.
    m_root = addEntry(0, kIOServicePlane, QStringLiteral("IOPlatformExpertDevice"),
                      dmi.value(QStringLiteral("product_name"), QStringLiteral("IOPlatformExpertDevice")), machine);
    MachineEntries::addEntries(*this, m_root, m_reader.root());

    const QList<PowerSupply> supplies = readSupplies();
    for (const PowerSupply &s : supplies) {
        if (s.isSystemBattery())
            addBattery(s, supplies);
    }

    if (monitorUdev) {
        m_monitor = std::make_unique<UdevMonitor>();
        connect(m_monitor.get(), &UdevMonitor::powerSupplyEvent, this, &LiveRegistry::handlePowerSupplyEvent);
    }
}

LiveRegistry::~LiveRegistry() = default;

bool LiveRegistry::isMonitoring() const
{
    return m_monitor && m_monitor->isActive();
}

QList<PowerSupply> LiveRegistry::readSupplies()
{
    const QList<PowerSupply> supplies = m_reader.powerSupplies();
    SysfsReader::logNewErrors(supplies, &m_reportedErrors, lc());
    m_lastReadMs = Clock::shared().monotonicMs();
    return supplies;
}

void LiveRegistry::addBattery(const PowerSupply &battery, const QList<PowerSupply> &supplies)
{
    const PlistValue::Dict props = PowerSupplyMapping::batteryProperties(battery, supplies);
    const RegistryHandle h = addEntry(m_root, kIOServicePlane, kBatteryClass, battery.name(), props);
    // A battery whose add fails stays untracked, so the next event that lists it tries to add it
    // again.
    if (!h)
        return;
    m_batteries.insert(battery.name(), h);
    m_announced.insert(h, props);
}

QHash<RegistryHandle, PlistValue::Dict> LiveRegistry::refreshProperties(const QList<PowerSupply> &supplies)
{
    QHash<RegistryHandle, PlistValue::Dict> result;
    // While this flag is set, willReadProperties returns at once, so reads made during the refresh
    // don't start another sysfs read.
    m_refreshing = true;
    {
        const QSignalBlocker quiet(this);
        for (auto it = m_batteries.cbegin(); it != m_batteries.cend(); ++it) {
            // A battery that left keeps its last reading until an event removes it.
            const PowerSupply *battery = findBattery(supplies, it.key());
            if (!battery)
                continue;
            const PlistValue::Dict props = PowerSupplyMapping::batteryProperties(*battery, supplies);
            setProperties(it.value(), props);
            result.insert(it.value(), props);
        }
    }
    m_refreshing = false;
    return result;
}

void LiveRegistry::willReadProperties(RegistryHandle h)
{
    if (m_refreshing || !m_announced.contains(h))
        return;
    const qint64 now = Clock::shared().monotonicMs();
    // The now >= m_lastReadMs test makes a clock that went backwards force a reread. Example: with
    // the last read at 5000 ms, a read at 5600 keeps the stored properties and one at 6000
    // rereads.
    if (m_lastReadMs != kNeverRead && now >= m_lastReadMs && now - m_lastReadMs < kPropertyCacheMs)
        return;
    refreshProperties(readSupplies());
}

void LiveRegistry::handlePowerSupplyEvent(const QString &action, const QString &name)
{
    if (action != u"add" && action != u"remove" && action != u"change")
        return;
    qCDebug(lc()).noquote() << QStringLiteral("LiveRegistry: %1 %2").arg(action, name);
    const QList<PowerSupply> supplies = readSupplies();

    // Batteries that left.
    const auto known = m_batteries;
    // The loop iterates a copy because m_batteries shrinks inside it; both maps forget the handle
    // before the entry is removed.
    for (auto it = known.cbegin(); it != known.cend(); ++it) {
        if (findBattery(supplies, it.key()))
            continue;
        m_batteries.remove(it.key());
        m_announced.remove(it.value());
        removeEntry(it.value());
    }
    // Batteries that arrived, in name order.
    for (const PowerSupply &s : supplies) {
        if (s.isSystemBattery() && !m_batteries.contains(s.name()))
            addBattery(s, supplies);
    }
    // Changes since the last announcement, whether or not a read has already stored them.
    const QHash<RegistryHandle, PlistValue::Dict> current = refreshProperties(supplies);
    QList<RegistryHandle> changed;
    for (auto it = current.cbegin(); it != current.cend(); ++it) {
        // A battery added just above was announced from these same supplies, so it matches here
        // and is not reported as changed.
        if (m_announced.value(it.key()) != it.value()) {
            m_announced.insert(it.key(), it.value());
            changed << it.key();
        }
    }
    // QHash order is unspecified, so the handles are sorted to give a fixed order of signals.
    std::sort(changed.begin(), changed.end());
    for (RegistryHandle h : changed) {
        if (isLive(h))
            emit propertiesChanged(h);
    }
    // Emitted last, after every propertiesChanged, so listeners such as the Bluetooth HID source
    // see the updated entries.
    emit powerSupplyEvent(action, name);
}

} // namespace platform
