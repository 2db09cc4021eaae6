#pragma once
// One web request as an ephemeral session: its own network access, no cache read or written,
// nothing kept after the answer. Call get() on a thread that runs an event loop; the answer comes
// on that thread, once, from the event loop (never from within get()).

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>

namespace platform {

namespace WebRequest {

// The error code of a request that got no answer in time (the network layer's timeout code).
inline constexpr qint64 kTimeoutError = 4;

struct Response
{
    QByteArray data;     // the body received (possibly partial when error is set)
    qint64 error = 0;    // 0: no error, else the network layer's error code
    QString errorText;   // a description for logs when error is set
};

// Sends a GET request for url. A transfer that receives nothing for transferTimeoutMs is
// abandoned with kTimeoutError. finished is called exactly once.
void get(const QUrl &url, int transferTimeoutMs, std::function<void(const Response &)> finished);

} // namespace WebRequest
} // namespace platform
