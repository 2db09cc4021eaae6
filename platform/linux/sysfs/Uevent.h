#pragma once
// One power supply's uevent text as the kernel writes it to /sys/class/power_supply/<name>/uevent:
// lines "POWER_SUPPLY_<KEY>=<value>". Keys are kept lower-case without the prefix, as the
// attribute files are named ("voltage_now", "status", ...).
//
// The parser never fails. Every line it cannot use is left out and described in errors():
// a line without "=", a line with control characters, a numeric attribute (see isNumericKey)
// whose value is empty, not a decimal integer, or outside its plausible range. Such a key is
// then unknown, exactly as if the kernel had not reported it. Lines of other subsystems'
// keys (SUBSYSTEM=, DEVTYPE=, ...) are ignored silently. Text values are trimmed; an empty
// text value is absent (drivers write an empty serial number routinely), not an error.
//
// Units are the kernel's: µV, µA, µAh, µWh, µW, 0.1 °C, seconds, percent.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

class Uevent
{
public:
    // Inputs above this size are cut here (the kernel writes at most one page).
    static constexpr qsizetype kMaxBytes = 64 * 1024;

    Uevent() = default;

    // Parses the uevent text. source names the file in error texts.
    static Uevent parse(const QByteArray &text, const QString &source = QString());

    // The value of key ("status", "voltage_now", ...) as text, nullopt when absent.
    std::optional<QString> text(const QString &key) const;
    // A numeric attribute's value (validated while parsing), nullopt when absent or invalid.
    std::optional<qint64> integer(const QString &key) const;
    bool contains(const QString &key) const { return m_values.contains(key); }

    // Sets or replaces one value as it would have been parsed (a numeric key is validated;
    // an invalid value adds an error and removes the key). Used for attribute-file fallbacks.
    void set(const QString &key, const QString &value, const QString &source = QString());

    void addError(const QString &error) { m_errors << error; }

    const QMap<QString, QString> &values() const { return m_values; }
    // One text per rejected line or value, naming the source, key and value.
    const QStringList &errors() const { return m_errors; }

    // True for attributes whose value must be a decimal integer; range gives its accepted range.
    static bool isNumericKey(const QString &key);
    static bool range(const QString &key, qint64 *min, qint64 *max);

private:
    QMap<QString, QString> m_values;
    QMap<QString, qint64> m_integers;
    QStringList m_errors;
};

} // namespace platform
