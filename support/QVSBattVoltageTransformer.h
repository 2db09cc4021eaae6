#pragma once
// Voltage in volts: 5 total digits, 2 fraction digits, unit "V" ("12.35 V").

#include "support/QVSBatteryValueTransformer.h"

class QVSBattVoltageTransformer : public QVSBatteryValueTransformer
{
public:
    QVSBattVoltageTransformer() : QVSBatteryValueTransformer(5, 2, QStringLiteral("V")) {}
};
