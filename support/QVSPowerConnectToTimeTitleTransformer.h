#pragma once
// The caption of the remaining-time field: "Estimated time until full:" while the adapter is
// connected (true), "Estimated remaining time:" otherwise, as the main string table words them.
// A value that is not a number gives no value.

#include "support/QVSValueTransformer.h"

class QVSPowerConnectToTimeTitleTransformer : public QVSValueTransformer
{
public:
    QVariant transformedValue(const QVariant &value) const override;
};
