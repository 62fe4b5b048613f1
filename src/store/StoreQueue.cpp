#include "store/Store.h"

#include "api/API.h"
#include "api/Errors.h"
#include "store/UserErrorText.h"

#include <QJsonDocument>
#include <QTimer>

namespace {

// What one answer does to the head of the queue.
enum class Outcome { Drop, DropWithToast, Stop, EndSession };

Outcome outcomeOf(const std::exception_ptr& error, const QString& method)
{
    if (!error)
        return Outcome::Drop;
    try {
        std::rethrow_exception(error);
    } catch (const APIError& apiError) {
        const int status = apiError.status();
        if (status == 401)
            return Outcome::EndSession;
        // The server timed out waiting for the request, is overloaded or broken: the change waits
        // for a later attempt.
        if (status == 408 || status == 429 || status >= 500)
            return Outcome::Stop;
        // A change or delete of a task the server no longer has has nothing left to do.
        if (status == 404 && method != QLatin1String("PUT"))
            return Outcome::Drop;
        return Outcome::DropWithToast;
    } catch (...) {
        // No answer at all (no connection, time-out, cancellation): nothing is known of the change.
        return Outcome::Stop;
    }
}

// Runs a refresh that nobody awaits; nothing it throws may escape into the event loop.
QCoro::Task<> runDetached(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

}  // namespace

QCoro::Task<> API::sendChange(QString method, QUuid task, std::optional<QByteArray> body) const
{
    const API self = *this;
    co_await self.send(method, QStringLiteral("/tasks/") + task.toString(QUuid::WithoutBraces).toLower(), body);
}

void Store::enqueue(QUuid task, QString method, std::optional<QJsonObject> body)
{
    if (detached())
        return;
    std::optional<QByteArray> bytes;
    if (body)
        bytes = QJsonDocument(*body).toJson(QJsonDocument::Compact);

    ++m_changesMade;
    QList<Pending> queue = pending();
    queue.append(Pending{QUuid::createUuid(), task, std::move(method), std::move(bytes)});
    setPending(std::move(queue));
    saveKept();

    // Deferred: the caller finishes its own changes before the refresh looks at the store.
    QTimer::singleShot(0, this, [this] { runDetached(refresh(false)); });
}

QCoro::Task<Store::FlushResult> Store::flush()
{
    if (flushing())
        co_return FlushResult{false, false};
    if (detached())
        co_return FlushResult{false, false};
    // Changes in the root folder are not yet known to belong to this session's account: they go
    // out once the refresh has claimed the account's own folder.
    if (usesKeychain() && disk() == root() && !pending().isEmpty()) {
        setWaiting(true);
        co_return FlushResult{false, false};
    }

    const qint64 g = generation();
    setFlushing(true);
    if (pending().isEmpty()) {
        finishFlush(g);
        co_return FlushResult{true, false};
    }

    bool handled = false;
    for (;;) {
        const Pending head = pending().first();
        std::exception_ptr error;
        try {
            co_await api().sendChange(head.method, head.task, head.body);
        } catch (...) {
            error = std::current_exception();
        }

        if (generation() != g) {
            finishFlush(g);
            co_return FlushResult{false, handled};
        }
        const Outcome outcome = outcomeOf(error, head.method);
        if (outcome == Outcome::EndSession) {
            endSession(false);
            finishFlush(g);
            co_return FlushResult{false, false};
        }
        if (outcome == Outcome::Stop) {
            finishFlush(g);
            co_return FlushResult{false, handled};
        }
        if (outcome == Outcome::DropWithToast)
            showToast(userErrorText(error));

        // The queue may have been replaced while the change was on its way (a restore, a merge);
        // only the change that was answered may leave it.
        if (!pending().isEmpty() && pending().first() == head) {
            QList<Pending> queue = pending();
            queue.removeFirst();
            setPending(std::move(queue));
        }
        if (pending().isEmpty()) {
            finishFlush(g);
            co_return FlushResult{true, true};
        }
        handled = true;
    }
}

void Store::finishFlush(qint64 g)
{
    setFlushing(false);
    if (generation() == g)
        setWaiting(!pending().isEmpty());
}
