#pragma once
// Watches udev's power_supply events (netlink monitor "udev", subsystem power_supply) from the
// main event loop and reports each as powerSupplyEvent(action, name), the name being the
// supply's sysfs name ("BAT0"). Without udev (no library context, no netlink socket: containers,
// sandboxes) it logs once per process and stays inactive; nothing else fails.

#include <QObject>
#include <QString>

#include <memory>

struct udev;
struct udev_monitor;
class QSocketNotifier;

namespace platform {

class UdevMonitor : public QObject
{
    Q_OBJECT
public:
    explicit UdevMonitor(QObject *parent = nullptr);
    ~UdevMonitor() override;
    UdevMonitor(const UdevMonitor &) = delete;
    UdevMonitor &operator=(const UdevMonitor &) = delete;

    // True when events are being received.
    bool isActive() const { return m_monitor != nullptr; }

signals:
    void powerSupplyEvent(const QString &action, const QString &name);

private:
    void receive();
    void fail(const char *what);

    struct udev *m_udev = nullptr;
    struct udev_monitor *m_monitor = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace platform
