/*
 * Classifies QVariants as numbers and converts them to double or bool for the transformers built
 * on this base. isNumber decides by the stored type alone, so a numeric string is not a number.
 * doubleValue reads each kind through the widest integer or floating type that holds it.
 */
#include "support/QVSValueTransformer.h"

#include <QMetaType>

bool QVSValueTransformer::isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

std::optional<double> QVSValueTransformer::doubleValue(const QVariant &value)
{
    if (!isNumber(value))
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // Unsigned long kinds go through toULongLong so values above the signed maximum keep their
        // size. Every other integer kind, and bool, goes through toLongLong, so true becomes 1.0.
        return double(value.toULongLong());
    case QMetaType::Float:
    case QMetaType::Double:
        return value.toDouble();
    default:
        return double(value.toLongLong());
    }
}

std::optional<bool> QVSValueTransformer::boolValue(const QVariant &value)
{
    const std::optional<double> d = doubleValue(value);
    if (!d)
        return std::nullopt;
    // NaN compares unequal to 0.0, so a NaN value gives true.
    return *d != 0.0;
}
