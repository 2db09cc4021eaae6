#pragma once
// A "something is wrong" flag as a status light: false gives the available (green) image, true the
// unavailable (red) one, no value (or a value that is not a number) no image.

#include "support/QVSValueTransformer.h"

class QVSBoolToAvailabilityStatusTransformer : public QVSValueTransformer
{
public:
    ValueClass transformedValueClass() const override { return ValueClass::Image; }
    QVariant transformedValue(const QVariant &value) const override;
};
