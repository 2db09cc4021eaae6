#pragma once
// A temperature given in degrees Celsius, shown in the one preferred unit of the whole process
// (0 Celsius, 1 Fahrenheit, 2 Kelvin; any other code behaves as Celsius): "%3.f" and the unit sign
// without a blank ("30℃", "303K"), or "%3.1f" when shouldShowFraction is set ("86.5℉"); localized
// and trimmed. No value, or a value that is not a number, gives no value.
// Main thread only: the preferred unit is a plain value without a lock.

#include "support/QVSValueTransformer.h"

#include <QString>

// The conversions, evaluated in the order written (multiply before divide).
double celsiusToFahrenheit(double celsius);      // c × 9 / 5 + 32
double celsiusToKelvin(double celsius);          // c + 273.15
double fahrenheitToCelsius(double fahrenheit);   // (f − 32) × 5 / 9
double kelvinToCelsius(double kelvin);           // k − 273.15
double kelvinToFahrenheit(double kelvin);        // (k − 273.15) × 9 / 5 + 32
double fahrenheitToKelvin(double fahrenheit);    // (f − 32) × 5 / 9 + 273.15

class QVSTemperatureTransformer : public QVSValueTransformer
{
public:
    enum Unit : quint64 { Celsius = 0, Fahrenheit = 1, Kelvin = 2 };

    QVSTemperatureTransformer() = default;

    // The process-wide preferred unit (initially Celsius); set at start and whenever the
    // "TemperatureUnit" preference changes.
    static void setPreferredUnit(quint64 unit);
    static quint64 preferredUnit();

    // celsius in the preferred unit.
    static double preferredValueForCentigrade(double celsius);
    // The sign of the preferred unit: "℉" (U+2109), "K" or "℃" (U+2103).
    static QString unitString();

    bool shouldShowFraction() const { return m_shouldShowFraction; }
    void setShouldShowFraction(bool show) { m_shouldShowFraction = show; }

    QVariant transformedValue(const QVariant &value) const override;

private:
    bool m_shouldShowFraction = false;
};
