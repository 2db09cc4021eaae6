/*
 * Brings up a mock BlueZ on a private bus and drives it. The constructor checks for dbus-daemon
 * and dbusmock, starts the bus, then the bluez5 template, and waits on a control connection until
 * org.bluez has an owner. Any step that fails stores a skip reason and ends construction there.
 * Every control goes through call(), a blocking call on the control connection that records
 * lastError. The destructor closes every named connection before it stops the mock and then the
 * bus.
 */
#include "common/PrivateBluezBus.h"
#include "common/WaitUntil.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QFileInfo>
#include <QThread>

namespace {

const QString kService = QStringLiteral("org.bluez");
const QString kMockInterface = QStringLiteral("org.freedesktop.DBus.Mock");
const QString kBluezMock = QStringLiteral("org.bluez.Mock");
const QString kPython = QStringLiteral("/usr/bin/python3");

using InterfaceMap = QMap<QString, QVariantMap>;

// Counts across the whole process, so each instance gets its own control connection name; a
// connection name is global to the process.
int s_connections = 0;

} // namespace

PrivateBluezBus::PrivateBluezBus()
{
    // Registers the map type used in addBattery's InterfacesAdded signal so it can be sent as a
    // D-Bus argument.
    qDBusRegisterMetaType<InterfaceMap>();

    if (!PrivateSessionBus::isAvailable()) {
        m_skipReason = QStringLiteral("dbus-daemon is not installed (package dbus); BlueZ tests need a private bus");
        return;
    }
    // LaunchedProgram::run gives nullopt on a status other than 0, so a failed import of dbusmock
    // also skips.
    if (!QFileInfo(kPython).isExecutable()
        || !LaunchedProgram::run(kPython, {QStringLiteral("-c"), QStringLiteral("import dbusmock")},
                                 QProcessEnvironment::systemEnvironment())) {
        m_skipReason = QStringLiteral("python3-dbusmock is not installed; BlueZ tests need its bluez5 template");
        return;
    }
    m_skipReason = m_bus.start();
    if (!m_skipReason.isEmpty())
        return;

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
    // The session and the system bus address both lead to the private bus.
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_bus.address());
    env.remove(QStringLiteral("PYTHONPATH"));
    // (It logs every call on standard output.)
    m_mock.setChannels(LaunchedProgram::Channels::OnlyErrorsShown);
    if (!m_mock.start(kPython,
                      {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session"),
                       QStringLiteral("--template"), QStringLiteral("bluez5")},
                      env, 5000)) {
        m_skipReason = QStringLiteral("python3-dbusmock did not start: ") + m_mock.errorString();
        return;
    }
    m_controlName = QStringLiteral("ampervale-bluez-control-%1").arg(++s_connections);
    QDBusConnection control = connection(m_controlName);
    // Waits up to 15 s until the connection is up and org.bluez has an owner, the mark that the
    // template has loaded.
    const bool registered = waitUntil([&] {
        return control.isConnected() && control.interface()->isServiceRegistered(kService).value();
    }, 15000);
    if (!registered)
        m_skipReason = QStringLiteral("the mock BlueZ did not appear on the private bus");
}

PrivateBluezBus::~PrivateBluezBus()
{
    // Connections close first, then the mock, then the daemon they all use.
    for (const QString &name : std::as_const(m_connectionNames))
        QDBusConnection::disconnectFromBus(name);
    m_mock.stop();
    m_bus.stop();
}

QDBusConnection PrivateBluezBus::connection(const QString &name)
{
    if (!m_connectionNames.contains(name))
        m_connectionNames << name;
    // connectToBus with a name already in use returns that connection, so repeated calls share
    // one; the name list holds each name once.
    return QDBusConnection::connectToBus(m_bus.address(), name);
}

QVariant PrivateBluezBus::call(const QString &path, const QString &interface, const QString &method,
                               const QVariantList &args)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, method);
    message.setArguments(args);
    // Blocks up to 10 s on the control connection.
    const QDBusMessage reply = QDBusConnection(m_controlName).call(message, QDBus::Block, 10000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        m_lastError = reply.errorName() + u' ' + reply.errorMessage();
        return QVariant();
    }
    m_lastError.clear();
    // A reply with no arguments becomes true, so isValid() tells success for methods without a
    // result; an error gives an invalid variant.
    return reply.arguments().isEmpty() ? QVariant(true) : reply.arguments().constFirst();
}

