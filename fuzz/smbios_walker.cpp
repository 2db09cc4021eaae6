// Fuzzes the SMBIOS structure-table walker and its decoders, and checks what every walk must keep:
// each record with contents names its structure, and the record map holds only types that occur.

#include "device_data/QVSSMBIOSInfo.h"
#include "fuzz/FuzzInput.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray table = fuzzInput(data, size);
    QVSSMBIOSInfo smbios(table);

    QList<quint8> types;
    for (const QVSSMBIOSInfo::Record &record : smbios.systemManagementStructures()) {
        types.append(record.typeCode);
        if (record.contents && !record.contents->value(QStringLiteral("StructureName")).isString())
            std::abort();
    }
    // At most one record per 4 bytes of table.
    if (qsizetype(types.size()) * 4 > table.size())
        std::abort();
    const auto &byType = smbios.recordsByTypeCode();
    for (auto it = byType.cbegin(); it != byType.cend(); ++it) {
        if (!types.contains(it.key()))
            std::abort();
    }
    smbios.description();
    return 0;
}
