#pragma once
// Logging on QLoggingCategory. The default log object is "ampervale"; subsystems and categories
// get their own ("<subsystem>.<category>", created on first use, never destroyed, safe to ask for
// from any thread).
// LogCapture records every message while it lives (tests). Captures may nest; each records every
// message sent while it lives, and every message still goes on to the handler that was installed
// before the first capture (so it is printed as usual).

#include <QLoggingCategory>
#include <QMutex>
#include <QStringList>

namespace platform {

Q_DECLARE_LOGGING_CATEGORY(lcDefault)

// One category per subsystem, so that QT_LOGGING_RULES can turn one on or off alone
// ("ampervale.bluetooth.debug=true", "ampervale.registry=false"). The layers above add their own
// (device_data/Logging.h, support/Logging.h, app/common/Logging.h) and use these for the
// subsystems they share with this layer.
Q_DECLARE_LOGGING_CATEGORY(lcRegistry)        // "ampervale.registry": registry entries, sysfs, udev events
Q_DECLARE_LOGGING_CATEGORY(lcMachine)         // "ampervale.machine": system facts, firmware tables, network
Q_DECLARE_LOGGING_CATEGORY(lcBluetooth)       // "ampervale.bluetooth": HID and LE devices, BlueZ
Q_DECLARE_LOGGING_CATEGORY(lcProcess)         // "ampervale.process": child processes
Q_DECLARE_LOGGING_CATEGORY(lcLifecycle)       // "ampervale.lifecycle": single instance, termination signals
Q_DECLARE_LOGGING_CATEGORY(lcSettings)        // "ampervale.settings": the preferences store
Q_DECLARE_LOGGING_CATEGORY(lcFiles)           // "ampervale.files": data files, archives, folders
Q_DECLARE_LOGGING_CATEGORY(lcNotifications)   // "ampervale.notifications": rules, desktop notifications
Q_DECLARE_LOGGING_CATEGORY(lcSpeech)          // "ampervale.speech": spoken messages
Q_DECLARE_LOGGING_CATEGORY(lcResources)       // "ampervale.resources": the bundle, string tables, formats
Q_DECLARE_LOGGING_CATEGORY(lcDesktop)         // "ampervale.desktop": the tray item and its host, the task bar

namespace Log {
// The category for a subsystem and category name, e.g. ("com.quorvel.app.ampervale", "History").
const QLoggingCategory &category(const QString &subsystem, const QString &category);
} // namespace Log

class LogCapture
{
public:
    LogCapture();          // installs a message handler that records (and still prints)
    ~LogCapture();         // restores the previous handler
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // "<type>: <category>: <text>" with type one of debug, info, warning, critical, fatal.
    QStringList messages() const;
    bool contains(const QString &fragment) const;
    int count(const QString &fragment) const;
    void clear();

    // Called by the shared message handler.
    void record(const QString &line);

private:
    mutable QMutex m_mutex;
    QStringList m_messages;
};

} // namespace platform
