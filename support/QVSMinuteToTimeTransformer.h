#pragma once
// A number of minutes as hours and minutes: "%2llu:%02llu h" below one day (" 1:15 h"; the leading
// blank stays), else the text of "... is being computed." (the battery model's "not available"
// value is huge). Negative and NaN minutes also read "... is being computed."; fractions are cut.
// A value that is not a number gives no value.

#include "support/QVSValueTransformer.h"

class QVSMinuteToTimeTransformer : public QVSValueTransformer
{
public:
    QVariant transformedValue(const QVariant &value) const override;
};
