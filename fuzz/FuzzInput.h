#pragma once
// Shared by the fuzz targets: the input as a QByteArray over the fuzzer's own bytes (no copy, so
// no terminating NUL hides a read past the end), with every log category switched off on first use
// (millions of bad inputs would each log a line).

#include <QByteArray>
#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>

inline QByteArray fuzzInput(const uint8_t *data, size_t size)
{
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
        return true;
    }();
    (void)quiet;
    return QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
}
