// Fuzzes the scripted LE central's reading of a registry dump's "Bluetooth" dictionary, then asks
// it what a monitor would.
#include "fuzz/FuzzInput.h"
#include "platform/dump/DumpBluetoothCentral.h"
#include "platform/core/PropertyList.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzInput(data, size);
    const auto value = platform::PropertyList::read(bytes);
    // Bytes that do not read as a property list end the case here.
    if (!value)
        return 0;
    // Only the value under "Bluetooth" is handed to the central; the steps below connect, discover
    // services, discover characteristics and read values for each connected peripheral.
    auto central = platform::DumpBluetoothCentral::fromDump(value->value(QStringLiteral("Bluetooth")));
    const QStringList peripherals = central->connectedPeripheralsWithServices({});
    for (const QString &p : peripherals) {
        central->connectPeripheral(p);
        central->discoverServices(p, {});
        // Pending events are delivered between the steps, before services and characteristics are
        // queried.
        central->deliverPending();
        for (const QUuid &service : central->services(p)) {
            central->discoverCharacteristics(p, service);
            central->deliverPending();
            for (const auto &c : central->characteristics(p, service))
                central->readValue(p, c);
        }
        central->deliverPending();
    }
    return 0;
}
