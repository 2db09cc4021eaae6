// Fuzzes the power-supply uevent parser and the mappings that read its result.
#include "platform/linux/power/PowerSupplyMapping.h"
#include "platform/linux/sysfs/Uevent.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    const platform::Uevent uevent = platform::Uevent::parse(text, QStringLiteral("fuzz"));
    // The same text once as a battery and once as an adapter, so both mappings see it.
    platform::Uevent asBattery = uevent;
    asBattery.set(QStringLiteral("type"), QStringLiteral("Battery"));
    const platform::PowerSupply battery(QStringLiteral("BAT0"), asBattery);
    const platform::PowerSupply other(QStringLiteral("AC"), uevent);
    const QList<platform::PowerSupply> all = {battery, other};
    platform::PowerSupplyMapping::batteryProperties(battery, all);
    platform::PowerSupplyMapping::powerSourceDescription(battery, all);
    platform::PowerSupplyMapping::batteryWarningLevel(all);
    platform::PowerSupplyMapping::adapterDetails(all);
    return 0;
}
