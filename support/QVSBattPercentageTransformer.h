#pragma once
// A percentage: 3 total digits, no fraction, unit "%" ("100 %"; the locale's percent sign).

#include "support/QVSBatteryValueTransformer.h"

class QVSBattPercentageTransformer : public QVSBatteryValueTransformer
{
public:
    QVSBattPercentageTransformer() : QVSBatteryValueTransformer(3, 0, QStringLiteral("%")) {}
};
