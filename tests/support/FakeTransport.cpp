/*
 * Plays the network for a client under test: each request is recorded, given a scripted answer,
 * and answered through the event loop or held until the test releases it. A request runs as the
 * coroutine answer(), which looks up its answer, suspends in WaitForAnswer, and is resumed by
 * resolve(), whether that is called at once, by release() or by a cancellation. All state sits in
 * Shared, owned jointly by the FakeTransport, the transport functions it hands out and the running
 * coroutines, so a late request never touches a destroyed object.
 */
#include "FakeTransport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <coroutine>
#include <gtest/gtest.h>

namespace {

// The life of one request inside the fake, from its arrival to its answer.
struct Pending {
    std::optional<FakeTransport::Answer> answer;
    bool held = false;
    // Set once and never cleared; it keeps a waiter from being resumed twice.
    bool resolved = false;  // its answer is on its way back
    std::coroutine_handle<> waiter;
    QMetaObject::Connection onCancel;
};

struct Handled {
    QString method;
    QString path;
    FakeTransport::Handler handler;
};

}  // namespace

struct FakeTransport::Shared {
    QList<Request> requests;
    // Both lists grow together and never shrink, so an index from held() stays good for release().
    QList<std::shared_ptr<Pending>> pending;  // parallel to requests
    QList<Handled> handlers;
    QList<Answer> queue;
    bool holding = false;

    std::optional<Answer> scriptedAnswer(const Request& request)
    {
        // Searched from the newest, so a later on() overrides an earlier one for the same method
        // and path. Handlers answer any number of times and come before the queue, whose answers
        // are used up one by one.
        for (auto it = handlers.crbegin(); it != handlers.crend(); ++it) {
            // A handler for "/tasks" matches whatever the query is; one for "/tasks?offset=50"
            // matches only that exact query.
            const QString target = it->path.contains(u'?') ? request.apiPath() : request.path();
            if (it->method == request.method && it->path == target)
                return it->handler(request);
        }
        if (!queue.isEmpty())
            return queue.takeFirst();
        return std::nullopt;
    }
};

namespace {

FakeTransport::Request recordOf(const HttpRequest& request)
{
    return {request.method, request.url, request.url.toEncoded(), request.headers, request.body, request.timeoutMs};
}

// Answers from the event loop, as a real transport does.
void resolve(Pending& pending, FakeTransport::Answer answer)
{
    pending.answer = std::move(answer);
    pending.resolved = true;
    QObject::disconnect(pending.onCancel);
    // Resuming from a timer keeps the client's code from running inside release() or inside the
    // call that sent the request. Events must be processed before the answer is seen.
    QTimer::singleShot(0, [waiter = pending.waiter] { waiter.resume(); });
}

struct WaitForAnswer {
    std::shared_ptr<Pending> pending;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter)
    {
        // Must be stored before resolve(), which copies the handle into its timer.
        pending->waiter = waiter;
        if (!pending->held)
            resolve(*pending, *pending->answer);
    }
    void await_resume() const noexcept {}
};

QCoro::Task<HttpResponse> answer(std::shared_ptr<FakeTransport::Shared> shared, HttpRequest request)
{
    // A request cancelled beforehand is not recorded and uses up no queued answer.
    if (request.cancellation && request.cancellation->isCancelled())
        throw CancellationError();

    const FakeTransport::Request record = recordOf(request);
    auto pending = std::make_shared<Pending>();
    // The handler runs on arrival, even for a request that will be held, and before the request is
    // added to requests().
    pending->answer = shared->scriptedAnswer(record);
    // The switch is read only here, so setHolding(false) does not free requests already held.
    pending->held = shared->holding || (pending->answer && pending->answer->hold);
    if (!pending->answer && !pending->held) {
        ADD_FAILURE() << "FakeTransport: nothing scripted for " << record.method.toStdString() << ' '
                      << record.rawUrl.toStdString();
        pending->answer = FakeTransport::Answer::failure(TransportError::Kind::Other);
    }
    // Only a held request can still be cancelled; any other is resolved as soon as it suspends. No
    // suspension lies between this connection and co_await, so the waiter is set by the time a
    // cancellation comes in.
    if (pending->held && request.cancellation) {
        pending->onCancel = QObject::connect(request.cancellation.data(), &Cancellation::cancelled,
                                             request.cancellation.data(), [pending] {
                                                 if (!pending->resolved)
                                                     resolve(*pending, FakeTransport::Answer::cancelled());
                                             });
    }
    shared->requests.append(record);
    shared->pending.append(pending);

    // Named: GCC 12 destroys a braced temporary awaiter twice.
    WaitForAnswer wait{pending};
    co_await wait;

    const FakeTransport::Answer result = *pending->answer;
    if (const auto* response = std::get_if<HttpResponse>(&result.outcome))
        co_return *response;
    if (const auto* failure = std::get_if<TransportError>(&result.outcome))
        throw *failure;
    throw std::get<CancellationError>(result.outcome);
}

}  // namespace

