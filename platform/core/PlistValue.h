#pragma once
// A strict property-list value: exactly one of string, data, integer, real, bool, date, array, dict
// (or uid, for keyed archives), or null for "no value". Accessors never convert between kinds:
// asking an integer for its string answers nullptr / std::nullopt.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <cstdint>
#include <optional>
#include <variant>

namespace platform {

class PlistValue
{
public:
    enum class Kind { Null, String, Data, Integer, Real, Bool, Date, Array, Dict, Uid };
    using Array = QList<PlistValue>;
    using Dict = QMap<QString, PlistValue>;

    // Seconds since 2001-01-01 00:00:00 UTC, the property-list date epoch.
    struct Date { double secondsSince2001 = 0; };
    struct Uid { quint64 value = 0; };

    PlistValue() = default;                 // Null
    PlistValue(const QString &s) : m_v(s) {}
    PlistValue(const char *s) : m_v(QString::fromUtf8(s)) {}
    PlistValue(const QByteArray &d) : m_v(d) {}
    PlistValue(qint64 i) : m_v(i) {}
    PlistValue(int i) : m_v(qint64(i)) {}
    PlistValue(quint64 u) : m_v(qint64(u)) {}    // stored as the same 64 bits, as libplist 2.2 does
    PlistValue(double r) : m_v(r) {}
    PlistValue(bool b) : m_v(b) {}
    PlistValue(Date d) : m_v(d) {}
    PlistValue(Uid u) : m_v(u) {}
    PlistValue(const Array &a) : m_v(a) {}
    PlistValue(const Dict &d) : m_v(d) {}

    static PlistValue fromDateTime(const QDateTime &dt);

    Kind kind() const { return Kind(m_v.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    bool isString() const { return kind() == Kind::String; }
    bool isData() const { return kind() == Kind::Data; }
    bool isInteger() const { return kind() == Kind::Integer; }
    bool isReal() const { return kind() == Kind::Real; }
    bool isNumber() const { return isInteger() || isReal(); }
    bool isBool() const { return kind() == Kind::Bool; }
    bool isDate() const { return kind() == Kind::Date; }
    bool isArray() const { return kind() == Kind::Array; }
    bool isDict() const { return kind() == Kind::Dict; }
    bool isUid() const { return kind() == Kind::Uid; }

    // Each answers the value only when the kind matches exactly, else nullptr / nullopt.
    // The pointer accessors point into this value, so they are refused on a temporary (keep the
    // value in a variable first, or copy with stringValue() and friends).
    const QString *string() const & { return std::get_if<QString>(&m_v); }
    const QByteArray *data() const & { return std::get_if<QByteArray>(&m_v); }
    const QString *string() const && = delete;
    const QByteArray *data() const && = delete;
    std::optional<qint64> integer() const;
    std::optional<double> real() const;
    std::optional<bool> boolean() const;
    std::optional<Date> date() const;
    std::optional<quint64> uid() const;
    const Array *array() const & { return std::get_if<Array>(&m_v); }
    const Dict *dict() const & { return std::get_if<Dict>(&m_v); }
    Array *array() & { return std::get_if<Array>(&m_v); }
    Dict *dict() & { return std::get_if<Dict>(&m_v); }
    const Array *array() const && = delete;
    const Dict *dict() const && = delete;
    // Copies, for use on temporaries: nullopt when the kind does not match.
    std::optional<QString> stringValue() const;
    std::optional<QByteArray> dataValue() const;
    std::optional<Array> arrayValue() const;
    std::optional<Dict> dictValue() const;

    // Numbers: an integer as double, or a real. nullopt for every other kind.
    std::optional<double> number() const;
    // Numbers as a signed 64-bit integer: a real is cut toward zero; NaN and infinities answer
    // nullopt; reals beyond the 64-bit range saturate. nullopt for every other kind.
    std::optional<qint64> numberAsInteger() const;
    // A date as a UTC QDateTime (invalid for other kinds).
    QDateTime toDateTime() const;

    // Dict member lookup; a Null value when this is no dict or the key is absent.
    PlistValue value(const QString &key) const;

    bool operator==(const PlistValue &o) const;
    bool operator!=(const PlistValue &o) const { return !(*this == o); }

    // A short human-readable description for logs and the diagnostic output.
    QString description() const;

private:
    std::variant<std::monostate, QString, QByteArray, qint64, double, bool, Date, Array, Dict, Uid> m_v;
};

} // namespace platform
