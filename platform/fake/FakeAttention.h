#pragma once
// Attention for tests: numbers requests like the live backend and records every request,
// cancellation and activation; changes nothing on screen.

#include "platform/Attention.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

namespace platform {

class FakeAttention : public Attention
{
public:
    struct Request
    {
        qint64 number = 0;
        QPointer<QWidget> window;
    };

    qint64 requestUserAttention(QWidget *window) override
    {
        if (!window)
            return 0;
        const qint64 number = ++m_lastRequest;
        m_requests.append({number, window});
        m_open.insert(number);
        return number;
    }
    void cancelUserAttentionRequest(qint64 request) override
    {
        m_cancelled.append(request);
        m_open.remove(request);
    }
    void activateApplication(QWidget *window) override { m_activations.append(window); }

    const QList<Request> &requests() const { return m_requests; }
    const QList<qint64> &cancelled() const { return m_cancelled; }
    const QList<QPointer<QWidget>> &activations() const { return m_activations; }
    // Requests made and not cancelled.
    bool isOpen(qint64 request) const { return m_open.contains(request); }
    int openCount() const { return int(m_open.size()); }

private:
    qint64 m_lastRequest = 0;
    QList<Request> m_requests;
    QList<qint64> m_cancelled;
    QSet<qint64> m_open;
    QList<QPointer<QWidget>> m_activations;
};

} // namespace platform
