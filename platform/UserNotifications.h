#pragma once
// User notifications: a title and a text shown by the desktop, one at a time. Each new notification
// takes the place of the one this process showed before, so only the latest stays in the desktop's
// list.
//
// deliverNotification() returns at once: the backend never waits for the desktop. A desktop that
// answers late, or never, delays nothing but its own notification.
//
// Where the session offers no notification service, the text goes to the tray item's message
// balloon while the tray item is visible (the tray messenger below), else it is dropped; either way
// the backend logs it once per change of that state.
//
// Backends: LiveUserNotifications (org.freedesktop.Notifications on the session bus, the live
// one) and FakeUserNotifications (tests: records what it was asked to deliver). Main thread only.

#include <QString>

#include <functional>
#include <memory>

class QSystemTrayIcon;

namespace platform {

class UserNotifications
{
public:
    // Shows title and text as the tray item's message; answers false, showing nothing, while there
    // is no visible tray item.
    using TrayMessenger = std::function<bool(const QString &title, const QString &text)>;

    UserNotifications() = default;
    virtual ~UserNotifications() = default;
    UserNotifications(const UserNotifications &) = delete;
    UserNotifications &operator=(const UserNotifications &) = delete;

    // The process-wide notifier: Environment::current().userNotifications().
    static UserNotifications &shared();
    // Replaces it there; nullptr restores the backend.
    static void setShared(std::unique_ptr<UserNotifications> notifications);

    // Shows a notification with title and text in place of the previous one. Returns at once.
    virtual void deliverNotification(const QString &title, const QString &text) = 0;

    // Where notifications go when the session has no notification service. None is set at first
    // (then such a notification is dropped).
    void setTrayMessenger(TrayMessenger messenger) { m_trayMessenger = std::move(messenger); }
    // A messenger over a tray icon: shows the message while the icon exists, is visible and the
    // system tray can show messages. The icon is not owned; once it is destroyed the messenger
    // answers false.
    static TrayMessenger trayMessengerFor(QSystemTrayIcon *icon);

protected:
    // The fallback path: the tray messenger when one is set and takes the message. Answers whether
    // the message was shown.
    bool showInTray(const QString &title, const QString &text);

private:
    TrayMessenger m_trayMessenger;
};

} // namespace platform
