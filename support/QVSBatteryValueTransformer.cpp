#include "support/QVSBatteryValueTransformer.h"

#include "platform/core/Formatter.h"

QVariant QVSBatteryValueTransformer::transformedValue(const QVariant &value) const
{
    const QString format = platform::Format::plain(QStringLiteral("%%%llu.%lluf"),
                                                   {m_totalDigits, m_fractionDigits});
    QString text = platform::Format::localized(format, {doubleValue(value).value_or(0.0)});
    if (!m_unitString.isNull())
        text += QLatin1Char(' ') + m_unitString;
    return text.trimmed();
}
