/*
 * Reads the application's bundled resources: the Info.plist dictionary, per-language string
 * tables, data property lists, images and raw files. They live under the root ':' (Qt resources)
 * or under an override root. Preferred languages come from the system or an override and are
 * reduced to codes ending in English. The first of those codes that has a strings folder becomes
 * the current language, and English is the fallback for every lookup. String tables and images are
 * cached by language and table, or by path and pixel ratio, and changing the root empties both
 * caches. Only the image cache is guarded by a mutex.
 */
#include "platform/core/Bundle.h"

#include "platform/core/Log.h"
#include "platform/core/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace platform {

namespace {


// The base language is always the last entry of languages() and the second table searched after
// the current language.
const QString kBaseLanguage = QStringLiteral("en");
// The info dictionary is always read from this root, even when a resource root override is set.
const QString kBundleRoot = QStringLiteral(":");

// "de-DE" -> "de", "zh_Hans_CN" -> "zh".
QString languageCode(const QString &uiLanguage)
{
    qsizetype cut = uiLanguage.indexOf(u'-');
    const qsizetype underscore = uiLanguage.indexOf(u'_');
    // The earlier of '-' and '_' ends the code: in "zh_Hans-CN" the '_' at index 2 comes before
    // the '-' at index 7, so the cut is at 2.
    if (underscore >= 0 && (cut < 0 || underscore < cut))
        cut = underscore;
    // With no separator the whole tag is kept, lower-cased, so "EN" gives "en".
    return (cut < 0 ? uiLanguage : uiLanguage.left(cut)).toLower();
}

// Preferred languages up to English, which ends the list (added when absent).
QStringList reduceLanguages(const QStringList &preferred)
{
    QStringList result;
    for (const QString &language : preferred) {
        const QString code = languageCode(language.trimmed());
        // Duplicates collapse and the list stops at English: ["de-DE", "de-AT", "fr", "en-US",
        // "ja"] gives ["de", "fr", "en"].
        if (code.isEmpty() || result.contains(code))
            continue;
        result.append(code);
        if (code == kBaseLanguage)
            break;
    }
    // This covers an empty preference list, which gives ["en"], and a list that never names
    // English, where ["fr"] gives ["fr", "en"].
    if (result.isEmpty() || result.last() != kBaseLanguage)
        result.append(kBaseLanguage);
    return result;
}

} // namespace

Bundle &Bundle::main()
{
    static Bundle *const bundle = new Bundle;   // lives for the whole process
    return *bundle;
}

QString Bundle::root() const
{
    // An empty override means none is set; every lookup except the info dictionary goes through
    // root().
    return m_rootOverride.isEmpty() ? kBundleRoot : m_rootOverride;
}

const PlistValue::Dict &Bundle::infoDictionary()
{
    // An override set by setInfoDictionaryOverride wins and is never copied into m_info.
    if (m_infoOverride)
        return *m_infoOverride;
    if (!m_info) {
        // m_info is set to empty before reading, so a failed read is logged once and later calls
        // get the empty dictionary.
        m_info = PlistValue::Dict();
        const QString path = kBundleRoot + QStringLiteral("/Info.plist");
        QString error;
        const std::optional<PlistValue> info = PropertyList::read(resourceData(path), &error);
        if (info && info->dict())
            m_info = *info->dict();
        else
            qCCritical(lcResources).noquote()
                << QStringLiteral("Bundle: cannot read the information dictionary %1: %2.")
                       .arg(path, info ? QStringLiteral("not a dictionary") : error);
    }
    return *m_info;
}

QString Bundle::infoString(const QString &key)
{
    // A key whose value is not a string answers a null QString.
    const PlistValue value = infoDictionary().value(key);
    return value.string() ? *value.string() : QString();
}

QStringList Bundle::languages()
{
    // A non-empty override replaces the system list entirely and is reduced the same way.
    if (!m_languagesOverride.isEmpty())
        return reduceLanguages(m_languagesOverride);
    return reduceLanguages(QLocale::system().uiLanguages());
}

void Bundle::setLanguagesOverride(const QStringList &languages)
{
    m_languagesOverride = languages;
}

void Bundle::setInfoDictionaryOverride(const std::optional<PlistValue::Dict> &info)
{
    m_infoOverride = info;
}

void Bundle::setResourceRootOverride(const QString &root)
{
    m_rootOverride = root;
    // Both caches hold data from the old root. image() works on its cache under m_imagesMutex, so
    // clearing that cache takes the lock too.
    m_tables.clear();
    const QMutexLocker locker(&m_imagesMutex);
    m_images.clear();
}

const PlistValue::Dict *Bundle::table(const QString &language, const QString &tableName)
{
    // Language "de" and table "Main" give the key "de/Main". A table that is missing or unreadable
    // is cached as nullopt, so it is neither searched for nor reported again.
    const QString cacheKey = language + u'/' + tableName;
    auto it = m_tables.find(cacheKey);
    if (it == m_tables.end()) {
        std::optional<PlistValue::Dict> loaded;
        const QString path = QStringLiteral("%1/strings/%2/%3.plist").arg(root(), language, tableName);
        // A missing file is not reported: a language need not have every table.
        if (QFileInfo::exists(path)) {
            QString error;
            const std::optional<PlistValue> value = PropertyList::read(resourceData(path), &error);
            if (value && value->dict())
                loaded = *value->dict();
            else
                qCCritical(lcResources).noquote()
                    << QStringLiteral("Bundle: string table %1 is unreadable: %2.")
                           .arg(path, value ? QStringLiteral("not a dictionary") : error);
        }
        it = m_tables.insert(cacheKey, loaded);
    }
    // Answers nullptr for an absent or unreadable table; otherwise the pointer points into
    // m_tables.
    return it->has_value() ? &it->value() : nullptr;
}

