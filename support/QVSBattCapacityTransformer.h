#pragma once
// A capacity in mAh: 5 total digits, no fraction ("5123 mAh").

#include "support/QVSBatteryValueTransformer.h"

class QVSBattCapacityTransformer : public QVSBatteryValueTransformer
{
public:
    QVSBattCapacityTransformer() : QVSBatteryValueTransformer(5, 0, QStringLiteral("mAh")) {}
};
