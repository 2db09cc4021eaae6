/*
 * Keeps only plain extensions among the allowed file types and appends the first one to a path
 * that ends in none of them.
 */
#include "platform/SavePanel.h"

namespace platform {

QStringList SavePanel::extensions(const QStringList &allowedFileTypes)
{
    QStringList result;
    for (const QString &type : allowedFileTypes) {
        // Drops empty entries, type identifiers (they contain a dot) and anything with a slash.
        if (!type.isEmpty() && !type.contains(QLatin1Char('.')) && !type.contains(QLatin1Char('/')))
            result.append(type);
    }
    return result;
}

QString SavePanel::pathWithAllowedExtension(const QString &path, const QStringList &allowedFileTypes)
{
    const QStringList allowed = extensions(allowedFileTypes);
    if (allowed.isEmpty())
        return path;
    for (const QString &extension : allowed) {
        if (path.endsWith(QLatin1Char('.') + extension, Qt::CaseInsensitive))
            return path;
    }
    // For "report" with {"public.text", "csv", "txt"} this gives "report.csv"; "Report.CSV" was
    // already kept unchanged.
    return path + QLatin1Char('.') + allowed.first();
}

} // namespace platform
