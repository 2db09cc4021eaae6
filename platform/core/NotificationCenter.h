#pragma once
// One main-thread notification centre: named notifications with an optional sender and a user-info
// dictionary. post() delivers synchronously, in registration order, to a copy of the observer list
// taken when the post starts (observers added or removed during delivery take effect next time),
// except that an observer whose owner has been destroyed is never called. A post from another
// thread is logged and delivered later on the main thread.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace platform {

struct Notification
{
    QString name;
    QObject *object = nullptr;   // the sender, or nullptr
    QVariantMap userInfo;
};

inline const QString kApplicationWillTerminateNotification =
    QStringLiteral("NSApplicationWillTerminateNotification");

class NotificationCenter
{
public:
    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter &) = delete;
    NotificationCenter &operator=(const NotificationCenter &) = delete;

    static NotificationCenter &defaultCenter();   // never destroyed

    // Observes name (every name when empty) from sender (any sender when nullptr). The observer
    // is removed automatically when owner is destroyed. Answers a token for removeObserver.
    int addObserver(QObject *owner, const QString &name, QObject *sender,
                    std::function<void(const Notification &)> callback);
    void removeObserver(int token);
    void removeObserver(QObject *owner);   // every observation of owner

    void post(const QString &name, QObject *object = nullptr, const QVariantMap &userInfo = {});

    int observerCount() const;

private:
    struct Entry { int token; QPointer<QObject> owner; bool hasOwner; QString name;
                   QPointer<QObject> sender; bool hasSender; std::function<void(const Notification &)> cb;
                   const QObject *ownerKey = nullptr; };   // ownerKey: identity only, never dereferenced
    void deliver(const Notification &notification);

    QList<Entry> m_entries;
    int m_next = 1;
    QObject *m_context;   // receives owners' destroyed() signals; lives as long as the centre
};

} // namespace platform
