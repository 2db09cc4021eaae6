/*
 * Parses uevent text line by line into lower-case keys and checks numeric attributes against a
 * fixed table of plausible ranges. parse splits on newlines, rejects lines with bad characters or
 * keys, keeps only POWER_SUPPLY_ keys, and hands each value to set. set also serves attribute-file
 * fallbacks. It keeps every accepted value as text, and for a key in the range table also the
 * parsed number. Every rejection becomes an error text naming the source, and nothing throws.
 */
#include "platform/linux/sysfs/Uevent.h"

#include <limits>

namespace platform {

namespace {

// key is the attribute file's name; min and max are both inclusive.
struct Range { const char *key; qint64 min; qint64 max; };

// Plausible ranges of the numeric attributes in the kernel's units. A value outside its range
// is firmware noise (an unset register, a sign error, a placeholder such as 0xFFFF...), not data.
constexpr qint64 kVolt = 100'000'000;        // 100 V in µV
constexpr qint64 kAmp = 100'000'000;         // 100 A in µA
constexpr qint64 kCharge = 100'000'000;      // 100 Ah in µAh
constexpr qint64 kEnergy = 1'000'000'000;    // 1 kWh in µWh
constexpr qint64 kPower = 1'000'000'000;     // 1 kW in µW
// 604800 seconds, the bound of the time_to_* estimates.
constexpr qint64 kWeek = 7 * 24 * 3600;      // seconds

// Only keys listed here are numeric; every other key is kept as text. temp is in tenths of a
// degree, so -1000..2000 means -100..200 °C. online accepts 2 as well as 0 and 1. Lookup is a
// linear scan.
constexpr Range kRanges[] = {
    {"voltage_now", 0, kVolt}, {"voltage_avg", 0, kVolt}, {"voltage_min", 0, kVolt},
    {"voltage_max", 0, kVolt}, {"voltage_min_design", 0, kVolt}, {"voltage_max_design", 0, kVolt},
    {"voltage_ocv", 0, kVolt}, {"voltage_boot", 0, kVolt},
    {"current_now", -kAmp, kAmp}, {"current_avg", -kAmp, kAmp}, {"current_max", 0, kAmp},
    {"current_boot", -kAmp, kAmp},
    {"charge_now", 0, kCharge}, {"charge_avg", 0, kCharge}, {"charge_full", 0, kCharge},
    {"charge_full_design", 0, kCharge}, {"charge_empty", 0, kCharge},
    {"charge_empty_design", 0, kCharge},
    {"energy_now", 0, kEnergy}, {"energy_avg", 0, kEnergy}, {"energy_full", 0, kEnergy},
    {"energy_full_design", 0, kEnergy}, {"energy_empty", 0, kEnergy},
    {"energy_empty_design", 0, kEnergy},
    {"power_now", -kPower, kPower}, {"power_avg", -kPower, kPower},
    {"capacity", 0, 100}, {"capacity_alert_min", 0, 100}, {"capacity_alert_max", 0, 100},
    {"temp", -1000, 2000}, {"temp_ambient", -1000, 2000},
    {"time_to_empty_now", 0, kWeek}, {"time_to_empty_avg", 0, kWeek},
    {"time_to_full_now", 0, kWeek}, {"time_to_full_avg", 0, kWeek},
    {"cycle_count", 0, 100'000},
    {"manufacture_year", 1900, 2200}, {"manufacture_month", 1, 12}, {"manufacture_day", 1, 31},
    {"online", 0, 2}, {"present", 0, 1},
};

const QByteArray kPrefix = QByteArrayLiteral("POWER_SUPPLY_");

// A decimal integer with an optional sign, nothing else; nullopt on overflow.
std::optional<qint64> parseDecimal(const QString &s)
{
    // Example: "+5" gives 5, and "-9223372036854775808" gives the minimum. "9223372036854775808",
    // "", "-", " 5", "5.0" and "1e3" all give nullopt.
    if (s.isEmpty())
        return std::nullopt;
    qsizetype i = 0;
    bool negative = false;
    if (s[0] == u'-' || s[0] == u'+') {
        negative = s[0] == u'-';
        i = 1;
    }
    if (i == s.size())
        return std::nullopt;
    quint64 magnitude = 0;
    // A negative number may reach one more than qint64's maximum, because its magnitude is that of
    // qint64's minimum.
    const quint64 limit = quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0);
    for (; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const quint64 digit = c - u'0';
        // This is magnitude * 10 + digit <= limit, rearranged so that nothing overflows. Example
        // with a positive limit of 9223372036854775807 and magnitude 922337203685477580: digit 7
        // passes, since (limit - 7) / 10 = 922337203685477580, but digit 8 fails, since (limit -
        // 8) / 10 = 922337203685477579.
        if (magnitude > (limit - digit) / 10)
            return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    if (negative)
        return magnitude == quint64(std::numeric_limits<qint64>::max()) + 1
                   ? std::numeric_limits<qint64>::min()
                   : -qint64(magnitude);
    return qint64(magnitude);
}

bool hasControlCharacters(const QByteArray &line)
{
    for (char c : line) {
        const auto u = static_cast<unsigned char>(c);
        // Tab is allowed, and other C0 bytes and DEL are rejected. Bytes of 0x80 and above pass,
        // so UTF-8 values survive.
        if (u < 0x20 && u != '\t')
            return true;
        if (u == 0x7f)
            return true;
    }
    return false;
}

// Keys are upper-case words: letters, digits and underscores.
bool isKey(const QByteArray &key)
{
    // Lower-case letters pass as well; the part after the prefix is lower-cased anyway.
    for (char c : key) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    }
    return !key.isEmpty();
}

QString describeSource(const QString &source)
{
    // With no source given, error texts name "uevent".
    return source.isEmpty() ? QStringLiteral("uevent") : source;
}

} // namespace

bool Uevent::range(const QString &key, qint64 *min, qint64 *max)
{
    for (const Range &r : kRanges) {
        if (key == QLatin1String(r.key)) {
            if (min)
                *min = r.min;
            if (max)
                *max = r.max;
            return true;
        }
    }
    return false;
}

bool Uevent::isNumericKey(const QString &key)
{
    return range(key, nullptr, nullptr);
}

Uevent Uevent::parse(const QByteArray &input, const QString &source)
{
    Uevent result;
    QByteArray text = input;
    // The cut can fall inside a line; that last partial line is then parsed as it stands.
    if (text.size() > kMaxBytes) {
        result.m_errors << QStringLiteral("%1: %2 bytes, more than a uevent holds; read the first %3")
                               .arg(describeSource(source)).arg(text.size()).arg(kMaxBytes);
        text.truncate(kMaxBytes);
    }
    qsizetype start = 0;
    int lineNumber = 0;
    while (start < text.size()) {
        // A final line without a newline runs to the end. start then passes the size, which ends
        // the loop.
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        QByteArray line = text.mid(start, end - start);
        start = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);   // a file edited by hand
        // Blank lines are counted too, so line numbers in errors match the file.
        ++lineNumber;
        if (line.trimmed().isEmpty())
            continue;
        if (hasControlCharacters(line)) {
            result.m_errors << QStringLiteral("%1: line %2 holds control characters; ignored")
                                   .arg(describeSource(source)).arg(lineNumber);
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        // eq is -1 when there is no '=' and 0 when the key is empty, as in "=5".
        if (eq <= 0) {
            result.m_errors << QStringLiteral("%1: line %2 is not KEY=VALUE; ignored")
                                   .arg(describeSource(source)).arg(lineNumber);
            continue;
        }
        const QByteArray rawKey = line.left(eq);
        if (!isKey(rawKey)) {
            result.m_errors << QStringLiteral("%1: line %2 has no valid key; ignored")
                                   .arg(describeSource(source)).arg(lineNumber);
            continue;
        }
        if (!rawKey.startsWith(kPrefix))
            continue;   // SUBSYSTEM=, DEVTYPE=, ... belong to udev, not to the power supply
        // Example: "POWER_SUPPLY_VOLTAGE_NOW" becomes "voltage_now". Latin-1 decoding suffices
        // because isKey admitted ASCII only.
        const QString key = QString::fromLatin1(rawKey.mid(kPrefix.size())).toLower();
        // Only a line such as "POWER_SUPPLY_=x" reaches this.
        if (key.isEmpty()) {
            result.m_errors << QStringLiteral("%1: line %2 has no key after the prefix; ignored")
                                   .arg(describeSource(source)).arg(lineNumber);
            continue;
        }
        // The value is everything after the first '=', later '=' included. Because set replaces,
        // the last line of a repeated key wins, and a bad last line also drops a good earlier one.
        result.set(key, QString::fromUtf8(line.mid(eq + 1)), source);
    }
    return result;
}

void Uevent::set(const QString &key, const QString &rawValue, const QString &source)
{
    const QString value = rawValue.trimmed();
    // Both maps are cleared first, so a rejected value leaves the key absent rather than keeping
    // an older one.
    m_values.remove(key);
    m_integers.remove(key);
    qint64 min = 0, max = 0;
    if (!range(key, &min, &max)) {
        // An empty text value is simply absent, with no error; only numeric keys report empty
        // values.
        if (!value.isEmpty())
            m_values.insert(key, value);
        return;
    }
    if (value.isEmpty()) {
        m_errors << QStringLiteral("%1: %2 is empty; taken as unknown").arg(describeSource(source), key);
        return;
    }
    const std::optional<qint64> number = parseDecimal(value);
    if (!number) {
        m_errors << QStringLiteral("%1: %2 \"%3\" is not a number; taken as unknown")
                        .arg(describeSource(source), key, value.left(64));
        return;
    }
    // Example: capacity 150 gives "uevent: capacity 150 is outside 0..100; taken as unknown", and
    // the key stays absent.
    if (*number < min || *number > max) {
        m_errors << QStringLiteral("%1: %2 %3 is outside %4..%5; taken as unknown")
                        .arg(describeSource(source), key)
                        .arg(*number).arg(min).arg(max);
        return;
    }
    // The trimmed text is kept as written ("+5"), next to the parsed number (5).
    m_values.insert(key, value);
    m_integers.insert(key, *number);
}

std::optional<QString> Uevent::text(const QString &key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.cend())
        return std::nullopt;
    return *it;
}

std::optional<qint64> Uevent::integer(const QString &key) const
{
    const auto it = m_integers.constFind(key);
    if (it == m_integers.cend())
        return std::nullopt;
    return *it;
}

} // namespace platform
