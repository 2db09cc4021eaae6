#include "platform/UserNotifications.h"

#include "platform/linux/FreedesktopNotifications.h"

#include <QPointer>
#include <QSystemTrayIcon>

namespace platform {

namespace {
std::unique_ptr<UserNotifications> &sharedNotifications()
{
    static auto *notifications = new std::unique_ptr<UserNotifications>();   // never destroyed
    return *notifications;
}
} // namespace

UserNotifications &UserNotifications::shared()
{
    auto &notifications = sharedNotifications();
    if (!notifications)
        notifications = std::make_unique<FreedesktopNotifications>();
    return *notifications;
}

void UserNotifications::setShared(std::unique_ptr<UserNotifications> notifications)
{
    sharedNotifications() = std::move(notifications);
}

UserNotifications::TrayMessenger UserNotifications::trayMessengerFor(QSystemTrayIcon *icon)
{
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
    return m_trayMessenger && m_trayMessenger(title, text);
}

} // namespace platform
