/*
 * Sends list commands to the server and shows the State each one answers with. The commands go
 * through run, which first flushes the queued changes, then sends, then applies the answer; its
 * result is empty on success and holds the message otherwise. moveLists sends one command per
 * moved list, in turn.
 */
#include "store/Store.h"

#include "api/Errors.h"
#include "store/UserErrorText.h"

namespace {

// The error must not be null, as rethrowing a null pointer is undefined; run calls this only once
// a request has thrown.
bool isUnauthorized(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const APIError& apiError) {
        return apiError.status() == 401;
    } catch (...) {
        return false;
    }
}

}  // namespace

QCoro::Task<std::optional<QString>> Store::run(Command op)
{
    const QString sessionEnded = tr("Session ended");
    // signIn and endSession raise the generation, so a different value after a wait means that the
    // session this command was for is gone.
    const qint64 noted = generation();

    const FlushResult flushed = co_await flush();
    if (generation() != noted)
        co_return sessionEnded;
    // A list command answers with the server's whole state, which would not yet hold the changes
    // still waiting here; applied, it would undo them on screen.
    if (!flushed.emptied && !pending().isEmpty()) {
        const QString wait = tr("Wait for your changes to sync, then try again.");
        showToast(wait);
        co_return wait;
    }

    std::optional<State> answered;
    std::exception_ptr failure;
    // Taken before sending, so that answers rank by when they were asked for: if ticket 6 is
    // applied while 5 is under way, applyState ignores the answer to 5.
    const quint64 ticket = ++m_stateTickets;
    try {
        // Awaited by name: GCC 12 may destroy a temporary argument inside co_await twice.
        QCoro::Task<State> request = op(api());
        answered = co_await std::move(request);
    } catch (...) {
        failure = std::current_exception();
    }

    if (generation() != noted)
        co_return sessionEnded;
    if (answered) {
        QCoro::Task<> applying = applyState(std::move(*answered), true, ticket);
        co_await std::move(applying);
        co_return std::nullopt;
    }
    if (isUnauthorized(failure)) {
        endSession(false);
        co_return sessionEnded;
    }
    // Unlike the fetch wrappers, a command the user asked for reports every failure, even one
    // that only says the request was cut short.
    const QString text = userErrorText(failure);
    showToast(text);
    co_return text;
}

QCoro::Task<bool> Store::createList(QString name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        co_return false;
    QCoro::Task<std::optional<QString>> creating = run([trimmed](API api) { return api.createList(trimmed); });
    const std::optional<QString> failed = co_await std::move(creating);
    co_return !failed;
}

QCoro::Task<std::optional<QString>> Store::deleteList(qint64 id)
{
    return run([id](API api) { return api.deleteList(id); });
}

QCoro::Task<std::optional<QString>> Store::moveListToInbox(qint64 id)
{
    return run([id](API api) { return api.moveListToInbox(id); });
}

QCoro::Task<std::optional<QString>> Store::clearDone(qint64 id)
{
    return run([id](API api) { return api.clearDone(QString::number(id)); });
}

QCoro::Task<> Store::moveLists(QSet<qsizetype> from, qsizetype to)
{
    if (!state())
        co_return;
    const QList<TaskList> lists = state()->lists;
    if (!isValidMove(lists.size(), from, to))
        co_return;

    QSet<qint64> moved;
    for (qsizetype offset : from)
        moved.insert(lists[offset].id);
    const QList<TaskList> reordered = moveOffsets(lists, from, to);

    const qint64 noted = generation();
    for (qsizetype i = 0; i < reordered.size(); ++i) {
        if (!moved.contains(reordered[i].id))
            continue;
        // run also waits while it applies an answer and reports success even if the session ended
        // meanwhile; without this check the next move would go out under the new session.
        if (generation() != noted)
            co_return;
        const qint64 id = reordered[i].id;
        // With B, D, A, C as the new order and B and D moved, B goes out with no predecessor, then
        // D after B, which is in place by then.
        const std::optional<qint64> after = i == 0 ? std::nullopt : std::optional<qint64>(reordered[i - 1].id);
        QCoro::Task<std::optional<QString>> moving = run([id, after](API api) { return api.moveList(id, after); });
        const std::optional<QString> failed = co_await std::move(moving);
        if (failed)
            co_return;
    }
}
