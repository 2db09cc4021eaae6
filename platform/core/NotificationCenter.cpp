/*
 * Keeps observer entries in registration order and delivers each post to those whose name and
 * sender filters match. addObserver hands out increasing tokens. Once per owner, it also connects
 * the owner's destroyed() to removeObserver(owner), with m_context as the context, so those
 * connections end with the centre. A post made on a thread other than the application's is queued
 * on m_context and delivered there later.
 */
#include "platform/core/NotificationCenter.h"

#include "platform/core/Log.h"

#include <QCoreApplication>
#include <QThread>

namespace platform {

NotificationCenter::NotificationCenter() : m_context(new QObject) {}

NotificationCenter::~NotificationCenter()
{
    delete m_context;   // disconnects every destroyed() connection made for owners
}

NotificationCenter &NotificationCenter::defaultCenter()
{
    static auto *center = new NotificationCenter;   // never destroyed
    return *center;
}

int NotificationCenter::addObserver(QObject *owner, const QString &name, QObject *sender,
                                    std::function<void(const Notification &)> callback)
{
    const int token = m_next++;
    // ownerKey keeps the bare address, so removeObserver(owner) can still match the entries while
    // the owner is being destroyed.
    Entry entry{token, owner, owner != nullptr, name, sender, sender != nullptr, std::move(callback), owner};
    if (owner) {
        bool alreadyWatched = false;
        // One destroyed() connection per owner is enough, since removeObserver(owner) drops all of
        // that owner's entries at once.
        for (const Entry &e : std::as_const(m_entries))
            if (e.ownerKey == owner) {
                alreadyWatched = true;
                break;
            }
        if (!alreadyWatched)
            QObject::connect(owner, &QObject::destroyed, m_context,
                             [this, owner] { removeObserver(owner); });
    }
    m_entries.append(std::move(entry));
    return token;
}

void NotificationCenter::removeObserver(int token)
{
    // A token that matches no entry leaves the list unchanged.
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).token == token) {
            m_entries.removeAt(i);
            return;
        }
    }
}

void NotificationCenter::removeObserver(QObject *owner)
{
    if (!owner)
        return;
    m_entries.removeIf([owner](const Entry &e) { return e.ownerKey == owner; });
}

void NotificationCenter::post(const QString &name, QObject *object, const QVariantMap &userInfo)
{
    Notification notification{name, object, userInfo};
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        qCWarning(lcNotifications) << "NotificationCenter: notification" << name
                             << "posted off the main thread; delivering it on the main thread";
        // If the sender is destroyed before the queued delivery runs, the post is dropped; a post
        // with no sender is always delivered.
        QPointer<QObject> guard(object);
        const bool hadObject = object != nullptr;
        QMetaObject::invokeMethod(m_context, [this, notification, guard, hadObject]() mutable {
            if (hadObject && !guard)
                return;   // the sender is gone; nobody can tell it apart any more
            deliver(notification);
        }, Qt::QueuedConnection);
        return;
    }
    deliver(notification);
}

void NotificationCenter::deliver(const Notification &notification)
{
    const QList<Entry> observers = m_entries;   // changes during delivery take effect next time
    for (const Entry &e : observers) {
        // hasOwner tells an owner that was never given apart from one that has since been
        // destroyed; hasSender does the same for senders.
        if (e.hasOwner && !e.owner)
            continue;   // owner destroyed (possibly by an earlier observer of this post)
        if (!e.name.isEmpty() && e.name != notification.name)
            continue;
        // Senders match by identity, and an observer of a sender that no longer exists matches
        // nothing.
        if (e.hasSender && (!e.sender || e.sender.data() != notification.object))
            continue;
        if (e.cb)
            e.cb(notification);
    }
}

int NotificationCenter::observerCount() const
{
    int n = 0;
    // Entries whose owner is gone but which still await removal are not counted.
    for (const Entry &e : m_entries)
        if (!e.hasOwner || e.owner)
            ++n;
    return n;
}

} // namespace platform
