#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

// Stops the requests of an operation that was overtaken. QCoro tasks cannot be cancelled, so the
// owner of an operation keeps one of these, hands it to its requests and cancels it; a request in
// flight then fails with CancellationError, and one started afterwards fails before it is sent.
class Cancellation : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void cancel();
    bool isCancelled() const { return m_cancelled; }

Q_SIGNALS:
    void cancelled();  // emitted once, by the first cancel()

private:
    bool m_cancelled = false;
};

// One HTTP request as the request builder made it, handed whole to a transport. Every request is
// sent past any local cache, straight to the network.
struct HttpRequest {
    QString method;
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;  // in the order they were set
    std::optional<QByteArray> body;
    int timeoutMs = 30000;  // the longest the transfer may stay without progress
    QPointer<Cancellation> cancellation;  // none: the request runs to its end

    std::optional<QByteArray> header(const QByteArray& name) const;  // name compared without case
};

// The whole answer: its body and, for an HTTP answer, its status.
struct HttpResponse {
    QByteArray body;
    std::optional<int> status;  // none when the answer was not HTTP
};

// Performs a request; fails with TransportError or CancellationError.
using Transport = std::function<QCoro::Task<HttpResponse>(HttpRequest)>;

// The application's transport: one long-lived QNetworkAccessManager on the main thread. Redirects
// are followed only within the same origin, so the bearer token never reaches another host; the
// answer of a redirect to another origin is given back as it came (its 3xx status and body).
Transport defaultTransport();
