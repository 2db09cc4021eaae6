/*
 * Maps transformer class names to factories and hands out one shared instance per name.
 * factories() holds a fixed table built on first use. create makes a fresh instance from it each
 * time it is called. valueTransformerForName keeps the first instance it creates for each name in
 * a heap map that is never freed, so the pointers it returns stay valid for the rest of the
 * process. Callers must not delete them.
 */
#include "support/QVSValueTransformerRegistry.h"

#include "support/QVSBattCapacityTransformer.h"
#include "support/QVSBattCurrentTransformer.h"
#include "support/QVSBattPercentageTransformer.h"
#include "support/QVSBattPowerTransformer.h"
#include "support/QVSBattVoltageTransformer.h"
#include "support/QVSBatteryValueTransformer.h"
#include "support/QVSBoolToAvailabilityStatusTransformer.h"
#include "support/QVSBoolToRedStatusTransformer.h"
#include "support/QVSBoolToStatusTransformer.h"
#include "support/QVSMinuteToTimeTransformer.h"
#include "support/QVSPowerConnectToTimeTitleTransformer.h"
#include "support/QVSTemperatureTransformer.h"

#include <QHash>

#include <functional>

namespace {

using Factory = std::function<std::unique_ptr<QVSValueTransformer>()>;

template <typename T>
std::pair<QString, Factory> entry(const char *name)
{
    // Each entry pairs the name with a lambda that creates a default-constructed T and hands it
    // back as a pointer to the base class.
    return {QString::fromLatin1(name), [] { return std::make_unique<T>(); }};
}

const QHash<QString, Factory> &factories()
{
    // The function-local static is initialized exactly once, on the first call; C++ guarantees a
    // single initialization even when first calls happen concurrently.
    static const QHash<QString, Factory> table{
        entry<QVSBatteryValueTransformer>("QVSBatteryValueTransformer"),
        entry<QVSBattVoltageTransformer>("QVSBattVoltageTransformer"),
        entry<QVSBattCurrentTransformer>("QVSBattCurrentTransformer"),
        entry<QVSBattPercentageTransformer>("QVSBattPercentageTransformer"),
        entry<QVSBattPowerTransformer>("QVSBattPowerTransformer"),
        entry<QVSBattCapacityTransformer>("QVSBattCapacityTransformer"),
        entry<QVSTemperatureTransformer>("QVSTemperatureTransformer"),
        entry<QVSBoolToStatusTransformer>("QVSBoolToStatusTransformer"),
        entry<QVSBoolToRedStatusTransformer>("QVSBoolToRedStatusTransformer"),
        entry<QVSBoolToAvailabilityStatusTransformer>("QVSBoolToAvailabilityStatusTransformer"),
        entry<QVSMinuteToTimeTransformer>("QVSMinuteToTimeTransformer"),
        entry<QVSPowerConnectToTimeTitleTransformer>("QVSPowerConnectToTimeTitleTransformer"),
    };
    return table;
}

} // namespace

QVSValueTransformer *QVSValueTransformerRegistry::valueTransformerForName(const QString &name)
{
    static auto *shared = new QHash<QString, QVSValueTransformer *>();   // never destroyed
    // QHash::value gives nullptr for a name it does not hold, which sends a first request on to
    // create.
    if (QVSValueTransformer *existing = shared->value(name))
        return existing;
    std::unique_ptr<QVSValueTransformer> made = create(name);
    // Unknown names are never stored, so every call with one searches the table again and returns
    // nullptr.
    if (!made)
        return nullptr;
    QVSValueTransformer *transformer = made.release();
    shared->insert(name, transformer);
    return transformer;
}

std::unique_ptr<QVSValueTransformer> QVSValueTransformerRegistry::create(const QString &name)
{
    const auto it = factories().constFind(name);
    if (it == factories().cend())
        return nullptr;
    return it.value()();
}

QStringList QVSValueTransformerRegistry::valueTransformerNames()
{
    QStringList names = factories().keys();
    // keys() comes in hash order; sorting gives a stable alphabetical list.
    names.sort();
    return names;
}
