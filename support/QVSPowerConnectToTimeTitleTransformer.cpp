/*
 * Maps the connected flag to one of two localized captions, with the key text as the fallback; a
 * value boolValue cannot read gives an empty QVariant.
 */
#include "support/QVSPowerConnectToTimeTitleTransformer.h"

#include "platform/core/Bundle.h"

QVariant QVSPowerConnectToTimeTitleTransformer::transformedValue(const QVariant &value) const
{
    const std::optional<bool> connected = boolValue(value);
    if (!connected)
        return {};
    const QString key = *connected ? QStringLiteral("Estimated time until full:")
                                   : QStringLiteral("Estimated remaining time:");
    return platform::Bundle::main().localizedString(key, key);
}
