/*
 * Holds one property-list value in a variant and gives typed access, conversions, equality and a
 * readable multi-line description. Each typed accessor answers a value only for its own kind,
 * while number() and numberAsInteger() also cross between integers and reals. Dates are stored as
 * seconds since 2001-01-01 UTC and become QDateTime values by adding a fixed epoch offset in
 * milliseconds. description() walks nested arrays and dictionaries recursively, indenting four
 * spaces per level.
 */
#include "platform/core/PlistValue.h"

#include <QTimeZone>

#include <cmath>
#include <limits>

namespace platform {

namespace {

// 2001-01-01 00:00:00 UTC in milliseconds since the Unix epoch.
constexpr qint64 kEpoch2001Msecs = 978307200000LL;

// 2^63 as a double: the first value beyond the signed 64-bit range.
constexpr double kTwoTo63 = 9223372036854775808.0;

// A string stays bare only if it is non-empty and made of letters, digits, underscore, dot,
// dollar, slash and colon; otherwise it is wrapped in double quotes, with quote and backslash
// escaped and a newline written as \n, so the empty string prints as two quotes.
QString quoted(const QString &s)
{
    bool plain = !s.isEmpty();
    for (QChar c : s) {
        if (!(c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u'$' || c == u'/' || c == u':')) {
            plain = false;
            break;
        }
    }
    if (plain)
        return s;
    QString out = QStringLiteral("\"");
    for (QChar c : s) {
        if (c == u'"' || c == u'\\')
            out += u'\\';
        if (c == u'\n') {
            out += QStringLiteral("\\n");
            continue;
        }
        out += c;
    }
    out += u'"';
    return out;
}

void describe(const PlistValue &v, int indent, QString &out)
{
    // pad closes a container at its own level; innerPad indents its elements one level deeper.
    const QString pad(indent * 4, u' ');
    const QString innerPad((indent + 1) * 4, u' ');
    switch (v.kind()) {
    case PlistValue::Kind::Null:
        out += QStringLiteral("<null>");
        break;
    case PlistValue::Kind::String:
        out += quoted(*v.string());
        break;
    case PlistValue::Kind::Data:
        // The bytes 0x01 0xAB print as <01ab>.
        out += u'<' + QString::fromLatin1(v.data()->toHex()) + u'>';
        break;
    case PlistValue::Kind::Integer:
        out += QString::number(*v.integer());
        break;
    case PlistValue::Kind::Real:
        // The shortest digits that read back as the same double.
        out += QString::number(*v.real(), 'g', QLocale::FloatingPointShortest);
        break;
    case PlistValue::Kind::Bool:
        out += *v.boolean() ? QStringLiteral("1") : QStringLiteral("0");
        break;
    case PlistValue::Kind::Date: {
        const QDateTime dt = v.toDateTime();
        // toDateTime answers UTC, so the literal +0000 matches the time shown.
        out += dt.isValid() ? dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"))
                            : QStringLiteral("<invalid date>");
        break;
    }
    case PlistValue::Kind::Uid:
        out += QStringLiteral("{value = %1}").arg(*v.uid());
        break;
    case PlistValue::Kind::Array: {
        const auto &a = *v.array();
        out += QStringLiteral("(\n");
        for (qsizetype i = 0; i < a.size(); ++i) {
            out += innerPad;
            describe(a[i], indent + 1, out);
            // A comma follows every element except the last.
            out += i + 1 < a.size() ? QStringLiteral(",\n") : QStringLiteral("\n");
        }
        out += pad + u')';
        break;
    }
    case PlistValue::Kind::Dict: {
        const auto &d = *v.dict();
        out += QStringLiteral("{\n");
        for (auto it = d.cbegin(); it != d.cend(); ++it) {
            out += innerPad + quoted(it.key()) + QStringLiteral(" = ");
            describe(it.value(), indent + 1, out);
            out += QStringLiteral(";\n");
        }
        out += pad + u'}';
        break;
    }
    }
}

} // namespace

PlistValue PlistValue::fromDateTime(const QDateTime &dt)
{
    if (!dt.isValid())
        return PlistValue();
    // E.g. 2001-01-01 00:00:01.500 UTC: 978307201500 − 978307200000 = 1500 ms, stored as 1.5
    // seconds. An invalid QDateTime gives Null.
    return PlistValue(Date{double(dt.toMSecsSinceEpoch() - kEpoch2001Msecs) / 1000.0});
}

std::optional<QString> PlistValue::stringValue() const
{
    if (const QString *s = string())
        return *s;
    return std::nullopt;
}

std::optional<QByteArray> PlistValue::dataValue() const
{
    if (const QByteArray *d = data())
        return *d;
    return std::nullopt;
}

std::optional<PlistValue::Array> PlistValue::arrayValue() const
{
    if (const Array *a = array())
        return *a;
    return std::nullopt;
}

std::optional<PlistValue::Dict> PlistValue::dictValue() const
{
    if (const Dict *d = dict())
        return *d;
    return std::nullopt;
}

std::optional<qint64> PlistValue::integer() const
{
    if (auto p = std::get_if<qint64>(&m_v))
        return *p;
    return std::nullopt;
}

std::optional<double> PlistValue::real() const
{
    if (auto p = std::get_if<double>(&m_v))
        return *p;
    return std::nullopt;
}

std::optional<bool> PlistValue::boolean() const
{
    if (auto p = std::get_if<bool>(&m_v))
        return *p;
    return std::nullopt;
}

std::optional<PlistValue::Date> PlistValue::date() const
{
    if (auto p = std::get_if<Date>(&m_v))
        return *p;
    return std::nullopt;
}

std::optional<quint64> PlistValue::uid() const
{
    if (auto p = std::get_if<Uid>(&m_v))
        return p->value;
    return std::nullopt;
}

std::optional<double> PlistValue::number() const
{
    // An integer is widened to double, so magnitudes beyond 2^53 may lose precision.
    if (auto p = std::get_if<qint64>(&m_v))
        return double(*p);
    if (auto p = std::get_if<double>(&m_v))
        return *p;
    return std::nullopt;
}

std::optional<qint64> PlistValue::numberAsInteger() const
{
    if (auto p = std::get_if<qint64>(&m_v))
        return *p;
    // Reals are truncated toward zero and clamped to the qint64 range: 2.9 gives 2, -2.9 gives -2,
    // 1e19 gives the maximum, and NaN or an infinity gives nullopt.
    if (auto p = std::get_if<double>(&m_v)) {
        const double r = *p;
        if (!std::isfinite(r))
            return std::nullopt;
        if (r >= kTwoTo63)
            return std::numeric_limits<qint64>::max();
        if (r < -kTwoTo63)
            return std::numeric_limits<qint64>::min();
        return qint64(std::trunc(r));
    }
    return std::nullopt;
}

QDateTime PlistValue::toDateTime() const
{
    auto p = std::get_if<Date>(&m_v);
    if (!p || !std::isfinite(p->secondsSince2001))
        return QDateTime();
    // Rounded to whole milliseconds: 2.5 seconds gives 2500 ms, that is 2001-01-01 00:00:02.500
    // UTC.
    const double ms = std::round(p->secondsSince2001 * 1000.0);
    // Stay well inside QDateTime's range (and qint64's).
    constexpr double kLimit = 1.0e17;
    // 1e17 ms is about 3.2 million years, far below qint64's limit of about 9.2e18; a date beyond
    // it comes back invalid.
    if (ms > kLimit || ms < -kLimit)
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(kEpoch2001Msecs + qint64(ms), QTimeZone::utc());
}

PlistValue PlistValue::value(const QString &key) const
{
    // Anything but a dictionary answers Null.
    if (auto d = dict())
        return d->value(key);
    return PlistValue();
}

bool PlistValue::operator==(const PlistValue &o) const
{
    // Different kinds are never equal, so integer 1 and real 1.0 differ.
    if (m_v.index() != o.m_v.index())
        return false;
    switch (kind()) {
    case Kind::Null:
        return true;
    case Kind::String:
        return *string() == *o.string();
    case Kind::Data:
        return *data() == *o.data();
    case Kind::Integer:
        return *integer() == *o.integer();
    case Kind::Real:
        // Plain double comparison, so a NaN real is unequal even to itself.
        return *real() == *o.real();
    case Kind::Bool:
        return *boolean() == *o.boolean();
    case Kind::Date:
        return date()->secondsSince2001 == o.date()->secondsSince2001;
    case Kind::Uid:
        return *uid() == *o.uid();
    case Kind::Array:
        return *array() == *o.array();
    case Kind::Dict:
        return *dict() == *o.dict();
    }
    // Reached for no listed kind, since every kind returns above.
    return false;
}

QString PlistValue::description() const
{
    QString out;
    describe(*this, 0, out);
    return out;
}

} // namespace platform
