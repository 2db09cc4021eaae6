// Fuzzes the reading of a HID device's uevent (bus and unique id of a Bluetooth HID battery's parent).
#include "platform/linux/bluetooth/BluetoothHIDSupplySource.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto device = platform::BluetoothHIDSupplySource::parseHIDUevent(text))
        (void)device->uniqueId.toUpper();
    return 0;
}
