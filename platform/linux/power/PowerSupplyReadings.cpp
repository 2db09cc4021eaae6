/*
 * Implements the shared readings of each root. forRoot() hands out one live object per sysfs root
 * through weak references. supplies() either returns the list while it is younger than kReuseMs,
 * lists the folder anew, or rereads only the supplies it already knows.
 */
#include "platform/linux/power/PowerSupplyReadings.h"

#include "platform/Clock.h"

namespace platform {

namespace {

// Marks that no reading has happened yet; supplies() tests for it explicitly so that the age
// subtraction never runs on it.
constexpr qint64 kNeverRead = std::numeric_limits<qint64>::min();

} // namespace

PowerSupplyReadings::PowerSupplyReadings(SysfsReader reader) : m_reader(std::move(reader)) {}

std::shared_ptr<PowerSupplyReadings> PowerSupplyReadingsTable::forRoot(const SysfsReader &reader)
{
    if (std::shared_ptr<PowerSupplyReadings> existing = m_byRoot.value(reader.root()).lock())
        return existing;
    auto readings = std::make_shared<PowerSupplyReadings>(reader);
    m_byRoot.insert(reader.root(), readings);
    // Roots nobody reads any more leave no entries behind.
    m_byRoot.removeIf([](const auto &entry) { return entry.value().expired(); });
    return readings;
}

QList<PowerSupply> PowerSupplyReadings::supplies()
{
    const qint64 now = Clock::shared().monotonicMs();
    // The now >= m_readMs test makes a clock that reads earlier than the last reading count as
    // stale, rather than reusing the old list.
    if (m_listed && m_readMs != kNeverRead && now >= m_readMs && now - m_readMs < kReuseMs)
        return m_supplies;

    QList<PowerSupply> reading;
    if (!m_listed || m_eventSources <= 0) {
        for (const QString &name : m_reader.powerSupplyNames()) {
            if (auto supply = m_reader.powerSupply(name))
                reading << *supply;
        }
        m_listed = true;
    } else {
        for (const PowerSupply &known : std::as_const(m_supplies)) {
            if (known.isDeviceScope()) {
                reading << known;
                continue;
            }
            if (auto supply = m_reader.powerSupply(known.name(), &known))
                reading << *supply;
            else
                m_listed = false;   // it has gone: the next reading looks again
        }
    }
    m_supplies = reading;
    m_readMs = now;
    ++m_generation;
    return m_supplies;
}

} // namespace platform
