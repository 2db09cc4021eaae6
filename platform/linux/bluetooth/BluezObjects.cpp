/*
 * Keeps a local copy of BlueZ's object tree over D-Bus. The constructor subscribes to
 * InterfacesAdded, InterfacesRemoved and PropertiesChanged before it asks for GetManagedObjects.
 * Signals that arrive while the list is pending update m_objects, and the list reply then replaces
 * the whole map. A service watcher asks again each time the name is registered and clears the map
 * when it is unregistered. Each change emits objectChanged for one path or objectsReset for all,
 * and readers use the typed getters, which give nullopt for missing or mistyped values.
 */
#include "platform/linux/bluetooth/BluezObjects.h"

#include "platform/core/Log.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

#include <atomic>
#include <limits>

namespace platform {

namespace {

const QString kObjectManager = QStringLiteral("org.freedesktop.DBus.ObjectManager");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
constexpr int kListTimeoutMs = 10000;

// These flags are process-wide, so the no-bus and not-running notes are logged once however many
// BluezObjects exist. exchange() tests and sets in one step.
std::atomic_bool s_reportedNoBus{false};
std::atomic_bool s_reportedNotRunning{false};

void warnBadMessage(const QString &what, const QString &signature)
{
    // The signature is cut to 64 characters to keep the log line bounded.
    qCWarning(lcBluetooth).noquote()
        << QStringLiteral("BluezObjects: BlueZ sent %1 of the type \"%2\"; ignored.").arg(what, signature.left(64));
}

} // namespace

BluezObjects::BluezObjects(QDBusConnection connection, QObject *parent)
    : QObject(parent), m_connection(std::move(connection))
{
    // Without a bus the object stays empty but reports ready, so callers waiting on isReady do not
    // wait forever. No subscriptions or watcher are set up, and m_watcher stays null.
    if (!m_connection.isConnected()) {
        if (!s_reportedNoBus.exchange(true)) {
            qCInfo(lcBluetooth).noquote()
                << QStringLiteral("BluezObjects: no D-Bus system bus (%1); no Bluetooth devices from BlueZ.")
                       .arg(m_connection.lastError().message());
        }
        m_ready = true;
        return;
    }

    // The object manager's signals are matched on path "/" only, where the list is also requested.
    m_connection.connect(kService, QStringLiteral("/"), kObjectManager, QStringLiteral("InterfacesAdded"), this,
                         SLOT(onInterfacesAdded(QDBusMessage)));
    m_connection.connect(kService, QStringLiteral("/"), kObjectManager, QStringLiteral("InterfacesRemoved"), this,
                         SLOT(onInterfacesRemoved(QDBusMessage)));
    // Every object's property changes: an empty path matches all paths.
    m_connection.connect(kService, QString(), kProperties, QStringLiteral("PropertiesChanged"), this,
                         SLOT(onPropertiesChanged(QDBusMessage)));

    m_watcher = new QDBusServiceWatcher(kService, m_connection,
                                        QDBusServiceWatcher::WatchForRegistration
                                            | QDBusServiceWatcher::WatchForUnregistration,
                                        this);
    // Each registration starts a fresh list request, and the request counter makes any older
    // pending reply be ignored.
    connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] { requestObjects(); });
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
        qCInfo(lcBluetooth).noquote() << QStringLiteral("BluezObjects: BlueZ stopped; its devices are gone.");
        // The map is emptied and objectsReset emitted; m_ready keeps its value.
        clear();
    });
    requestObjects();
}

BluezObjects::~BluezObjects() = default;

void BluezObjects::resetReportsForTesting()
{
    s_reportedNoBus = false;
    s_reportedNotRunning = false;
}

void BluezObjects::requestObjects()
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, QStringLiteral("/"), kObjectManager,
                                                       QStringLiteral("GetManagedObjects"));
    // Watch BlueZ; never start it.
    call.setAutoStartService(false);
    // Each request gets the next number, and the lambda compares its captured number with
    // m_request. For example, with requests 1 and 2 both pending, reply 1 is dropped and only
    // reply 2 is applied.
    const int request = ++m_request;
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call, kListTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, request](QDBusPendingCallWatcher *w) {
        // Every finished watcher is freed, stale ones included.
        w->deleteLater();
        if (request == m_request)
            receiveObjects(w);
    });
}

void BluezObjects::receiveObjects(QDBusPendingCallWatcher *watcher)
{
    const QDBusMessage reply = watcher->reply();
    QMap<QString, Interfaces> objects;
    // On an error or a wrongly typed reply, objects stays empty and is still assigned below. A
    // failed list therefore clears what signals had added, and m_ready is set in every case.
    if (reply.type() == QDBusMessage::ErrorMessage) {
        const QString name = reply.errorName();
        // Both names mean nobody owns org.bluez. This is reported once per process, since the
        // watcher will ask again when BlueZ starts.
        if (name == u"org.freedesktop.DBus.Error.ServiceUnknown" || name == u"org.freedesktop.DBus.Error.NameHasNoOwner") {
            if (!s_reportedNotRunning.exchange(true))
                qCInfo(lcBluetooth).noquote()
                    << QStringLiteral("BluezObjects: BlueZ is not running; no Bluetooth devices from BlueZ until it starts.");
        } else {
            // The error text is cut to 200 characters.
            qCWarning(lcBluetooth).noquote()
                << QStringLiteral("BluezObjects: BlueZ's object list cannot be read (%1: %2).")
                       .arg(name, reply.errorMessage().left(200));
        }
    } else if (reply.signature() != u"a{oa{sa{sv}}}" || reply.arguments().size() != 1) {
        warnBadMessage(QStringLiteral("an object list"), reply.signature());
    } else {
        // The a{oa{sa{sv}}} reply is walked by hand as a map from object path to Interfaces;
        // streaming into Interfaces fills the nested maps.
        const QDBusArgument arg = reply.arguments().constFirst().value<QDBusArgument>();
        arg.beginMap();
        while (!arg.atEnd()) {
            QDBusObjectPath path;
            Interfaces interfaces;
            arg.beginMapEntry();
            arg >> path >> interfaces;
            arg.endMapEntry();
            objects.insert(path.path(), interfaces);
        }
        arg.endMap();
    }
    // The tree is replaced wholesale, not merged.
    m_objects = objects;
    m_ready = true;
    emit objectsReset();
}

