/*
 * Shows a Celsius value in the process-wide preferred unit, followed by that unit's sign. The unit
 * lives in one file-scope variable: setPreferredUnit writes it, and preferredValueForCentigrade
 * and unitString read it. Setting it therefore changes the output of every transformer instance at
 * once. transformedValue takes the number through the base class's doubleValue, converts it, and
 * formats it together with the sign.
 */
#include "support/QVSTemperatureTransformer.h"

#include "platform/core/Formatter.h"

double celsiusToFahrenheit(double celsius) { return celsius * 9.0 / 5.0 + 32.0; }
double celsiusToKelvin(double celsius) { return celsius + 273.15; }
double fahrenheitToCelsius(double fahrenheit) { return (fahrenheit - 32.0) * 5.0 / 9.0; }
double kelvinToCelsius(double kelvin) { return kelvin - 273.15; }
double kelvinToFahrenheit(double kelvin) { return (kelvin - 273.15) * 9.0 / 5.0 + 32.0; }
double fahrenheitToKelvin(double fahrenheit) { return (fahrenheit - 32.0) * 5.0 / 9.0 + 273.15; }

namespace {
quint64 s_preferredUnit = QVSTemperatureTransformer::Celsius;
} // namespace

void QVSTemperatureTransformer::setPreferredUnit(quint64 unit)
{
    s_preferredUnit = unit;
}

quint64 QVSTemperatureTransformer::preferredUnit()
{
    return s_preferredUnit;
}

double QVSTemperatureTransformer::preferredValueForCentigrade(double celsius)
{
    // Codes other than Fahrenheit and Kelvin fall to the default and pass the value through
    // unchanged, which matches the Celsius sign chosen by unitString.
    switch (s_preferredUnit) {
    case Fahrenheit:
        return celsiusToFahrenheit(celsius);
    case Kelvin:
        return celsiusToKelvin(celsius);
    default:
        return celsius;
    }
}

QString QVSTemperatureTransformer::unitString()
{
    switch (s_preferredUnit) {
    case Fahrenheit:
        return QString(QChar(0x2109));
    case Kelvin:
        return QStringLiteral("K");
    default:
        return QString(QChar(0x2103));
    }
}

QVariant QVSTemperatureTransformer::transformedValue(const QVariant &value) const
{
    const std::optional<double> celsius = doubleValue(value);
    if (!celsius)
        return {};
    // The width of 3 pads short numbers with leading blanks, which trimmed() removes afterwards: 5
    // becomes "  5℃" and then "5℃". The fraction switch only changes the precision (none or one
    // digit).
    const QString format = m_shouldShowFraction ? QStringLiteral("%3.1f%@") : QStringLiteral("%3.f%@");
    return platform::Format::localized(format, {preferredValueForCentigrade(*celsius), unitString()})
        .trimmed();
}
