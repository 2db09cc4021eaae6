/*
 * Turns a flag into a status image with the mapping reversed (false gives the available image,
 * true the unavailable one) through the shared image lookup.
 */
#include "support/QVSBoolToAvailabilityStatusTransformer.h"

#include "support/QVSBoolToStatusTransformer.h"

QVariant QVSBoolToAvailabilityStatusTransformer::transformedValue(const QVariant &value) const
{
    const std::optional<bool> on = boolValue(value);
    if (!on)
        return {};
    return QVSBoolToStatusTransformer::statusImageNamed(
        *on ? QStringLiteral("NSStatusUnavailable") : QStringLiteral("NSStatusAvailable"));
}
