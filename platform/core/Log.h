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
