/*
 * Builds the pieces of CSV text. quotedCSVField() first guards text that looks like a formula,
 * then quotes only when a double quote or one of the given characters appears.
 */
#include "app/common/CSVFormat.h"

namespace {

bool beginsLikeAFormula(const QString &text)
{
    if (text.isEmpty())
        return false;
    switch (text.front().unicode()) {
    case '=': case '+': case '-': case '@': case '\t': case '\r':
        return true;
    default:
        return false;
    }
}

} // namespace

QString quotedCSVField(const QString &text, const QString &characterSet)
{
    if (text.isNull() || characterSet.isNull())
        return {};
    QString field = beginsLikeAFormula(text) ? QLatin1Char('\'') + text : text;
    bool quote = field.contains(QLatin1Char('"'));
    // The scan stops at the first character found: "a,b" is quoted at its comma, while "-1"
    // becomes "'-1" and stays bare.
    for (qsizetype i = 0; !quote && i < characterSet.size(); ++i)
        quote = field.contains(characterSet.at(i));
    if (!quote)
        return field;
    field.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + field + QLatin1Char('"');
}

QString csvNumberField(double value)
{
    // QString::number ignores the locale, so 0.5 always gives "0.500000".
    return QString::number(value, 'f', 6);
}

QString csvFileExtension()
{
    return QStringLiteral("csv");
}

QString csvFileTypeIdentifier()
{
    return QStringLiteral("public.comma-separated-values-text");
}