QString PrivateBluezBus::addAdapter(const QString &name)
{
    // An error gives an invalid variant, which turns into an empty path.
    return call(QStringLiteral("/"), kBluezMock, QStringLiteral("AddAdapter"), {name, QStringLiteral("ampervale-test")})
        .toString();
}

QString PrivateBluezBus::addDevice(const QString &address, const QString &alias, const QString &adapter)
{
    return call(QStringLiteral("/"), kBluezMock, QStringLiteral("AddDevice"), {adapter, address, alias}).toString();
}

bool PrivateBluezBus::setConnected(const QString &address, bool connected, const QString &adapter)
{
    return call(QStringLiteral("/"), kBluezMock, connected ? QStringLiteral("ConnectDevice") : QStringLiteral("DisconnectDevice"),
                {adapter, address})
        .isValid();
}

bool PrivateBluezBus::addBattery(const QString &devicePath, quint8 percentage)
{
    // A uchar goes over D-Bus as a byte, the type of Percentage.
    const QVariantMap properties{{QStringLiteral("Percentage"), QVariant::fromValue<uchar>(percentage)}};
    if (!call(devicePath, kMockInterface, QStringLiteral("AddProperties"), {QStringLiteral("org.bluez.Battery1"),
                                                                            properties})
             .isValid())
        return false;
    // The properties are added before the announcement, so a client that reads them on
    // InterfacesAdded finds them.
    const InterfaceMap interfaces{{QStringLiteral("org.bluez.Battery1"), properties}};
    return emitSignal(QStringLiteral("org.freedesktop.DBus.ObjectManager"), QStringLiteral("InterfacesAdded"),
                      QStringLiteral("oa{sa{sv}}"),
                      {QVariant::fromValue(QDBusObjectPath(devicePath)), QVariant::fromValue(interfaces)});
}

bool PrivateBluezBus::updateProperties(const QString &path, const QString &interface, const QVariantMap &properties)
{
    return call(path, kMockInterface, QStringLiteral("UpdateProperties"), {interface, properties}).isValid();
}

bool PrivateBluezBus::removeDevice(const QString &devicePath, const QString &adapter)
{
    // RemoveDevice is called on the adapter's object, e.g. "/org/bluez/hci0" for hci0.
    return call(QStringLiteral("/org/bluez/") + adapter, QStringLiteral("org.bluez.Adapter1"), QStringLiteral("RemoveDevice"),
                {QVariant::fromValue(QDBusObjectPath(devicePath))})
        .isValid();
}

bool PrivateBluezBus::emitSignal(const QString &interface, const QString &name, const QString &signature,
                                 const QVariantList &args)
{
    QVariantList wrapped;
    // Each argument is wrapped in a QDBusVariant, so the list goes out as an array of variants
    // whatever the signal's types.
    for (const QVariant &a : args)
        wrapped << QVariant::fromValue(QDBusVariant(a));
    return call(QStringLiteral("/"), kMockInterface, QStringLiteral("EmitSignal"),
                {interface, name, signature, QVariant::fromValue(wrapped)})
        .isValid();
}

bool PrivateBluezBus::roundTrip(const QString &connectionName)
{
    // An error reply, like a missing answer within waitUntil's time, ends the barrier with false.
    for (int trip = 0; trip < 2; ++trip) {
        const QDBusMessage message = QDBusMessage::createMethodCall(
            kService, QStringLiteral("/"), QStringLiteral("org.freedesktop.DBus.ObjectManager"),
            QStringLiteral("GetManagedObjects"));
        // Going through connection() records the name, so the destructor disconnects it.
        QDBusPendingCallWatcher watcher(connection(connectionName).asyncCall(message, 10000));
        bool answered = false;
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, [&answered] { answered = true; });
        if (!waitUntil([&answered] { return answered; }) || watcher.isError())
            return false;
        flushQueuedCalls();
    }
    return true;
}
