#pragma once
// A boolean shown as a status light: true gives the light of statusLEDType, false the no-status
// image, no value (or a value that is not a number) no image. Images come from the bundle.
//
// Light types: 0 available ("NSStatusAvailable", green), 1 partially available
// ("NSStatusPartiallyAvailable", yellow), 2 unavailable ("NSStatusUnavailable", red); any other
// type "NSStatusNone".

#include "support/QVSValueTransformer.h"

#include <QString>

class QVSBoolToStatusTransformer : public QVSValueTransformer
{
public:
    QVSBoolToStatusTransformer() = default;
    explicit QVSBoolToStatusTransformer(qint8 statusLEDType) : m_statusLEDType(statusLEDType) {}

    static QString resourceNameForStatusLEDType(qint8 type);
    // The bundle image of that name as a QImage; no value when the bundle lacks it.
    static QVariant statusImageNamed(const QString &name);

    qint8 statusLEDType() const { return m_statusLEDType; }

    ValueClass transformedValueClass() const override { return ValueClass::Image; }
    QVariant transformedValue(const QVariant &value) const override;

private:
    qint8 m_statusLEDType = 0;
};
