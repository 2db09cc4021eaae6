/*
 * Reads the three power-source keys from the dump once, in the constructor, and stores them. The
 * accessors return what was stored, so a malformed key is logged only during construction.
 */
#include "platform/dump/DumpPowerSources.h"

#include "platform/RegistryKeys.h"
#include "platform/core/Log.h"

namespace platform {

DumpPowerSources::DumpPowerSources(const DumpFile &dump)
{
    const PlistValue sources = dump.value(DumpKey::PowerSources);
    if (const PlistValue::Array *array = sources.array()) {
        QList<PlistValue::Dict> list;
        // Members that are not dicts are dropped one by one, each with its own warning. An array
        // holding only non-dicts therefore gives an empty list, not nullopt.
        for (const PlistValue &v : *array) {
            if (const PlistValue::Dict *d = v.dict())
                list << *d;
            else
                qCWarning(lcRegistry()) << "PowerSources: a power source in the dump is no dictionary; left out";
        }
        m_descriptions = list;
    } else if (!sources.isNull()) {
        qCWarning(lcRegistry()) << "PowerSources: \"PowerSources\" in the dump is no array; no power sources";
    }

    const PlistValue level = dump.value(QStringLiteral("BatteryWarningLevel"));
    // Only 1, 2 or 3 replaces the default. A present value such as 4, or a string, is logged and
    // the level stays 1; an absent key stays 1 silently.
    if (auto i = level.integer(); i && *i >= 1 && *i <= 3)
        m_warningLevel = int(*i);
    else if (!level.isNull())
        qCWarning(lcRegistry()) << "PowerSources: \"BatteryWarningLevel\" in the dump is not 1, 2 or 3; taken as 1";

    const PlistValue details = dump.value(QStringLiteral("ExternalPowerAdapterDetails"));
    if (const PlistValue::Dict *d = details.dict())
        m_adapterDetails = *d;
    else if (!details.isNull())
        qCWarning(lcRegistry()) << "PowerSources: \"ExternalPowerAdapterDetails\" in the dump is no dictionary; no adapter";
}

std::optional<QList<PlistValue::Dict>> DumpPowerSources::descriptions()
{
    return m_descriptions;
}

int DumpPowerSources::batteryWarningLevel()
{
    return m_warningLevel;
}

std::optional<PlistValue::Dict> DumpPowerSources::externalPowerAdapterDetails()
{
    return m_adapterDetails;
}

std::unique_ptr<PowerSources> createDumpPowerSources(const DumpFile &dump)
{
    return std::make_unique<DumpPowerSources>(dump);
}

} // namespace platform
