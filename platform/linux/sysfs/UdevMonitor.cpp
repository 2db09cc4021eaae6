/*
 * Opens a udev netlink monitor filtered to power_supply and watches its socket with a
 * QSocketNotifier on the event loop. Each readable burst becomes powerSupplyEvent signals. Setup
 * stops at the first step that fails; fail then releases whatever was made, so isActive is false
 * and no notifier exists. The destructor releases in the order notifier, monitor, context.
 */
#include "platform/linux/sysfs/UdevMonitor.h"

#include "platform/core/Log.h"

#include <QList>
#include <QPointer>
#include <QSocketNotifier>

#include <libudev.h>

#include <atomic>

namespace platform {

namespace {
// Process-wide and atomic, so the warning appears once for all monitors, even ones built on other
// threads.
std::atomic<bool> s_failureLogged{false};
} // namespace

UdevMonitor::UdevMonitor(QObject *parent) : QObject(parent)
{
    m_udev = udev_new();
    if (!m_udev)
        { fail("no udev context"); return; }
    m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    if (!m_monitor)
        { fail("no netlink monitor"); return; }
    if (udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "power_supply", nullptr) < 0)
        { fail("the power_supply filter was refused"); return; }
    if (udev_monitor_enable_receiving(m_monitor) < 0)
        { fail("the monitor cannot receive"); return; }
    const int fd = udev_monitor_get_fd(m_monitor);
    if (fd < 0)
        { fail("the monitor has no socket"); return; }
    // The notifier is made only after every step has succeeded, so receive never runs with a null
    // monitor.
    m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &UdevMonitor::receive);
}

UdevMonitor::~UdevMonitor()
{
    // The notifier is dropped first so that it stops watching the descriptor before
    // udev_monitor_unref releases the monitor that owns it.
    m_notifier.reset();
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    if (m_udev)
        udev_unref(m_udev);
}

void UdevMonitor::fail(const char *what)
{
    if (m_monitor) {
        udev_monitor_unref(m_monitor);
        m_monitor = nullptr;
    }
    if (m_udev) {
        udev_unref(m_udev);
        m_udev = nullptr;
    }
    // exchange returns the previous value, so only the first caller sees false and logs.
    if (!s_failureLogged.exchange(true))
        qCWarning(lcRegistry()).noquote()
            << QStringLiteral("UdevMonitor: %1; power supplies added, removed or changed later are not noticed")
                   .arg(QLatin1String(what));
}

void UdevMonitor::receive()
{
    // Drain everything queued (the socket is non-blocking, so this ends with nullptr), then
    // report: a receiver may delete this monitor.
    QList<std::pair<QString, QString>> events;
    // Events with a missing or empty action or sysname are dropped. Each device is unreferenced
    // right after its strings are copied.
    while (struct udev_device *device = udev_monitor_receive_device(m_monitor)) {
        const char *action = udev_device_get_action(device);
        const char *name = udev_device_get_sysname(device);
        if (action && name && *action && *name)
            events.append({QString::fromUtf8(action), QString::fromUtf8(name)});
        udev_device_unref(device);
    }
    // If a slot deletes this monitor, the QPointer becomes null and the loop returns before
    // touching anything more; the events were copied out for this reason.
    QPointer<UdevMonitor> self(this);
    for (const auto &[action, name] : events) {
        emit powerSupplyEvent(action, name);
        if (!self)
            return;
    }
}

} // namespace platform