void BluezObjects::clear()
{
    m_objects.clear();
    emit objectsReset();
}

void BluezObjects::onInterfacesAdded(const QDBusMessage &message)
{
    // The expected arguments are an object path and a map from interface name to its properties.
    if (message.signature() != u"oa{sa{sv}}" || message.arguments().size() != 2) {
        warnBadMessage(QStringLiteral("InterfacesAdded"), message.signature());
        return;
    }
    const QString path = message.arguments().at(0).value<QDBusObjectPath>().path();
    const QDBusArgument arg = message.arguments().at(1).value<QDBusArgument>();
    Interfaces added;
    arg >> added;
    // operator[] creates the object for a new path. An added interface replaces one of the same
    // name whole, not property by property.
    Interfaces &interfaces = m_objects[path];
    for (auto it = added.cbegin(); it != added.cend(); ++it)
        interfaces.insert(it.key(), it.value());
    emit objectChanged(path);
}

void BluezObjects::onInterfacesRemoved(const QDBusMessage &message)
{
    // The expected arguments are an object path and a list of interface names.
    if (message.signature() != u"oas" || message.arguments().size() != 2) {
        warnBadMessage(QStringLiteral("InterfacesRemoved"), message.signature());
        return;
    }
    const QString path = message.arguments().at(0).value<QDBusObjectPath>().path();
    const QStringList removed = message.arguments().at(1).toStringList();
    auto it = m_objects.find(path);
    // Removals for an unknown path emit nothing.
    if (it == m_objects.end())
        return;
    for (const QString &interface : removed)
        it->remove(interface);
    // An object left with no interface is dropped, so objects() does not keep empty paths from
    // this signal.
    if (it->isEmpty())
        m_objects.erase(it);
    emit objectChanged(path);
}

void BluezObjects::onPropertiesChanged(const QDBusMessage &message)
{
    // The expected arguments are the interface, the changed properties and the invalidated names.
    // The object is taken from the message path, because the subscription matches every path.
    if (message.signature() != u"sa{sv}as" || message.arguments().size() != 3) {
        warnBadMessage(QStringLiteral("PropertiesChanged"), message.signature());
        return;
    }
    auto object = m_objects.find(message.path());
    // Changes for an unknown object or interface are dropped rather than created, so properties
    // only enter through the list or InterfacesAdded.
    if (object == m_objects.end())
        return;
    const QString interface = message.arguments().at(0).toString();
    auto properties = object->find(interface);
    if (properties == object->end())
        return;
    // qdbus_cast turns the a{sv} argument, which arrives as a QDBusArgument, into a QVariantMap.
    const QVariantMap changed = qdbus_cast<QVariantMap>(message.arguments().at(1));
    for (auto it = changed.cbegin(); it != changed.cend(); ++it)
        properties->insert(it.key(), it.value());
    const QStringList invalidated = message.arguments().at(2).toStringList();
    // Invalidated properties are removed rather than fetched again, so the getters return nullopt
    // until a later change carries the value.
    for (const QString &name : invalidated)
        properties->remove(name);
    emit objectChanged(message.path());
}

QVariant BluezObjects::value(const QString &path, const QString &interface, const QString &name) const
{
    const auto object = m_objects.constFind(path);
    if (object == m_objects.cend())
        return {};
    const auto properties = object->constFind(interface);
    if (properties == object->cend())
        return {};
    // A missing property gives an invalid QVariant, whose type matches none of the getters below.
    return properties->value(name);
}

std::optional<QString> BluezObjects::string(const QString &path, const QString &interface, const QString &name) const
{
    const QVariant v = value(path, interface, name);
    // The type must match exactly; numbers are not converted to text.
    if (v.metaType().id() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

std::optional<bool> BluezObjects::boolean(const QString &path, const QString &interface, const QString &name) const
{
    const QVariant v = value(path, interface, name);
    if (v.metaType().id() != QMetaType::Bool)
        return std::nullopt;
    return v.toBool();
}

std::optional<qint64> BluezObjects::integer(const QString &path, const QString &interface, const QString &name) const
{
    const QVariant v = value(path, interface, name);
    switch (v.metaType().id()) {
    // These are the D-Bus byte, int16, uint16, int32, uint32 and int64 types, and every one of
    // them fits in qint64.
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return v.toLongLong();
    case QMetaType::ULongLong:
        // A uint64 above 2^63−1 would turn negative in qint64, so it gives nullopt instead. For
        // example, 2^63 is rejected and 2^63−1 passes.
        if (v.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(v.toULongLong());
    default:
        return std::nullopt;
    }
}

std::optional<QStringList> BluezObjects::strings(const QString &path, const QString &interface, const QString &name) const
{
    const QVariant v = value(path, interface, name);
    // A D-Bus string array arrives as a QStringList.
    if (v.metaType().id() != QMetaType::QStringList)
        return std::nullopt;
    return v.toStringList();
}

} // namespace platform
