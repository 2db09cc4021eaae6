#include "platform/SavePanel.h"

#include "platform/Environment.h"

namespace platform {

SavePanel &SavePanel::shared()
{
    return Environment::current().savePanel();
}

void SavePanel::setShared(std::unique_ptr<SavePanel> panel)
{
    Environment::current().replace(std::move(panel));
}

QStringList SavePanel::extensions(const QStringList &allowedFileTypes)
{
    QStringList result;
    for (const QString &type : allowedFileTypes) {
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
    return path + QLatin1Char('.') + allowed.first();
}

} // namespace platform
