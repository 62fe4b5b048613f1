#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QCoroTask>
#include <functional>
#include <optional>

// One HTTP request as the request builder made it, handed whole to a transport.
struct HttpRequest {
    QString method;
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;  // in the order they were set
    std::optional<QByteArray> body;
    int timeoutMs = 30000;

    std::optional<QByteArray> header(const QByteArray& name) const;
};

// The whole answer: its body and, for an HTTP answer, its status.
struct HttpResponse {
    QByteArray body;
    std::optional<int> status;  // none when the answer was not HTTP
};

// Performs a request; fails with TransportError or CancellationError.
using Transport = std::function<QCoro::Task<HttpResponse>(HttpRequest)>;

// The application's transport: one long-lived QNetworkAccessManager on the main thread.
Transport defaultTransport();
