#pragma once
// Logging on QLoggingCategory. The default log object is "ampervale"; subsystems and categories
// get their own ("<subsystem>.<category>", created on first use, never destroyed).
// LogCapture records every message while it lives (tests).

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

    QStringList messages() const;          // "<type>: <category>: <text>"
    bool contains(const QString &fragment) const;
    int count(const QString &fragment) const;
    void clear();
};

} // namespace platform
