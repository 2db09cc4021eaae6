#include "support/QVSBatteryValueTransformer.h"

#include "platform/core/Formatter.h"

#include <QLocale>

QVariant QVSBatteryValueTransformer::transformedValue(const QVariant &value) const
{
    const QString format = platform::Format::plain(QStringLiteral("%%%llu.%lluf"),
                                                   {m_totalDigits, m_fractionDigits});
    QString text = platform::Format::localized(format, {doubleValue(value).value_or(0.0)});
    // The percent unit is the locale's percent sign, as every other percentage shows it.
    if (!m_unitString.isNull())
        text += QLatin1Char(' ') + (m_unitString == u"%" ? platform::Format::leftToRight(QLocale().percent()) : m_unitString);
    return text.trimmed();
}