// The language whose tables answer first: the most preferred one the bundle has strings for.
static QString currentLanguage(const QString &root, const QStringList &languages)
{
    // languages always ends with "en", so when none of them has a strings folder the answer is
    // still "en".
    for (const QString &language : languages) {
        if (QFileInfo(QStringLiteral("%1/strings/%2").arg(root, language)).isDir())
            return language;
    }
    return kBaseLanguage;
}

QString Bundle::localizedString(const QString &key, const QString &defaultValue,
                                const QString &tableName)
{
    const QString current = currentLanguage(root(), languages());
    QStringList order{current};
    // At most two tables are searched. For example, with languages ["fr", "en"] and no strings/fr
    // folder, the current language is "en" and only that table is searched.
    if (current != kBaseLanguage)
        order.append(kBaseLanguage);
    for (const QString &language : std::as_const(order)) {
        if (const PlistValue::Dict *strings = table(language, tableName)) {
            const auto entry = strings->constFind(key);
            if (entry != strings->constEnd() && entry->string())
                return *entry->string();
        }
    }
    // A null defaultValue means none was given, so the key itself is returned; an empty but
    // non-null default is returned as it is.
    return defaultValue.isNull() ? key : defaultValue;
}

bool Bundle::hasLocalizedString(const QString &key, const QString &tableName)
{
    const QString current = currentLanguage(root(), languages());
    // When the current language is English, the same table is looked up twice, and the second
    // lookup is answered from the cache.
    for (const QString &language : {current, kBaseLanguage}) {
        if (const PlistValue::Dict *strings = table(language, tableName)) {
            const auto entry = strings->constFind(key);
            if (entry != strings->constEnd() && entry->string())
                return true;
        }
    }
    return false;
}

QString Bundle::pathForResource(const QString &name, const QString &type)
{
    if (name.isEmpty())
        return QString();
    const QString fileName = type.isEmpty() ? name : name + u'.' + type;
    // The search order is the root, data, images, then the current language's strings folder and
    // English's. The first existing file wins, so a file at the root hides a localized one of the
    // same name.
    QStringList folders{root(), root() + QStringLiteral("/data"), root() + QStringLiteral("/images")};
    const QString current = currentLanguage(root(), languages());
    folders.append(QStringLiteral("%1/strings/%2").arg(root(), current));
    if (current != kBaseLanguage)
        folders.append(QStringLiteral("%1/strings/%2").arg(root(), kBaseLanguage));
    for (const QString &folder : std::as_const(folders)) {
        const QString path = folder + u'/' + fileName;
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

std::optional<PlistValue> Bundle::propertyListResource(const QString &name)
{
    // Only the data folder is searched, with .plist added: the name "defaults" reads
    // <root>/data/defaults.plist.
    const QString path = QStringLiteral("%1/data/%2.plist").arg(root(), name);
    if (!QFileInfo(path).isFile()) {
        qCWarning(lcResources).noquote()
            << QStringLiteral("Bundle: property list resource %1 is missing.").arg(name);
        return std::nullopt;
    }
    QString error;
    std::optional<PlistValue> value = PropertyList::read(resourceData(path), &error);
    if (!value)
        qCCritical(lcResources).noquote()
            << QStringLiteral("Bundle: property list resource %1 is unreadable: %2.").arg(name, error);
    return value;
}

QImage Bundle::image(const QString &name, qreal devicePixelRatio)
{
    if (name.isEmpty())
        return QImage();
    const QString folder = root() + QStringLiteral("/images/");
    // The ratio is part of the key, so ratios 1 and 2 are cached apart. For example, "icon" at
    // ratio 2 gives the key ":/images/icon@2".
    const QString cacheKey = folder + name + QLatin1Char('@') + QString::number(devicePixelRatio);
    const QMutexLocker locker(&m_imagesMutex);
    if (const auto kept = m_images.constFind(cacheKey); kept != m_images.cend())
        return *kept;
    // The name is used as given when it names a file; otherwise .png is added, so "logo" finds
    // logo.png.
    QString path = QFileInfo(folder + name).isFile() ? folder + name : folder + name + QStringLiteral(".png");
    if (!QFileInfo(path).isFile())
        return QImage();
    // On a screen of two device pixels per pixel or near it, the image's 2x form when it has one.
    qreal ratio = devicePixelRatio;
    // The 2x file is looked for as name + "@2x.png", so it is only found for names given without
    // their extension. A ratio of 1.75 takes the 2x file at ratio 2.
    if (const QString doubled = folder + name + QStringLiteral("@2x.png");
        devicePixelRatio >= 1.5 && QFileInfo(doubled).isFile()) {
        path = doubled;
        ratio = 2.0;
    }
    QImage image(path);
    // Counted under the lock and reported by imageDecodeCount(); cache hits and missing files do
    // not count.
    ++m_imageDecodeCount;
    if (image.isNull())
        qCWarning(lcResources).noquote() << QStringLiteral("Bundle: image %1 is unreadable.").arg(name);
    else
        image.setDevicePixelRatio(ratio);
    // An unreadable image is kept too (null), so it is neither decoded nor reported again.
    m_images.insert(cacheKey, image);
    return image;
}

int Bundle::imageDecodeCount() const
{
    const QMutexLocker locker(&m_imagesMutex);
    return m_imageDecodeCount;
}

QByteArray Bundle::resourceData(const QString &path)
{
    QFile file(path);
    // A path that cannot be opened answers an empty array.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

} // namespace platform
