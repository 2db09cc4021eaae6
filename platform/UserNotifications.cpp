/*
 * Builds tray messengers that hold the icon through a QPointer, and routes fallback notifications
 * to the messenger that is set, if any.
 */
#include "platform/UserNotifications.h"

#include <QPointer>
#include <QSystemTrayIcon>

namespace platform {

UserNotifications::TrayMessenger UserNotifications::trayMessengerFor(QSystemTrayIcon *icon)
{
    // QPointer goes null when the icon is destroyed, so a messenger kept longer than its icon
    // answers false instead of touching the deleted object.
    QPointer<QSystemTrayIcon> tray(icon);
    return [tray](const QString &title, const QString &text) {
        if (!tray || !tray->isVisible() || !QSystemTrayIcon::supportsMessages())
            return false;
        tray->showMessage(title, text, QSystemTrayIcon::Information);
        return true;
    };
}

bool UserNotifications::showInTray(const QString &title, const QString &text)
{
    // An empty std::function tests false, so with no messenger set the call is skipped and the
    // message is dropped.
    return m_trayMessenger && m_trayMessenger(title, text);
}

} // namespace platform
