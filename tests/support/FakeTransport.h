#pragma once

#include "api/Errors.h"
#include "platform/Transport.h"

#include "QtPrinters.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

// A scripted transport for tests. It records every request as the request builder handed it over
// and answers from a script, chosen when the request arrives: the handlers registered with on()
// first (the latest matching one), then the queue of enqueue()d answers in order. A request that
// nothing answers fails the test. Answers arrive from the event loop, never inside the call that
// sent the request, as real ones do. An answer can be held until the test releases it, so races are
// played out in the order the test chooses; a held request whose Cancellation is cancelled fails
// with CancellationError.
//
//     FakeTransport fake;
//     fake.on("GET", "/state", FakeTransport::Answer::ok(stateJson));
//     fake.enqueue(FakeTransport::Answer::detail(404, "Task not found").held());
//     store.setTransport(fake.transport());
//     ...
//     fake.release(fake.held().first());
class FakeTransport {
public:
    // What one request gets.
    struct Answer {
        std::variant<HttpResponse, TransportError, CancellationError> outcome;
        bool hold = false;

        static Answer ok(QByteArray body = {});  // status 200
        static Answer status(int status, QByteArray body = {});
        static Answer detail(int status, const QString& detail);  // body {"detail": detail}
        static Answer notHttp(QByteArray body = {});  // an answer without an HTTP status
        static Answer failure(TransportError::Kind kind = TransportError::Kind::NoConnection);
        static Answer cancelled();

        Answer held() const;  // the same answer, waiting for release()
    };

    // One request as the transport got it.
    struct Request {
        QString method;
        QUrl url;
        QByteArray rawUrl;  // fully encoded, as it goes on the wire
        QList<QPair<QByteArray, QByteArray>> headers;
        std::optional<QByteArray> body;
        int timeoutMs = 0;

        std::optional<QByteArray> header(const QByteArray& name) const;  // name compared without case
        // The encoded path and query after the first "/api", such as "/tasks?view=inbox&limit=50".
        QString apiPath() const;
        QString path() const;  // apiPath() without its query
        QJsonValue json() const;  // the body read as JSON; undefined when there is none or it is not JSON
    };

    using Handler = std::function<Answer(const Request&)>;

    FakeTransport();

    // The transport to hand to an API value or the Store; copies share this fake's script and record.
    Transport transport() const;

    // Answers a request whose method matches and whose apiPath() (when path holds a "?") or path()
    // (otherwise) equals path.
    void on(const QString& method, const QString& path, Handler handler);
    void on(const QString& method, const QString& path, const Answer& answer);
    // Answers the next request that no handler takes.
    void enqueue(const Answer& answer);
    // While on, every answer is held, also for requests that nothing scripted yet.
    void setHolding(bool holding);

    // Every request so far, in the order they were sent.
    const QList<Request>& requests() const;
    // Indexes into requests() of the requests waiting for release().
    QList<qsizetype> held() const;
    // Lets a held request have its scripted answer, or the one given here.
    void release(qsizetype index);
    void release(qsizetype index, const Answer& answer);
    void releaseAll();

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};
