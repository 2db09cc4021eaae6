// Feeds arbitrary bytes to the keyed-archive reader and decodes every history buffer it lets
// through, the way the history archive is loaded. Whatever comes out must unroll and archive again.

#include "fuzz/FuzzInput.h"
#include "platform/core/KeyedArchive.h"
#include "support/QVSCircularHistoryBuffer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzInput(data, size);
    const QSet<QString> allowed{QVSCircularHistoryBuffer::className()};
    const auto read = platform::KeyedArchive::read(bytes, allowed);
    if (!read)
        return 0;

    platform::KeyedArchive::RootDictionary again;
    std::vector<double> unrolled;
    for (auto it = read->root.constBegin(); it != read->root.constEnd(); ++it) {
        const auto buffer = QVSCircularHistoryBuffer::initWithCoder(it.value());
        if (!buffer)
            continue;
        unrolled.assign(buffer->capacity(), 0.0);
        if (buffer->copyValuesSince(buffer->timeOfOldestValue(), unrolled) > buffer->capacity())
            std::abort();
        platform::KeyedArchive::Object coder(QVSCircularHistoryBuffer::className());
        buffer->encodeWithCoder(coder);
        again.insert(it.key(), coder);
    }

    // What was read can be written, and what was written reads back whole.
    const QByteArray rewritten = platform::KeyedArchive::write(read->root);
    if (rewritten.isEmpty())
        std::abort();
    const auto reread = platform::KeyedArchive::read(rewritten, allowed);
    if (!reread || reread->root.keys() != read->root.keys() || !reread->droppedKeys.isEmpty())
        std::abort();
    const auto buffers = platform::KeyedArchive::read(platform::KeyedArchive::write(again), allowed);
    if (!buffers || buffers->root.size() != again.size())
        std::abort();
    return 0;
}
