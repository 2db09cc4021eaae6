#pragma once
// User defaults: registered defaults beneath a persistent store.
//
// value(key) answers the stored value, else the registered default, else an invalid QVariant.
// Kinds: bool, qint64, double, QString, QStringList, QVariantMap (a dictionary; in the settings
// file a group that a user can edit by hand), QByteArray. Typed getters convert the way a
// property-list number/bool would, and answer the fallback for any other kind.
//
// Backends: LiveDefaults, QSettings INI at ~/.config/Ampervale/Ampervale.conf, and FakeDefaults, in
// memory (tests).
//
// The INI file keeps texts, not kinds: after a restart a number or boolean reads back as its text
// ("5", "true"), a one-element list as its only text, an empty list as "" and a dictionary's
// members as texts (a hand-written "a, b" as a QStringList). The typed getters accept all of these,
// and the static ...From() helpers apply the same conversions to the members of a dictionary:
//   [SCSLEnable]
//   Subsystems=com.quorvel.app.ampervale, other     -> QStringList
//   DisableReportFile=1                              -> "1" (integerFrom/boolFrom read 1 / true)
// Every change is written to the file at once (QSettings writes it atomically), unless writes are
// deferred (DeferredWrites). A settings file with lines that cannot be parsed (a "# note", a line
// without "="), or a special file (a named pipe, a device, a link to one) at its path, is renamed
// aside ("<name>.unreadable-<yyyyMMdd-HHmmss>") and logged before anything is written; the store
// keeps every value that could be read (written to a new file at once) and starts empty only when
// none could. A link to a regular file is kept: what it leads to is copied aside and written
// through the link. A settings file that cannot be opened for lack of permission is left exactly as
// it is for the whole run (never renamed or written): the values live in memory, the reason is
// logged and the file is noted for the user (FileNotes::noteWithoutPermission). Temporary files and the lock ("<name>.lock") left by an interrupted write of the
// settings file are removed at start: the live store is opened only by the process that holds the
// single-instance lock, so no other writer can own them.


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

    static Defaults &shared();   // Environment::current().defaults()
    static void setShared(std::unique_ptr<Defaults> defaults);   // replaces it there; nullptr restores the backend

    void registerDefaults(const QVariantMap &defaults);
    QVariant registeredDefault(const QString &key) const { return m_registered.value(key); }

    QVariant value(const QString &key) const;
    bool contains(const QString &key) const;    // stored (not merely registered)
    // Emits valueChanged when the stored value changes; an invalid value removes the key.
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);   // emits valueChanged when a value was stored

    bool boolValue(const QString &key, bool fallback = false) const;
    qint64 integerValue(const QString &key, qint64 fallback = 0) const;
    double doubleValue(const QString &key, double fallback = 0.0) const;
    QString stringValue(const QString &key, const QString &fallback = {}) const;
    QStringList stringListValue(const QString &key) const;   // [] when absent or of another kind
    QVariantMap dictionaryValue(const QString &key) const;  // {} when absent or of another kind

    // The getters' conversions, for the members of a dictionary.
    // bool: a bool; a number (non-zero is true); "true"/"yes"/"false"/"no" (any case) or a number
    // as text. integer: a number (a real cut toward zero; NaN or out of range gives the fallback),
    // a bool (1/0), or a number as text. double: likewise. string: a text, or a number written
    // plainly. string list: a list of texts, or one text as a one-element list ("" as []).
    static bool boolFrom(const QVariant &v, bool fallback = false);
    static qint64 integerFrom(const QVariant &v, qint64 fallback = 0);
    static double doubleFrom(const QVariant &v, double fallback = 0.0);
    static QString stringFrom(const QVariant &v, const QString &fallback = {});
    static QStringList stringListFrom(const QVariant &v);

    // Writes pending changes to the store.
    virtual void synchronize() {}

    // While one lives, changes are kept in the store's memory and written once, when the last one
    // ends (many changes at once, such as at quit, cost one write of the file).
    class DeferredWrites
    {
    public:
        explicit DeferredWrites(Defaults &defaults) : m_defaults(defaults) { ++m_defaults.m_deferredWrites; }
        ~DeferredWrites()
        {
            if (--m_defaults.m_deferredWrites == 0)
                m_defaults.synchronize();
        }
        DeferredWrites(const DeferredWrites &) = delete;
        DeferredWrites &operator=(const DeferredWrites &) = delete;

    private:
        Defaults &m_defaults;
    };
    bool writesDeferred() const { return m_deferredWrites > 0; }

signals:
    void valueChanged(const QString &key);

protected:
    virtual QVariant storedValue(const QString &key) const = 0;   // invalid when absent
    virtual bool hasStoredValue(const QString &key) const = 0;
    virtual void store(const QString &key, const QVariant &value) = 0;
    virtual void erase(const QString &key) = 0;

private:
    QVariantMap m_registered;
    int m_deferredWrites = 0;
};

} // namespace platform
