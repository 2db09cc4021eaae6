#pragma once
// A private D-Bus bus with a mock BlueZ on it, for tests of the BlueZ sources: starts its own
// dbus-daemon (a PrivateSessionBus) and python3-dbusmock's bluez5 template, and ends both when
// destroyed. Nothing of
// the machine's buses is touched.
//
// skipReason() says why the bus could not be had (dbus-daemon or python3-dbusmock missing, or
// they did not start); tests then skip with it.

#include "common/LaunchedProgram.h"
#include "common/PrivateSessionBus.h"

#include <QDBusConnection>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class PrivateBluezBus
{
public:
    PrivateBluezBus();
    ~PrivateBluezBus();
    PrivateBluezBus(const PrivateBluezBus &) = delete;
    PrivateBluezBus &operator=(const PrivateBluezBus &) = delete;

    bool isRunning() const { return m_skipReason.isEmpty(); }
    const QString &skipReason() const { return m_skipReason; }
    const QString &address() const { return m_bus.address(); }

    // A connection of this process to the bus (one per name; disconnected when the bus ends).
    QDBusConnection connection(const QString &name);

    // ---- The mock's controls (empty answers / false on failure, with the error in lastError()) ---
    QString addAdapter(const QString &name = QStringLiteral("hci0"));
    // A known, unconnected device; answers its object path.
    QString addDevice(const QString &address, const QString &alias, const QString &adapter = QStringLiteral("hci0"));
    bool setConnected(const QString &address, bool connected, const QString &adapter = QStringLiteral("hci0"));
    // Gives a device org.bluez.Battery1 with a Percentage and announces it (InterfacesAdded).
    bool addBattery(const QString &devicePath, quint8 percentage);
    // Changes properties of an interface of an object and announces them (PropertiesChanged).
    bool updateProperties(const QString &path, const QString &interface, const QVariantMap &properties);
    // Removes a device (InterfacesRemoved).
    bool removeDevice(const QString &devicePath, const QString &adapter = QStringLiteral("hci0"));
    // Sends any signal from the mock's root object.
    bool emitSignal(const QString &interface, const QString &name, const QString &signature, const QVariantList &args);

    // A barrier: two round trips from the named connection to the mock, with the events of this
    // thread delivered after each. Whatever the mock sent that connection before (signals, answers
    // to calls they caused) has then been handled; false when the mock does not answer.
    bool roundTrip(const QString &connectionName);

    const QString &lastError() const { return m_lastError; }

private:
    QVariant call(const QString &path, const QString &interface, const QString &method, const QVariantList &args);

    PrivateSessionBus m_bus;
    LaunchedProgram m_mock;
    QString m_skipReason;
    QString m_lastError;
    QString m_controlName;
    QStringList m_connectionNames;
};
