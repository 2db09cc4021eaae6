#pragma once
// User notifications through the desktop's notification service (org.freedesktop.Notifications on
// the session bus).
//
// Each notification is sent with "replaces_id" set to the identifier the service gave the previous
// one, so the service shows it in that one's place. Calls are asynchronous: at most one is waiting
// for its reply; a notification asked for meanwhile waits (a newer one replaces it) and is sent, in
// place of the previous one, when the reply or an error arrives. A call that gets no reply within
// callTimeoutMs() ends with an error (logged), so a hung service holds back only its own
// notifications, never the caller.
//
// Without a session bus, or when the bus answers that no service owns the name (and none can be
// started), the notification goes to the tray messenger, or is dropped when that answers false.
// The route taken (service, tray, dropped) is logged whenever it changes.
//
// Each carries the hint "desktop-entry": the application's desktop file name (without ".desktop"),
// else the bundle identifier, so the desktop shows the entry's name and icon with it.

#include "platform/UserNotifications.h"

#include <QDBusConnection>
#include <QObject>

#include <optional>

namespace platform {

class LiveUserNotifications : public UserNotifications
{
public:
    inline static const QString kService = QStringLiteral("org.freedesktop.Notifications");
    inline static const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
    inline static const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

    // The session bus unless another connection is given. appName is sent as the application's
    // name; "" takes the bundle's name.
    explicit LiveUserNotifications(const QDBusConnection &connection = QDBusConnection::sessionBus(),
                                      const QString &appName = QString());
    ~LiveUserNotifications() override;

    void deliverNotification(const QString &title, const QString &text) override;

    // The identifier the service gave the last notification; 0 before the first answer.
    quint32 lastNotificationId() const { return m_lastId; }
    // Whether a call is waiting for its reply.
    bool isWaitingForReply() const { return m_waiting; }
    int callTimeoutMs() const { return m_callTimeoutMs; }
    void setCallTimeoutMs(int ms) { m_callTimeoutMs = ms; }

private:
    enum class Route { None, Service, Tray, Dropped, Failed };

    void send(const QString &title, const QString &text);
    void replied(const QString &title, const QString &text, bool ok, quint32 id,
                 const QString &errorName, const QString &errorMessage);
    void fallBack(const QString &title, const QString &text, const QString &reason);
    void noteRoute(Route route, const QString &detail);

    QDBusConnection m_connection;
    QString m_appName;
    QString m_desktopEntry;
    QObject m_context;                 // owns the reply watchers; ends them with this object
    quint32 m_lastId = 0;
    bool m_waiting = false;
    std::optional<std::pair<QString, QString>> m_queued;   // title, text
    int m_callTimeoutMs = 10000;
    Route m_route = Route::None;
};

// A new live backend on the session bus. Never nullptr.
std::unique_ptr<UserNotifications> createLiveUserNotifications();

} // namespace platform
