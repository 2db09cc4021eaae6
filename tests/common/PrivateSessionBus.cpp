/*
 * Starts a dbus-daemon of its own on a configuration written into the object's temporary folder,
 * then reads the bus address that the daemon prints. start() must succeed before address() and
 * isRunning() answer anything useful. start() reports each failure as text, and an empty answer
 * means the daemon runs. stop() clears the address before it ends the daemon.
 */
#include "common/PrivateSessionBus.h"

#include <QFile>
#include <QStandardPaths>

namespace {

// start() replaces %1 with the temporary folder's path, so the daemon's socket is created there.
// The policy lets any connection own any name and send to any destination.
const char *const kBusConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

QString daemonProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
}

} // namespace

bool PrivateSessionBus::isAvailable()
{
    return !daemonProgram().isEmpty();
}

QString PrivateSessionBus::start()
{
    const QString program = daemonProgram();
    if (program.isEmpty())
        return QStringLiteral("dbus-daemon is not installed (package dbus)");
    if (!m_dir.isValid())
        return QStringLiteral("no temporary folder for the private bus");
    const QString configPath = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile config(configPath);
    // A file that cannot be opened and a negative write count give the same message. The file is
    // closed before the daemon is launched to read it.
    if (!config.open(QIODevice::WriteOnly) || config.write(QString::fromLatin1(kBusConfig).arg(m_dir.path()).toUtf8()) < 0)
        return QStringLiteral("cannot write the bus configuration");
    config.close();

    m_daemon.setChannels(LaunchedProgram::Channels::Separate);
    if (!m_daemon.start(program,
                        {QStringLiteral("--config-file=") + configPath, QStringLiteral("--nofork"),
                         QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")},
                        QProcessEnvironment::systemEnvironment(), 10000))
        return QStringLiteral("dbus-daemon did not start: ") + m_daemon.errorString();
    // --print-address=1 makes the daemon write its address as one line on standard output. If no
    // line arrives within 10 seconds, nullopt becomes an empty address, and the daemon's standard
    // error is added to the message.
    m_address = QString::fromUtf8(m_daemon.nextLine(QByteArray(), 10000).value_or(QByteArray()).trimmed());
    if (m_address.isEmpty())
        return QStringLiteral("dbus-daemon printed no address: ") + QString::fromUtf8(m_daemon.errorOutput());
    return QString();
}

void PrivateSessionBus::stop()
{
    // Cleared first, so isRunning() answers false from here on.
    m_address.clear();
    m_daemon.stop();
}