FakeTransport::Answer FakeTransport::Answer::ok(QByteArray body)
{
    return status(200, std::move(body));
}

FakeTransport::Answer FakeTransport::Answer::status(int status, QByteArray body)
{
    return {HttpResponse{std::move(body), status}};
}

FakeTransport::Answer FakeTransport::Answer::detail(int status, const QString& detail)
{
    const QJsonObject object{{QStringLiteral("detail"), detail}};
    return Answer::status(status, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

FakeTransport::Answer FakeTransport::Answer::notHttp(QByteArray body)
{
    return {HttpResponse{std::move(body), std::nullopt}};
}

FakeTransport::Answer FakeTransport::Answer::failure(TransportError::Kind kind)
{
    return {TransportError(kind, QStringLiteral("fake transport failure"))};
}

FakeTransport::Answer FakeTransport::Answer::cancelled()
{
    return {CancellationError()};
}

FakeTransport::Answer FakeTransport::Answer::held() const
{
    Answer copy = *this;
    copy.hold = true;
    return copy;
}

std::optional<QByteArray> FakeTransport::Request::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

QString FakeTransport::Request::apiPath() const
{
    const QString target = QString::fromLatin1(url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment));
    const qsizetype api = target.indexOf(QLatin1String("/api"));
    return api < 0 ? target : target.mid(api + 4);
}

QString FakeTransport::Request::path() const
{
    const QString target = apiPath();
    // Without a query indexOf gives -1, and left(-1) returns the whole string.
    return target.left(target.indexOf(u'?'));
}

QJsonValue FakeTransport::Request::json() const
{
    if (!body)
        return QJsonValue(QJsonValue::Undefined);
    // Wrapped in an array so that bare strings and numbers read too.
    const QJsonDocument document = QJsonDocument::fromJson("[" + *body + "]");
    // An empty body becomes "[]" with no element, and "1,2" becomes two; both count as not JSON.
    if (!document.isArray() || document.array().size() != 1)
        return QJsonValue(QJsonValue::Undefined);
    return document.array().first();
}

FakeTransport::FakeTransport() : m_shared(std::make_shared<Shared>()) {}

Transport FakeTransport::transport() const
{
    // Captures the shared state rather than this, so the function may outlive the FakeTransport.
    return [shared = m_shared](HttpRequest request) { return answer(shared, std::move(request)); };
}

void FakeTransport::on(const QString& method, const QString& path, Handler handler)
{
    m_shared->handlers.append({method, path, std::move(handler)});
}

void FakeTransport::on(const QString& method, const QString& path, const Answer& answer)
{
    on(method, path, [answer](const Request&) { return answer; });
}

void FakeTransport::enqueue(const Answer& answer)
{
    m_shared->queue.append(answer);
}

void FakeTransport::setHolding(bool holding)
{
    m_shared->holding = holding;
}

const QList<FakeTransport::Request>& FakeTransport::requests() const
{
    return m_shared->requests;
}

QList<qsizetype> FakeTransport::held() const
{
    QList<qsizetype> result;
    for (qsizetype i = 0; i < m_shared->pending.size(); ++i) {
        if (!m_shared->pending[i]->resolved)
            result.append(i);
    }
    return result;
}

void FakeTransport::release(qsizetype index)
{
    // A failed ASSERT returns from this function only; the calling test runs on with the failure
    // recorded.
    ASSERT_TRUE(index >= 0 && index < m_shared->pending.size()) << "no request " << index;
    Pending& pending = *m_shared->pending[index];
    ASSERT_TRUE(pending.answer) << "request " << index << " has no answer to release; give one";
    release(index, *pending.answer);
}

void FakeTransport::release(qsizetype index, const Answer& answer)
{
    ASSERT_TRUE(index >= 0 && index < m_shared->pending.size()) << "no request " << index;
    Pending& pending = *m_shared->pending[index];
    // Also fails when a cancellation has already answered the request.
    ASSERT_FALSE(pending.resolved) << "request " << index << " is not held";
    resolve(pending, answer);
}

void FakeTransport::releaseAll()
{
    // held() returns its own list, so resolving requests during the loop does not disturb it. A
    // request held without a scripted answer records a failure and stays held.
    for (qsizetype index : held())
        release(index);
}
