/*
 * Settles what a failed request does to the store, and runs the account and session requests
 * through fetchWith. Each request gets a client that api() builds from the server, token and
 * transport held at that moment.
 */
#include "store/Store.h"

#include "api/Errors.h"
#include "store/UserErrorText.h"

API Store::api() const
{
    return API{server(), token(), transport()};
}

void Store::dropFailedFetch(const std::exception_ptr& error, qint64 notedGeneration, bool quiet)
{
    // The session the request belonged to is over: its outcome, a 401 included, is no one's business.
    if (generation() != notedGeneration)
        return;
    try {
        std::rethrow_exception(error);
    } catch (const APIError& apiError) {
        // Checked before quiet, so a 401 ends the session even for a background request; other
        // errors fall through to the message.
        if (apiError.status() == 401) {
            endSession(false);
            return;
        }
    } catch (...) {
    }
    if (quiet || isCancellation(error))
        return;
    setMessage(userErrorText(error));
}

QCoro::Task<std::optional<Me>> Store::fetchMe(bool quiet)
{
    return fetchWith<Me>(quiet, [](API api) { return api.me(); });
}

QCoro::Task<std::optional<QByteArray>> Store::deleteAccount(bool quiet)
{
    return fetchWith<QByteArray>(quiet, [](API api) -> QCoro::Task<QByteArray> {
        const API::Answer answer = co_await api.send(QStringLiteral("DELETE"), QStringLiteral("/me"));
        co_return answer.body;
    });
}

QCoro::Task<std::optional<QString>> Store::fetchSession(bool quiet, QString path, QJsonObject body)
{
    // Captured by value: this function is no coroutine, so its parameters are gone once it returns
    // a task that may still be running.
    return fetchWith<QString>(quiet, [path, body](API api) { return api.postForToken(path, body); });
}
