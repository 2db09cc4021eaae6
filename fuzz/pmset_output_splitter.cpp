// Fuzzes the splitting of the power-management utility's output into property lists and the sorting
// of the lists into the battery's and the UPS's dictionaries.

#include "device_data/QVSPowerSourceInfo.h"

#include <QByteArray>
#include <QLoggingCategory>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray output(reinterpret_cast<const char *>(data), qsizetype(size));

    // Every list starts with "<?xml", ends with "</plist>\n", and the lists follow each other in the
    // output without overlapping.
    const QList<QByteArray> lists = QVSPowerSourceInfo::splitPropertyLists(output);
    qsizetype position = 0;
    for (const QByteArray &list : lists) {
        if (!list.startsWith("<?xml") || !list.endsWith("</plist>\n"))
            std::abort();
        const qsizetype at = output.indexOf(list, position);
        if (at < 0)
            std::abort();
        position = at + list.size();
    }

    QVSPowerSourceInfo reader;
    reader.updateFromPropertyListData(output);
    if (reader.hasBattery()) {
        const platform::PlistValue transportTypeValue = reader.batteryInfo()->value(QStringLiteral("Transport Type"));
        const QString *transportType = transportTypeValue.string();
        if (!transportType || *transportType != QLatin1String("Internal"))
            std::abort();
    }
    if (reader.hasUninterruptiblePowerSupply() && !reader.upsInfo()->value(QStringLiteral("Transport Type")).isString())
        std::abort();
    return 0;
}
