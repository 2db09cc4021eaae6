#pragma once
// User defaults: registered defaults beneath a persistent store.
//
// value(key) answers the stored value, else the registered default, else an invalid QVariant.
// Kinds: bool, qint64, double, QString, QStringList, QVariantMap (a dictionary; in the settings
// file a group that a user can edit by hand), QByteArray. Typed getters convert the way a
// property-list number/bool would, and answer the fallback for any other kind.
//
// Backends: QSettings INI at ~/.config/Ampervale/Ampervale.conf, or in memory (tests).

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>

namespace platform {

class Defaults : public QObject
{
    Q_OBJECT
public:
    ~Defaults() override = default;

    static Defaults &shared();
    static void setShared(std::unique_ptr<Defaults> defaults);   // tests: Defaults::inMemory()
    static std::unique_ptr<Defaults> inMemory();
    static std::unique_ptr<Defaults> settingsFile(const QString &path);

    void registerDefaults(const QVariantMap &defaults);
    QVariant registeredDefault(const QString &key) const { return m_registered.value(key); }

    QVariant value(const QString &key) const;
    bool contains(const QString &key) const;    // stored (not merely registered)
    void setValue(const QString &key, const QVariant &value);   // emits valueChanged
    void remove(const QString &key);

    bool boolValue(const QString &key, bool fallback = false) const;
    qint64 integerValue(const QString &key, qint64 fallback = 0) const;
    double doubleValue(const QString &key, double fallback = 0.0) const;
    QString stringValue(const QString &key, const QString &fallback = {}) const;
    QStringList stringListValue(const QString &key) const;
    QVariantMap dictionaryValue(const QString &key) const;

    // Writes pending changes to the store.
    virtual void synchronize() {}

signals:
    void valueChanged(const QString &key);

protected:
    virtual QVariant storedValue(const QString &key) const = 0;   // invalid when absent
    virtual bool hasStoredValue(const QString &key) const = 0;
    virtual void store(const QString &key, const QVariant &value) = 0;
    virtual void erase(const QString &key) = 0;

private:
    QVariantMap m_registered;
};

} // namespace platform
