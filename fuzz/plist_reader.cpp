// Property-list reader: any bytes must give a value or an error, never a crash or a hang.
#include "fuzz/FuzzInput.h"
#include "platform/core/PropertyList.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzInput(data, size);
    QString error;
    const auto value = platform::PropertyList::read(bytes, &error);
    if (value) {
        // What was read can be written and read again.
        (void)value->description();
        const QByteArray again = platform::PropertyList::write(*value, platform::PropertyList::Format::Binary);
        if (!again.isEmpty())
            (void)platform::PropertyList::read(again);
    }
    return 0;
}
