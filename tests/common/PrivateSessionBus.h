#pragma once
// A private D-Bus session bus for a test: its own dbus-daemon with its own configuration (a socket
// in a temporary folder, every name may be owned, nothing of this machine can be activated on it).
// The daemon ends with this object, and with the test process should that die first. Nothing of the
// machine's buses is touched.

#include "common/LaunchedProgram.h"

#include <QString>
#include <QTemporaryDir>

class PrivateSessionBus
{
public:
    PrivateSessionBus() = default;
    ~PrivateSessionBus() { stop(); }
    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;

    // Whether dbus-daemon is installed (a test without it skips).
    static bool isAvailable();

    // Starts the daemon and waits for its address. Answers why it could not (empty: it runs).
    QString start();
    bool isRunning() const { return m_daemon.isRunning() && !m_address.isEmpty(); }
    // The bus's address (empty until it runs), for DBUS_SESSION_BUS_ADDRESS and connectToBus.
    const QString &address() const { return m_address; }
    // Ends the daemon; nothing when it does not run.
    void stop();

private:
    QTemporaryDir m_dir;
    LaunchedProgram m_daemon;
    QString m_address;
};
