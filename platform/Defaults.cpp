#include "platform/Defaults.h"

#include "platform/Clock.h"
#include "platform/core/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaType>
#include <QSettings>
#include <QStandardPaths>

#include <cmath>

namespace platform {

namespace {

bool isNumberType(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Double: case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

bool isText(const QVariant &v)
{
    return v.typeId() == QMetaType::QString;
}

// A real as a 64-bit integer, cut toward zero; nullopt for NaN, infinities and values out of range.
std::optional<qint64> realToInteger(double d)
{
    if (!std::isfinite(d))
        return std::nullopt;
    const double t = std::trunc(d);
    if (t < -9223372036854775808.0 || t >= 9223372036854775808.0)
        return std::nullopt;
    return qint64(t);
}

std::optional<qint64> numberToInteger(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Double: case QMetaType::Float:
        return realToInteger(v.toDouble());
    case QMetaType::ULongLong: case QMetaType::ULong:
        return qint64(v.toULongLong());   // the same 64 bits, as a property-list integer reads
    default:
        return v.toLongLong();
    }
}

// A number written as text ("5", "-3", "0.5", "1e3"); nullopt for anything else.
std::optional<double> textToNumber(const QString &text, std::optional<qint64> *asInteger = nullptr)
{
    const QString t = text.trimmed();
    bool ok = false;
    const qint64 i = t.toLongLong(&ok);
    if (ok) {
        if (asInteger)
            *asInteger = i;
        return double(i);
    }
    const double d = t.toDouble(&ok);   // QString::toDouble is locale-independent ("C")
    if (!ok)
        return std::nullopt;
    if (asInteger)
        *asInteger = realToInteger(d);
    return d;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Conversions

bool Defaults::boolFrom(const QVariant &v, bool fallback)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (isNumberType(v)) {
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
            const double d = v.toDouble();
            return std::isnan(d) ? fallback : d != 0.0;
        }
        return v.toLongLong() != 0;
    }
    if (isText(v)) {
        const QString t = v.toString().trimmed().toLower();
        if (t == QLatin1String("true") || t == QLatin1String("yes"))
            return true;
        if (t == QLatin1String("false") || t == QLatin1String("no"))
            return false;
        if (const auto d = textToNumber(t))
            return std::isnan(*d) ? fallback : *d != 0.0;
    }
    return fallback;
}

qint64 Defaults::integerFrom(const QVariant &v, qint64 fallback)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    if (isNumberType(v))
        return numberToInteger(v).value_or(fallback);
    if (isText(v)) {
        const QString t = v.toString().trimmed().toLower();
        if (t == QLatin1String("true") || t == QLatin1String("yes"))
            return 1;
        if (t == QLatin1String("false") || t == QLatin1String("no"))
            return 0;
        std::optional<qint64> i;
        if (textToNumber(t, &i))
            return i.value_or(fallback);
    }
    return fallback;
}

double Defaults::doubleFrom(const QVariant &v, double fallback)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1.0 : 0.0;
    if (isNumberType(v))
        return v.toDouble();
    if (isText(v)) {
        const QString t = v.toString().trimmed().toLower();
        if (t == QLatin1String("true") || t == QLatin1String("yes"))
            return 1.0;
        if (t == QLatin1String("false") || t == QLatin1String("no"))
            return 0.0;
        if (const auto d = textToNumber(t))
            return *d;
    }
    return fallback;
}

QString Defaults::stringFrom(const QVariant &v, const QString &fallback)
{
    if (isText(v))
        return v.toString();
    if (isNumberType(v)) {
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
            return QString::number(v.toDouble(), 'g', 17);
        if (v.typeId() == QMetaType::ULongLong || v.typeId() == QMetaType::ULong)
            return QString::number(v.toULongLong());
        return QString::number(v.toLongLong());
    }
    return fallback;
}

