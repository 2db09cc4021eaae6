#pragma once
// A number with a unit: "%<totalDigits>.<fractionDigits>f", localized (the locale's decimal
// point, no grouping, C rounding), then a blank and the unit when one is set (the unit "%" as the
// locale's percent sign), trimmed at both ends.
// A value that is not a number shows as 0. Plain: 5 total digits, 1 fraction digit, no unit.

#include "support/QVSValueTransformer.h"

#include <QString>

class QVSBatteryValueTransformer : public QVSValueTransformer
{
public:
    QVSBatteryValueTransformer() = default;

    QVariant transformedValue(const QVariant &value) const override;

    quint64 totalDigits() const { return m_totalDigits; }
    void setTotalDigits(quint64 digits) { m_totalDigits = digits; }
    quint64 fractionDigits() const { return m_fractionDigits; }
    void setFractionDigits(quint64 digits) { m_fractionDigits = digits; }
    // A null text is no unit.
    QString unitString() const { return m_unitString; }
    void setUnitString(const QString &unit) { m_unitString = unit; }

protected:
    QVSBatteryValueTransformer(quint64 totalDigits, quint64 fractionDigits, const QString &unit)
        : m_totalDigits(totalDigits), m_fractionDigits(fractionDigits), m_unitString(unit) {}

private:
    quint64 m_totalDigits = 5;
    quint64 m_fractionDigits = 1;
    QString m_unitString;
};
