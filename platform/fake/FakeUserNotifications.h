#pragma once
// User notifications for tests: records every notification it is asked to deliver, in order. The
// latest one is the one a desktop would still show.

#include "platform/UserNotifications.h"

#include <QList>

namespace platform {

class FakeUserNotifications : public UserNotifications
{
public:
    struct Delivered
    {
        QString title;
        QString text;
    };

    void deliverNotification(const QString &title, const QString &text) override
    {
        m_delivered.append({title, text});
    }

    const QList<Delivered> &delivered() const { return m_delivered; }
    void clear() { m_delivered.clear(); }

private:
    QList<Delivered> m_delivered;
};

} // namespace platform