QStringList Defaults::stringListFrom(const QVariant &v)
{
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList();
    if (isText(v)) {
        const QString t = v.toString();
        return t.isEmpty() ? QStringList() : QStringList{t};
    }
    if (v.typeId() == QMetaType::QVariantList) {
        QStringList out;
        for (const QVariant &e : v.toList()) {
            if (!isText(e))
                return {};
            out.append(e.toString());
        }
        return out;
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// Defaults

void Defaults::registerDefaults(const QVariantMap &defaults)
{
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        m_registered.insert(it.key(), it.value());
}

QVariant Defaults::value(const QString &key) const
{
    const QVariant stored = storedValue(key);
    if (stored.isValid())
        return stored;
    return m_registered.value(key);
}

bool Defaults::contains(const QString &key) const
{
    return hasStoredValue(key);
}

void Defaults::setValue(const QString &key, const QVariant &value)
{
    if (!value.isValid()) {
        remove(key);
        return;
    }
    const QVariant before = storedValue(key);
    store(key, value);
    if (!before.isValid() || before != value)
        emit valueChanged(key);
}

void Defaults::remove(const QString &key)
{
    if (!hasStoredValue(key))
        return;
    erase(key);
    emit valueChanged(key);
}

bool Defaults::boolValue(const QString &key, bool fallback) const
{
    return boolFrom(value(key), fallback);
}

qint64 Defaults::integerValue(const QString &key, qint64 fallback) const
{
    return integerFrom(value(key), fallback);
}

double Defaults::doubleValue(const QString &key, double fallback) const
{
    return doubleFrom(value(key), fallback);
}

QString Defaults::stringValue(const QString &key, const QString &fallback) const
{
    return stringFrom(value(key), fallback);
}

QStringList Defaults::stringListValue(const QString &key) const
{
    return stringListFrom(value(key));
}

QVariantMap Defaults::dictionaryValue(const QString &key) const
{
    const QVariant v = value(key);
    if (v.typeId() == QMetaType::QVariantMap)
        return v.toMap();
    return {};
}

// ---------------------------------------------------------------------------------------------
// Backends

namespace {

class InMemoryDefaults : public Defaults
{
protected:
    QVariant storedValue(const QString &key) const override { return m_values.value(key); }
    bool hasStoredValue(const QString &key) const override { return m_values.contains(key); }
    void store(const QString &key, const QVariant &value) override { m_values.insert(key, value); }
    void erase(const QString &key) override { m_values.remove(key); }

private:
    QVariantMap m_values;
};

// A key or dictionary member name that QSettings can keep as it stands (it splits at slashes).
bool isPlainKey(const QString &key)
{
    return !key.isEmpty() && !key.contains(QLatin1Char('/')) && !key.contains(QLatin1Char('\\'));
}

bool canWriteAsGroup(const QVariantMap &map)
{
    if (map.isEmpty())
        return false;   // an empty group would not exist in the file
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (!isPlainKey(it.key()))
            return false;
        if (it.value().typeId() == QMetaType::QVariantMap && !it.value().toMap().isEmpty()
            && !canWriteAsGroup(it.value().toMap()))
            return false;
    }
    return true;
}

// The form a value takes in the file: lists of texts as QStringList ("a, b"), an empty list as "".
QVariant fileForm(const QVariant &value)
{
    if (value.typeId() == QMetaType::QVariantList) {
        const QVariantList list = value.toList();
        bool allText = true;
        for (const QVariant &e : list)
            allText = allText && isText(e);
        if (allText)
            return fileForm(QVariant(Defaults::stringListFrom(value)));
    }
    if (value.typeId() == QMetaType::QStringList && value.toStringList().isEmpty())
        return QString();   // QSettings would write an empty list as "no value"
    return value;
}

class SettingsDefaults : public Defaults
{
public:
    explicit SettingsDefaults(const QString &path) : m_path(path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        open();
        if (m_settings->status() != QSettings::NoError) {
            const QString aside = path + QStringLiteral(".unreadable-")
                + Clock::shared().now().toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
            m_settings.reset();
            if (QFile::rename(path, aside)) {
                qCCritical(lcDefault).noquote()
                    << "Defaults: the settings file" << path << "could not be read; it was renamed to"
                    << aside << "and the settings start empty";
            } else {
                qCCritical(lcDefault).noquote()
                    << "Defaults: the settings file" << path
                    << "could not be read and could not be renamed aside; changes are kept in memory only";
                m_readOnly = true;
            }
            open();
        }
    }

    void synchronize() override
    {
        if (m_readOnly)
            return;
        m_settings->sync();
        if (m_settings->status() != QSettings::NoError)
            qCCritical(lcDefault).noquote() << "Defaults: could not write the settings file" << m_path;
    }

protected:
    QVariant storedValue(const QString &key) const override
    {
        if (m_readOnly)
            return m_memory.value(key);
        if (!isPlainKey(key))
            return {};
        if (m_settings->contains(key)) {
            const QVariant v = m_settings->value(key);
            if (v.isValid())
                return v;
        }
        if (m_settings->childGroups().contains(key)) {
            m_settings->beginGroup(key);
            const QVariantMap map = readGroup();
            m_settings->endGroup();
            return map;
        }
        return {};
    }

    bool hasStoredValue(const QString &key) const override
    {
        return storedValue(key).isValid();
    }

    void store(const QString &key, const QVariant &value) override
    {
        if (m_readOnly) {
            m_memory.insert(key, value);
            return;
        }
        if (!isPlainKey(key)) {
            qCWarning(lcDefault).noquote() << "Defaults: the key" << key << "cannot be stored in the settings file";
            return;
        }
        m_settings->remove(key);   // the key and any group of that name
        if (value.typeId() == QMetaType::QVariantMap && canWriteAsGroup(value.toMap())) {
            m_settings->beginGroup(key);
            writeGroup(value.toMap());
            m_settings->endGroup();
        } else {
            m_settings->setValue(key, fileForm(value));
        }
        synchronize();
    }

    void erase(const QString &key) override
    {
        if (m_readOnly) {
            m_memory.remove(key);
            return;
        }
        if (!isPlainKey(key))
            return;
        m_settings->remove(key);
        synchronize();
    }

private:
    void open()
    {
        m_settings = std::make_unique<QSettings>(m_path, QSettings::IniFormat);
    }

    QVariantMap readGroup() const
    {
        QVariantMap map;
        for (const QString &k : m_settings->childKeys()) {
            const QVariant v = m_settings->value(k);
            if (v.isValid())
                map.insert(k, v);
        }
        for (const QString &g : m_settings->childGroups()) {
            if (map.contains(g))
                continue;   // a plain value wins over a group of the same name
            m_settings->beginGroup(g);
            map.insert(g, readGroup());
            m_settings->endGroup();
        }
        return map;
    }

    void writeGroup(const QVariantMap &map)
    {
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            const QVariant &v = it.value();
            if (v.typeId() == QMetaType::QVariantMap && !v.toMap().isEmpty()) {
                m_settings->beginGroup(it.key());
                writeGroup(v.toMap());
                m_settings->endGroup();
            } else {
                m_settings->setValue(it.key(), fileForm(v));
            }
        }
    }

    QString m_path;
    std::unique_ptr<QSettings> m_settings;   // beginGroup/endGroup pairs only, also in const reads
    bool m_readOnly = false;                 // the file could be neither read nor moved aside
    QVariantMap m_memory;
};

std::unique_ptr<Defaults> &sharedDefaults()
{
    static auto *defaults = new std::unique_ptr<Defaults>;   // never destroyed
    return *defaults;
}

} // namespace

std::unique_ptr<Defaults> Defaults::inMemory()
{
    return std::make_unique<InMemoryDefaults>();
}

std::unique_ptr<Defaults> Defaults::settingsFile(const QString &path)
{
    return std::make_unique<SettingsDefaults>(path);
}

Defaults &Defaults::shared()
{
    std::unique_ptr<Defaults> &d = sharedDefaults();
    if (!d)
        d = settingsFile(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                         + QStringLiteral("/Ampervale/Ampervale.conf"));
    return *d;
}

void Defaults::setShared(std::unique_ptr<Defaults> defaults)
{
    sharedDefaults() = std::move(defaults);
}

} // namespace platform
