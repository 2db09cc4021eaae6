// User notifications where the session has no bus: the tray item's message, or nothing, logged.
// (The notification service itself is exercised against a mock daemon on a private bus by the
// notifications.daemon test.)

#include "platform/linux/desktop/LiveUserNotifications.h"
#include "platform/core/Log.h"

#include <QSystemTrayIcon>

#include <gtest/gtest.h>

namespace {

using platform::LiveUserNotifications;
using platform::LogCapture;
using platform::UserNotifications;

// Connects under a fixed name to a socket path that does not exist, so the notifier gets a bus
// that is not connected.
QDBusConnection noBus()
{
    return QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/ampervale-test-bus"),
                                         QStringLiteral("ampervale-test-no-bus"));
}

TEST(UserNotificationsTest, WithoutABusTheTrayItemShowsTheMessageWhileVisible)
{
    LiveUserNotifications notifier(noBus(), QStringLiteral("Ampervale"));
    QList<QPair<QString, QString>> shown;
    bool trayVisible = true;
    // The return value tells the notifier whether the tray showed the message; false stands for a
    // hidden tray item.
    notifier.setTrayMessenger([&](const QString &title, const QString &text) {
        if (!trayVisible)
            return false;
        shown.append({title, text});
        return true;
    });

    LogCapture log;
    notifier.deliverNotification(QStringLiteral("Battery charge changed"), QStringLiteral("first"));
    notifier.deliverNotification(QStringLiteral("Battery charge changed"), QStringLiteral("second"));
    // With no bus nothing is sent, so no reply is pending.
    EXPECT_FALSE(notifier.isWaitingForReply());
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown.at(1), qMakePair(QStringLiteral("Battery charge changed"), QStringLiteral("second")));
    // The tray fallback is logged on its first use, not once per message.
    EXPECT_EQ(log.count(QStringLiteral("notifications go to the tray item")), 1);   // logged once

    trayVisible = false;
    notifier.deliverNotification(QStringLiteral("Battery charge changed"), QStringLiteral("third"));
    notifier.deliverNotification(QStringLiteral("Battery charge changed"), QStringLiteral("fourth"));
    EXPECT_EQ(shown.size(), 2);
    // Once the tray is hidden, messages are dropped and a different line is logged, also only
    // once.
    EXPECT_EQ(log.count(QStringLiteral("no visible tray item; notifications are not shown")), 1);
}

TEST(UserNotificationsTest, WithoutATrayMessengerTheNotificationIsDroppedAndLogged)
{
    LiveUserNotifications notifier(noBus(), QStringLiteral("Ampervale"));
    LogCapture log;
    notifier.deliverNotification(QStringLiteral("t"), QStringLiteral("x"));
    EXPECT_TRUE(log.contains(QStringLiteral("no session bus and no visible tray item")));
}

TEST(UserNotificationsTest, TrayMessengerTakesNothingFromAHiddenOrDestroyedTrayIcon)
{
    // A null icon yields a messenger that answers false.
    EXPECT_FALSE(UserNotifications::trayMessengerFor(nullptr)(QStringLiteral("t"), QStringLiteral("x")));
    auto *icon = new QSystemTrayIcon;
    const UserNotifications::TrayMessenger messenger = UserNotifications::trayMessengerFor(icon);
    // An icon that was never shown refuses the message, and the messenger still answers false
    // after the icon is deleted.
    EXPECT_FALSE(messenger(QStringLiteral("t"), QStringLiteral("x")));   // never shown
    delete icon;
    EXPECT_FALSE(messenger(QStringLiteral("t"), QStringLiteral("x")));
}

} // namespace
