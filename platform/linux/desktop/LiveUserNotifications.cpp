/*
 * Sends desktop notifications as asynchronous Notify calls on a D-Bus connection, with at most one
 * call waiting for its reply at a time. While a call waits, a newer request is held in m_queued,
 * and each later request overwrites it. The reply handler records the identifier the service
 * returned, so the next notification replaces the one on screen. It sends to the tray when no
 * service owns the name, and then sends the held request. noteRoute logs a route only when it
 * changes, except failures, which are logged every time.
 */
#include "platform/linux/desktop/LiveUserNotifications.h"

#include "platform/core/Bundle.h"
#include "platform/core/Log.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QVariantMap>

namespace platform {

namespace {

// Errors by which the bus says that nothing answers for the service's name.
bool meansNoService(const QString &errorName)
{
    // True for the two "no owner" errors and for any error name in the Spawn family, which is how
    // the bus reports that it could not start a service for the name.
    return errorName == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
        || errorName == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")
        || errorName.startsWith(QLatin1String("org.freedesktop.DBus.Error.Spawn."));
}

} // namespace

LiveUserNotifications::LiveUserNotifications(const QDBusConnection &connection, const QString &appName)
    : m_connection(connection), m_appName(appName)
{
    // The name falls back from the given one, to the bundle's entry, to a fixed name, so Notify
    // never gets an empty app_name.
    if (m_appName.isEmpty())
        m_appName = Bundle::main().infoString(QStringLiteral("CFBundleName"));
    if (m_appName.isEmpty())
        m_appName = QStringLiteral("Ampervale");
    m_desktopEntry = QGuiApplication::desktopFileName();
    if (m_desktopEntry.isEmpty())
        m_desktopEntry = Bundle::main().bundleIdentifier();
}

LiveUserNotifications::~LiveUserNotifications() = default;

void LiveUserNotifications::deliverNotification(const QString &title, const QString &text)
{
    // With no bus there is nothing to wait for, so the request goes straight to the fallback and
    // is never held.
    if (!m_connection.isConnected()) {
        fallBack(title, text, QStringLiteral("no session bus"));
        return;
    }
    // A request made while a reply is pending is held. If another request arrives before the
    // reply, the earlier held one is dropped unsent.
    if (m_waiting) {
        m_queued = std::make_pair(title, text);   // only the newest waiting one matters
        return;
    }
    send(title, text);
}

void LiveUserNotifications::send(const QString &title, const QString &text)
{
    // The argument order and types must match the Notify signature exactly. m_lastId is 0 until
    // the first reply, which asks for a new notification.
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    call << m_appName                 // app_name
         << m_lastId                  // replaces_id (0: a new notification)
         << QString()                 // app_icon
         << title                     // summary
         << text                      // body
         << QStringList()             // actions
         << QVariantMap{{QStringLiteral("desktop-entry"), m_desktopEntry}}   // hints
         << qint32(-1);               // expire_timeout: the service's default
    // Set before the call is made, so any request made before the reply is held rather than sent
    // as a second call.
    m_waiting = true;
    // The watcher and the connection both use m_context, so destroying this object deletes the
    // watcher and disconnects the lambda; the captured this is never used after that.
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call, m_callTimeoutMs), &m_context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &m_context,
                     [this, title, text](QDBusPendingCallWatcher *w) {
                         const QDBusPendingReply<quint32> reply = *w;
                         // deleteLater, because the watcher is still emitting finished and must
                         // not be deleted inside its own signal.
                         w->deleteLater();
                         if (reply.isError())
                             replied(title, text, false, 0, reply.error().name(), reply.error().message());
                         else
                             replied(title, text, true, reply.value(), QString(), QString());
                     });
}

void LiveUserNotifications::replied(const QString &title, const QString &text, bool ok, quint32 id,
                                       const QString &errorName, const QString &errorMessage)
{
    // Cleared first so that the deliverNotification call at the end sends the held request instead
    // of holding it again.
    m_waiting = false;
    std::optional<std::pair<QString, QString>> next;
    // Swapping takes the held request out and leaves m_queued empty for requests made from here
    // on.
    next.swap(m_queued);
    if (ok) {
        m_lastId = id;
        noteRoute(Route::Service, QString());
    } else if (meansNoService(errorName)) {
        // A newer notification supersedes this one on whatever route it takes.
        if (!next)
            fallBack(title, text, QStringLiteral("no notification service (%1)").arg(errorName));
    } else {
        // Any other error, including a call that timed out, is logged and the notification is
        // lost. m_lastId keeps its earlier value.
        noteRoute(Route::Failed, QStringLiteral("%1: %2").arg(errorName, errorMessage));
    }
    if (next)
        deliverNotification(next->first, next->second);
}

void LiveUserNotifications::fallBack(const QString &title, const QString &text, const QString &reason)
{
    if (showInTray(title, text))
        noteRoute(Route::Tray, reason);
    else
        noteRoute(Route::Dropped, reason);
}

void LiveUserNotifications::noteRoute(Route route, const QString &detail)
{
    // Repeating the current route is silent, except Failed, so each failed call leaves its own log
    // line.
    if (route == m_route && route != Route::Failed)
        return;
    const Route previous = m_route;
    m_route = route;
    switch (route) {
    case Route::Service:
        // The first successful delivery is not logged; a line appears only when the service works
        // again after the tray, dropped or failed route.
        if (previous != Route::None)
            qCInfo(lcNotifications, "LiveUserNotifications: notifications go to the notification service again.");
        break;
    case Route::Tray:
        qCWarning(lcNotifications, "LiveUserNotifications: %s; notifications go to the tray item.",
                  qUtf8Printable(detail));
        break;
    case Route::Dropped:
        qCWarning(lcNotifications, "LiveUserNotifications: %s and no visible tray item; notifications are not shown.",
                  qUtf8Printable(detail));
        break;
    case Route::Failed:
        qCWarning(lcNotifications, "LiveUserNotifications: the notification service did not take a notification (%s).",
                  qUtf8Printable(detail));
        break;
    case Route::None:
        break;
    }
}

std::unique_ptr<UserNotifications> createLiveUserNotifications()
{
    return std::make_unique<LiveUserNotifications>();
}

} // namespace platform
