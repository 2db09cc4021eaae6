#pragma once
// Base of the display value transformers: turns a model value (a QVariant as read with
// QObject::property) into a display value, a text (QString) or a status image (QImage). An invalid
// QVariant stands for "no value" on both sides. Transformers only display; none transforms back.
//
// Numbers: a QVariant holding bool or any integer or floating-point kind is a number. Its double,
// unsigned and boolean values follow the C conversions, except where a transformer says otherwise.

#include <QVariant>

#include <optional>

class QVSValueTransformer
{
public:
    enum class ValueClass { Text, Image };

    QVSValueTransformer() = default;
    virtual ~QVSValueTransformer() = default;
    QVSValueTransformer(const QVSValueTransformer &) = delete;
    QVSValueTransformer &operator=(const QVSValueTransformer &) = delete;

    // The kind of value transformedValue answers.
    virtual ValueClass transformedValueClass() const { return ValueClass::Text; }
    // The display value for value, or an invalid QVariant for none.
    virtual QVariant transformedValue(const QVariant &value) const = 0;

    // True when value is a number (see above).
    static bool isNumber(const QVariant &value);
    // The double value of a number; nullopt for anything else (an invalid QVariant included).
    static std::optional<double> doubleValue(const QVariant &value);
    // The boolean value of a number (non-zero is true); nullopt for anything else.
    static std::optional<bool> boolValue(const QVariant &value);
};
