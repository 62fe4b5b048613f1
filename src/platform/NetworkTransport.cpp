#include "platform/NetworkTransport.h"

#include "platform/TransportErrors.h"

#include <QCoreApplication>
#include <QCoroNetwork>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <memory>

namespace {

// Qt reports its transfer timeout with the same code as abort(); a reply we aborted carries this mark.
constexpr char abortedMark[] = "tessalineAborted";

// Made on first use and owned by the application object, so it goes away with the application at the
// end of main(), never inside a continuation that its own reply's finished() signal resumed.
QNetworkAccessManager& sharedManager()
{
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
}

QNetworkRequest networkRequest(const HttpRequest& request)
{
    QNetworkRequest result(request.url);
    result.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    result.setTransferTimeout(request.timeoutMs);
    // Redirects are followed here, not by Qt: its default policy would follow one to another host
    // with the Authorization header, and its same-origin policy fails a redirect to another origin
    // without the answer's body.
    result.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto& [name, value] : request.headers)
        result.setRawHeader(name, value);
    return result;
}

QNetworkReply* start(QNetworkAccessManager& manager, const QNetworkRequest& networkRequest,
                     const HttpRequest& request)
{
    // sendCustomRequest sends the method as it stands and adds no header of its own; post() and put()
    // would add a form Content-Type to a request without a body.
    const QByteArray method = request.method.toLatin1();
    if (request.body)
        return manager.sendCustomRequest(networkRequest, method, *request.body);
    return manager.sendCustomRequest(networkRequest, method);
}

// Failures on the way (the connection, a proxy, a redirect, a broken transfer) make any status and
// body that arrived before them worthless. The codes Qt derives from a 4xx or 5xx status are not
// among them: such an answer arrived whole.
bool failedInTransit(QNetworkReply::NetworkError error)
{
    const int code = int(error);
    if (code >= 1 && code <= 99)
        return true;
    if (code >= 101 && code <= 199)
        return error != QNetworkReply::ProxyAuthenticationRequiredError;
    return error == QNetworkReply::ProtocolFailure;
}

TransportError transportError(const QNetworkReply& reply)
{
    using Kind = TransportError::Kind;
    switch (reply.error()) {
    case QNetworkReply::ConnectionRefusedError:
        return TransportError(Kind::Refused, reply.errorString());
    case QNetworkReply::HostNotFoundError:
        return TransportError(Kind::HostNotFound, reply.errorString());
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:  // our own abort was told apart before
        return TransportError(Kind::TimedOut, QCoreApplication::translate("Transport", "The request timed out."));
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        return TransportError(Kind::NoConnection, reply.errorString());
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
        return TransportError(Kind::UnsupportedURL, reply.errorString());
    default:
        return TransportError(Kind::Other, reply.errorString());
    }
}

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

// As many as Qt's own policies follow.
constexpr int redirectLimit = 50;

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool sameOrigin(const QUrl& from, const QUrl& to)
{
    const auto defaultPort = [](const QUrl& url) {
        return url.scheme() == QLatin1String("https") ? 443 : url.scheme() == QLatin1String("http") ? 80 : -1;
    };
    return from.scheme() == to.scheme() && from.host() == to.host() && from.port(defaultPort(from)) == to.port(defaultPort(to));
}

// The request a followed redirect makes, by the rules Qt's own policies follow: 307 and 308 repeat
// the method with its body, any other asks with GET (HEAD stays HEAD) and no body.
HttpRequest redirected(HttpRequest request, const QUrl& target, int status)
{
    request.url = target;
    if (status != 307 && status != 308 && request.method != QLatin1String("HEAD")) {
        request.method = QStringLiteral("GET");
        request.body.reset();
        request.headers.removeIf([](const QPair<QByteArray, QByteArray>& header) {
            return header.first.compare("Content-Type", Qt::CaseInsensitive) == 0;
        });
    }
    return request;
}

// A redirect within the server's origin is followed. One to another origin is never followed, so the
// bearer token stays with the server it was made for; its answer comes back as the 3xx it is, body
// and all, for the request builder to turn into an APIError.
QCoro::Task<HttpResponse> sendOverNetwork(HttpRequest request)
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    for (int redirects = 0;; ++redirects) {
        if (request.cancellation && request.cancellation->isCancelled())
            throw CancellationError();

        // Deleted later, never at once: QCoro resumes this coroutine inside the reply's finished() signal.
        const std::unique_ptr<QNetworkReply, DeleteLater> reply(start(sharedManager(), networkRequest(request), request));
        if (request.cancellation) {
            QNetworkReply* raw = reply.get();
            QObject::connect(request.cancellation.data(), &Cancellation::cancelled, raw, [raw] {
                raw->setProperty(abortedMark, true);
                raw->abort();
            });
        }

        co_await reply.get();

        if (reply->property(abortedMark).toBool())
            throw CancellationError();
        if (failedInTransit(reply->error()))
            throw transportError(*reply);
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) {
            if (reply->error() != QNetworkReply::NoError)
                throw transportError(*reply);
            co_return HttpResponse{reply->readAll(), std::nullopt};
        }

        const int code = status.toInt();
        const QUrl location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        const QUrl target = request.url.resolved(location);
        if (isRedirect(code) && location.isValid() && !location.isEmpty() && sameOrigin(request.url, target)) {
            if (redirects == redirectLimit)
                throw TransportError(TransportError::Kind::Other,
                                     QCoreApplication::translate("Transport", "The server redirected the request too many times."));
            request = redirected(std::move(request), target, code);
            continue;
        }
        co_return HttpResponse{reply->readAll(), code};
    }
}

}  // namespace

Transport networkTransport()
{
    return sendOverNetwork;
}
