/*
 * Sends each GET on its own QNetworkAccessManager with caching switched off, both for loading and
 * saving. When the reply finishes, it passes the reply's body, error code and error text to the
 * callback, then frees the reply and the manager.
 */
#include "platform/WebRequest.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace platform::WebRequest {

// Callers compare Response::error with the header's constant, so it must stay equal to Qt's
// timeout code.
static_assert(kTimeoutError == QNetworkReply::TimeoutError);

void get(const QUrl &url, int transferTimeoutMs, std::function<void(const Response &)> finished)
{
    auto *manager = new QNetworkAccessManager;
    manager->setCache(nullptr);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(transferTimeoutMs);
    QNetworkReply *reply = manager->get(request);
    QObject::connect(reply, &QNetworkReply::finished, manager, [reply, manager, finished = std::move(finished)] {
        finished(Response{reply->readAll(), reply->error(), reply->errorString()});
        // The reply is still emitting finished at this point, so both objects are freed later from
        // the event loop rather than deleted here.
        reply->deleteLater();
        manager->deleteLater();
    });
}

} // namespace platform::WebRequest
