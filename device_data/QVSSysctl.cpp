/*
 * Reads kernel parameters by numeric path through the shared system facts. A name is first turned
 * into a path; the raw bytes at a path are then read either as a little-endian integer or as UTF-8
 * text.
 */
#include "device_data/QVSSysctl.h"

#include "platform/SystemFacts.h"

#include <QStringDecoder>
#include <QtEndian>

#include <cstring>

namespace {

std::optional<QByteArray> readValue(const qint32 *mib, quint32 count)
{
    // A null, empty or over-long path reads as no value.
    if (!mib || count == 0 || count > kSysctlMaxMIBComponents)
        return std::nullopt;
    QList<int> path;
    path.reserve(count);
    for (quint32 i = 0; i < count; ++i)
        path.append(mib[i]);
    return platform::SystemFacts::shared().value(path);
}

} // namespace

bool sysctlMIBForName(const char *name, qint32 *mib, quint32 *count)
{
    if (!name || !mib || !count)
        return false;
    const auto path = platform::SystemFacts::shared().mibForName(QString::fromUtf8(name));
    // On failure nothing is written to mib or count.
    if (!path || path->isEmpty() || quint32(path->size()) > kSysctlMaxMIBComponents)
        return false;
    for (qsizetype i = 0; i < path->size(); ++i)
        mib[i] = path->at(i);
    *count = quint32(path->size());
    return true;
}

quint64 sysctlIntegerValue(const qint32 *mib, quint32 count)
{
    const auto value = readValue(mib, count);
    // Up to 8 bytes are zero-padded, so the bytes 01 00 00 00 read as 1. A missing or longer value
    // reads 0.
    if (!value || value->size() > 8)
        return 0;
    unsigned char bytes[8] = {};
    std::memcpy(bytes, value->constData(), size_t(value->size()));
    return qFromLittleEndian<quint64>(bytes);
}

std::optional<QString> sysctlStringValue(const qint32 *mib, quint32 count)
{
    const auto value = readValue(mib, count);
    // A missing value gives a null text; only invalid UTF-8 gives nullopt.
    if (!value)
        return QString();
    const qsizetype nul = value->indexOf('\0');
    const QByteArray bytes = nul < 0 ? *value : value->left(nul);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}
