/*
 * Implements the conversions and the store-independent behaviour of user defaults. value() puts
 * the subclass's stored value over the map of registered defaults. Every typed getter runs value()
 * through a static ...From() converter, so dictionary members convert the same way. The converters
 * accept bools, numeric QVariants and texts, because the INI store reads numbers and booleans back
 * as text; any other kind gives the fallback. setValue and remove work through the subclass hooks
 * storedValue, hasStoredValue, store and erase, and emit valueChanged only when a stored value
 * changes or disappears.
 */
#include "platform/Defaults.h"

#include <QMetaType>

#include <cmath>

namespace platform {

namespace {

// Only the built-in integer and floating types count; Bool and numeric texts are handled
// separately by each converter.
bool isNumberType(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Double: case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

bool isText(const QVariant &v)
{
    return v.typeId() == QMetaType::QString;
}

// A real as a 64-bit integer, cut toward zero; nullopt for NaN, infinities and values out of range.
std::optional<qint64> realToInteger(double d)
{
    if (!std::isfinite(d))
        return std::nullopt;
    const double t = std::trunc(d);
    // Both bounds are 2^63 in magnitude, exact as doubles; the upper one is excluded because 2^63
    // overflows qint64, while -2^63 fits.
    if (t < -9223372036854775808.0 || t >= 9223372036854775808.0)
        return std::nullopt;
    return qint64(t);
}

std::optional<qint64> numberToInteger(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Double: case QMetaType::Float:
        return realToInteger(v.toDouble());
    case QMetaType::ULongLong: case QMetaType::ULong:
        // Values above qint64's maximum wrap to negatives: 18446744073709551615 reads as -1.
        return qint64(v.toULongLong());   // the same 64 bits, as a property-list integer reads
    default:
        return v.toLongLong();
    }
}

// A number written as text ("5", "-3", "0.5", "1e3"); nullopt for anything else.
std::optional<double> textToNumber(const QString &text, std::optional<qint64> *asInteger = nullptr)
{
    const QString t = text.trimmed();
    bool ok = false;
    // Integers are tried first, so a large one such as 9007199254740993 keeps every digit instead
    // of passing through a double.
    const qint64 i = t.toLongLong(&ok);
    if (ok) {
        if (asInteger)
            *asInteger = i;
        return double(i);
    }
    const double d = t.toDouble(&ok);   // QString::toDouble is locale-independent ("C")
    if (!ok)
        return std::nullopt;
    if (asInteger)
        *asInteger = realToInteger(d);
    return d;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Conversions

bool Defaults::boolFrom(const QVariant &v, bool fallback)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (isNumberType(v)) {
        // A NaN real is neither true nor false, so it answers the fallback; 0.5 is true.
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
            const double d = v.toDouble();
            return std::isnan(d) ? fallback : d != 0.0;
        }
        return v.toLongLong() != 0;
    }
    if (isText(v)) {
        // Lower-casing lets "YES" and "False" match; other texts such as "0.0" go to textToNumber
        // and read false.
        const QString t = v.toString().trimmed().toLower();
        if (t == QLatin1String("true") || t == QLatin1String("yes"))
            return true;
        if (t == QLatin1String("false") || t == QLatin1String("no"))
            return false;
        if (const auto d = textToNumber(t))
            return std::isnan(*d) ? fallback : *d != 0.0;
    }
    return fallback;
}

qint64 Defaults::integerFrom(const QVariant &v, qint64 fallback)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    if (isNumberType(v))
        return numberToInteger(v).value_or(fallback);
    if (isText(v)) {
        const QString t = v.toString().trimmed().toLower();
        if (t == QLatin1String("true") || t == QLatin1String("yes"))
            return 1;
        if (t == QLatin1String("false") || t == QLatin1String("no"))
            return 0;
        std::optional<qint64> i;
        // A parsed text gives its integer: "2.9" gives 2, while "1e30" parses but has no qint64
        // and answers the fallback.
        if (textToNumber(t, &i))
            return i.value_or(fallback);
    }
    return fallback;
}

double Defaults::doubleFrom(const QVariant &v, double fallback)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1.0 : 0.0;
    if (isNumberType(v))
        return v.toDouble();
    if (isText(v)) {
        const QString t = v.toString().trimmed().toLower();
        if (t == QLatin1String("true") || t == QLatin1String("yes"))
            return 1.0;
        if (t == QLatin1String("false") || t == QLatin1String("no"))
            return 0.0;
        if (const auto d = textToNumber(t))
            return *d;
    }
    return fallback;
}

QString Defaults::stringFrom(const QVariant &v, const QString &fallback)
{
    if (isText(v))
        return v.toString();
    if (isNumberType(v)) {
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
            return QString::number(v.toDouble(), 'g', 17);
        // Unsigned values are printed as unsigned, so one above qint64's maximum does not come out
        // negative.
        if (v.typeId() == QMetaType::ULongLong || v.typeId() == QMetaType::ULong)
            return QString::number(v.toULongLong());
        return QString::number(v.toLongLong());
    }
    return fallback;
}

QStringList Defaults::stringListFrom(const QVariant &v)
{
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList();
    if (isText(v)) {
        const QString t = v.toString();
        // An empty text is an empty list, matching how the INI store writes an empty list.
        return t.isEmpty() ? QStringList() : QStringList{t};
    }
    if (v.typeId() == QMetaType::QVariantList) {
        QStringList out;
        for (const QVariant &e : v.toList()) {
            // A single non-text member rejects the whole list instead of being skipped.
            if (!isText(e))
                return {};
            out.append(e.toString());
        }
        return out;
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// Defaults

void Defaults::registerDefaults(const QVariantMap &defaults)
{
    // A key registered again overwrites its earlier default; keys not named keep theirs.
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        m_registered.insert(it.key(), it.value());
}

QVariant Defaults::value(const QString &key) const
{
    const QVariant stored = storedValue(key);
    if (stored.isValid())
        return stored;
    return m_registered.value(key);
}

bool Defaults::contains(const QString &key) const
{
    // Registered defaults do not count: a key with only a registered default answers false.
    return hasStoredValue(key);
}

void Defaults::setValue(const QString &key, const QVariant &value)
{
    if (!value.isValid()) {
        // An invalid value removes the key, which emits valueChanged only when something was
        // stored.
        remove(key);
        return;
    }
    // The old value is read before storing, so writing an equal value emits nothing, while writing
    // over a different or absent value emits.
    const QVariant before = storedValue(key);
    store(key, value);
    if (!before.isValid() || before != value)
        emit valueChanged(key);
}

void Defaults::remove(const QString &key)
{
    // Removing an absent key neither erases nor emits.
    if (!hasStoredValue(key))
        return;
    erase(key);
    emit valueChanged(key);
}

bool Defaults::boolValue(const QString &key, bool fallback) const
{
    return boolFrom(value(key), fallback);
}

qint64 Defaults::integerValue(const QString &key, qint64 fallback) const
{
    return integerFrom(value(key), fallback);
}

double Defaults::doubleValue(const QString &key, double fallback) const
{
    return doubleFrom(value(key), fallback);
}

QString Defaults::stringValue(const QString &key, const QString &fallback) const
{
    return stringFrom(value(key), fallback);
}

QStringList Defaults::stringListValue(const QString &key) const
{
    return stringListFrom(value(key));
}

QVariantMap Defaults::dictionaryValue(const QString &key) const
{
    const QVariant v = value(key);
    // Only a value that is a QVariantMap counts; any other kind answers an empty map.
    if (v.typeId() == QMetaType::QVariantMap)
        return v.toMap();
    return {};
}

} // namespace platform
