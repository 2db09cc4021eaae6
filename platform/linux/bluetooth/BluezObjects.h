#pragma once
// Follows BlueZ's objects (service "org.bluez") on one D-Bus connection: the object manager's
// list, then its InterfacesAdded and InterfacesRemoved and every object's PropertiesChanged.
// Holds, per object path, each interface with its properties as BlueZ last reported them.
//
// The list is asked for once at creation and again each time BlueZ starts; BlueZ is never started
// by asking. Replies and signals that do not have the documented D-Bus types are ignored with a
// logged warning. Without a connection (no system bus, as in CI) it holds nothing and logs one
// line per process.
//
// Main thread only.

#include <QDBusConnection>
#include <QMap>
#include <QObject>
#include <QVariantMap>

class QDBusMessage;
class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

namespace platform {

class BluezObjects : public QObject
{
    Q_OBJECT
public:
    using Interfaces = QMap<QString, QVariantMap>;   // interface -> property -> value

    static inline const QString kService = QStringLiteral("org.bluez");
    static inline const QString kDevice = QStringLiteral("org.bluez.Device1");
    static inline const QString kBattery = QStringLiteral("org.bluez.Battery1");

    explicit BluezObjects(QDBusConnection connection, QObject *parent = nullptr);
    ~BluezObjects() override;
    BluezObjects(const BluezObjects &) = delete;
    BluezObjects &operator=(const BluezObjects &) = delete;

    // Tests: the one-line reports (no bus, BlueZ not running) are made again.
    static void resetReportsForTesting();

    // True once BlueZ's list has been received (or could not be had).
    bool isReady() const { return m_ready; }
    const QMap<QString, Interfaces> &objects() const { return m_objects; }

    // Typed reads of one property; nullopt when the object, interface or property is missing or
    // of another type. Integers accept every D-Bus integer type.
    std::optional<QString> string(const QString &path, const QString &interface, const QString &name) const;
    std::optional<bool> boolean(const QString &path, const QString &interface, const QString &name) const;
    std::optional<qint64> integer(const QString &path, const QString &interface, const QString &name) const;
    std::optional<QStringList> strings(const QString &path, const QString &interface, const QString &name) const;

signals:
    // The interfaces or properties of one object changed (it may have come or gone).
    void objectChanged(const QString &path);
    // Every object may have changed (BlueZ's list arrived, BlueZ started or stopped).
    void objectsReset();

private slots:
    void onInterfacesAdded(const QDBusMessage &message);
    void onInterfacesRemoved(const QDBusMessage &message);
    void onPropertiesChanged(const QDBusMessage &message);

private:
    void requestObjects();
    void receiveObjects(QDBusPendingCallWatcher *watcher);
    void clear();
    QVariant value(const QString &path, const QString &interface, const QString &name) const;

    QDBusConnection m_connection;
    QDBusServiceWatcher *m_watcher = nullptr;
    QMap<QString, Interfaces> m_objects;
    bool m_ready = false;
    int m_request = 0;   // the list request whose reply counts
};

} // namespace platform
