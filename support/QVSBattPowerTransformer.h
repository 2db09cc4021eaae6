#pragma once
// Power in watts: 5 total digits, 2 fraction digits, unit "W" ("12.35 W").

#include "support/QVSBatteryValueTransformer.h"

class QVSBattPowerTransformer : public QVSBatteryValueTransformer
{
public:
    QVSBattPowerTransformer() : QVSBatteryValueTransformer(5, 2, QStringLiteral("W")) {}
};
