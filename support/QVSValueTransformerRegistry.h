#pragma once
// Finds the display value transformers by class name, as interface bindings name them
// ("QVSBattVoltageTransformer", "QVSTemperatureTransformer", ...).
//
// valueTransformerForName answers one shared instance per name, created on first use and never
// destroyed (callers must not change its settings); create makes a new instance the caller owns and
// may configure. Unknown names answer nullptr. Main thread only.

#include "support/QVSValueTransformer.h"

#include <QString>
#include <QStringList>

#include <memory>

class QVSValueTransformerRegistry
{
public:
    static QVSValueTransformer *valueTransformerForName(const QString &name);
    static std::unique_ptr<QVSValueTransformer> create(const QString &name);
    // Every name known, sorted.
    static QStringList valueTransformerNames();
};
