/*
 * Turns a minute count into "h:mm h" text. A range check accepts only whole minutes below one day;
 * any other number becomes the localized "being computed" string.
 */
#include "support/QVSMinuteToTimeTransformer.h"

#include "platform/core/Bundle.h"
#include "platform/core/Formatter.h"

#include <cmath>

namespace {

constexpr quint64 kMinutesPerDay = 1440;

// The whole minutes below one day, nullopt for anything else (a day or more, negative, NaN).
std::optional<quint64> minutesBelowOneDay(const QVariant &value)
{
    // The type picks the conversion. Doubles are range-checked before the cast, so NaN or huge
    // values never reach quint64(d). Unsigned types need no sign test. Everything else goes
    // through a signed 64-bit read.
    switch (value.typeId()) {
    case QMetaType::Float:
    case QMetaType::Double: {
        const double d = value.toDouble();
        if (std::isnan(d) || d < 0.0 || d >= double(kMinutesPerDay))
            return std::nullopt;
        return quint64(d);
    }
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const quint64 m = value.toULongLong();
        return m < kMinutesPerDay ? std::optional<quint64>(m) : std::nullopt;
    }
    default: {
        const qint64 m = value.toLongLong();
        if (m < 0 || quint64(m) >= kMinutesPerDay)
            return std::nullopt;
        return quint64(m);
    }
    }
}

} // namespace

QVariant QVSMinuteToTimeTransformer::transformedValue(const QVariant &value) const
{
    if (!isNumber(value))
        return {};
    const std::optional<quint64> minutes = minutesBelowOneDay(value);
    if (!minutes) {
        const QString key = QStringLiteral("... is being computed.");
        return platform::Bundle::main().localizedString(key, key);
    }
    // Examples: 599 minutes gives 599 / 60 = 9 and 599 % 60 = 59, so " 9:59 h"; 1439 gives "23:59
    // h", the largest value accepted.
    return platform::Format::localized(QStringLiteral("%2llu:%02llu h"), {*minutes / 60, *minutes % 60});
}
