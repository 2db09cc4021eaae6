#pragma once
// Current in amperes: 5 total digits, 2 fraction digits, unit "A" ("-1.25 A").

#include "support/QVSBatteryValueTransformer.h"

class QVSBattCurrentTransformer : public QVSBatteryValueTransformer
{
public:
    QVSBattCurrentTransformer() : QVSBatteryValueTransformer(5, 2, QStringLiteral("A")) {}
};
