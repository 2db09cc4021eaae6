/*
 * Fills English diagnostic templates in one left-to-right scan, inserting values in order, and
 * shows a missing optional text as "(null)".
 */
#include "device_data/QVSMachineInfoText.h"

QString QVSMachineInfoText::fill(const QString &format, const QStringList &values)
{
    static const QString placeholders[] = {QStringLiteral("%@"), QStringLiteral("%llu"), QStringLiteral("%lld"),
                                           QStringLiteral("%u")};
    QString out;
    qsizetype next = 0;
    qsizetype i = 0;
    while (i < format.size()) {
        bool replaced = false;
        // Once the values run out, each further '%' is copied as it is; fill("%@ of %u", {"3"})
        // gives "3 of %u". A '%' that starts no listed placeholder is copied too.
        if (format.at(i) == u'%' && next < values.size()) {
            for (const QString &p : placeholders) {
                if (QStringView(format).sliced(i).startsWith(p)) {
                    out += values.at(next++);
                    i += p.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out += format.at(i++);
    }
    return out;
}

QString QVSMachineInfoText::object(const std::optional<QString> &text)
{
    return text ? *text : QStringLiteral("(null)");
}
