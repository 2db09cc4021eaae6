// Fuzzes the capacity-log reader: the bytes are the log file in a private application-support
// folder, and the controller loads it as at start-up. Whatever it keeps must describe itself again
// as a property list that reads back with the same logs and readings.
#include "app/capacity_log/CapacityLogController.h"
#include "app/capacity_log/LogBatteryNode.h"
#include "fuzz/FuzzInput.h"
#include "platform/Folders.h"
#include "platform/core/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir folder;
    static const bool ready = [] {
        platform::Folders::setApplicationSupportOverride(folder.path());
        return folder.isValid();
    }();
    if (!ready)
        std::abort();

    const QByteArray bytes = fuzzInput(data, size);
    QFile file(QDir(folder.path()).filePath(CapacityLogController::kLogFileName));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
    file.close();

    CapacityLogController controller;
    controller.loadPersistentLog();

    platform::PlistValue::Dict logs;
    for (const LogBatteryNode *log : controller.batteryList())
        logs.insert(log->batteryName(), platform::PlistValue(log->logDescriptions()));
    const QByteArray written =
        platform::PropertyList::write(platform::PlistValue(logs), platform::PropertyList::Format::Binary);
    const auto reread = platform::PropertyList::read(written);
    if (written.isEmpty() || !reread || !reread->isDict() || reread->dict()->size() != logs.size())
        std::abort();
    for (auto it = logs.cbegin(); it != logs.cend(); ++it) {
        const platform::PlistValue again = reread->dict()->value(it.key());
        const platform::PlistValue::Array *readings = again.array();
        if (!readings || readings->size() != it.value().array()->size())
            std::abort();
    }
    return 0;
}
