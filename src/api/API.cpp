#include "api/API.h"

#include "api/ErrorDetail.h"
#include "api/Errors.h"
#include "api/HttpStatusText.h"
#include "api/RecordsJson.h"
#include "api/TextRules.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A transport writes header values as they stand: a line break in one (a pasted token ending in a
// newline, a crafted one) would end the header early and let the rest be read as headers of its own.
bool fitsInAHeader(const QByteArray& value)
{
    return !value.contains('\r') && !value.contains('\n') && !value.contains('\0');
}

HttpRequest makeRequest(const API& api, const QString& method, const QString& path,
                        const std::optional<QByteArray>& body, const std::optional<QString>& entityTag)
{
    const QUrl url(trimBlanks(api.server) + QStringLiteral("/api") + path, QUrl::StrictMode);
    if (!url.isValid())
        throw APIError(0, QCoreApplication::translate("API", "Invalid server address"));
    // The transport also reads file:, data: and qrc: addresses: a server address of another scheme
    // would send the token nowhere useful and take a local file for the server's answer. An address
    // without a scheme stays a relative one, which the transport refuses.
    const QString scheme = url.scheme();
    if (!scheme.isEmpty() && scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) != 0
        && scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        throw APIError(0, QCoreApplication::translate("API", "The server address must begin with http:// or https://"));

    HttpRequest request;
    request.method = method;
    request.url = url;
    request.timeoutMs = 30000;
    request.cancellation = api.cancellation;
    if (api.token)
        request.headers.append(qMakePair(QByteArray("Authorization"), "Bearer " + api.token->toUtf8()));
    if (entityTag)
        request.headers.append(qMakePair(QByteArray("If-None-Match"), entityTag->toUtf8()));
    if (body) {
        request.body = *body;
        request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    }
    for (const auto& [name, value] : request.headers) {
        if (!fitsInAHeader(value)) {
            const QString text = QCoreApplication::translate(
                "API", "The request was not sent: its %1 header holds a line break or a null character.");
            throw APIError(0, text.arg(QString::fromLatin1(name)));
        }
    }
    return request;
}

// None when the cached day is text that no header can carry: the server's state is then asked for
// whole, since a tag that cannot be sent would stop every later state request.
std::optional<QString> entityTagOf(const State& state)
{
    const QString tag = QStringLiteral("\"%1.%2\"").arg(state.rev).arg(state.today);
    if (!fitsInAHeader(tag.toUtf8()))
        return std::nullopt;
    return tag;
}

QString listPath(qint64 id)
{
    return QStringLiteral("/lists/") + QString::number(id);
}

}  // namespace

QCoro::Task<API::Answer> API::send(QString method, QString path, std::optional<QByteArray> body,
                                   std::optional<QString> entityTag) const
{
    // The caller's value may be a temporary that is gone once this coroutine first suspends.
    const API self = *this;
    HttpRequest request = makeRequest(self, method, path, body, entityTag);
    const Transport transport = self.transport ? *self.transport : defaultTransport();
    const HttpResponse response = co_await transport(std::move(request));

    const int status = response.status.value_or(0);
    if ((status >= 200 && status <= 299) || status == 304)
        co_return Answer{response.body, status};
    throw APIError(status, errorDetail(response.body).value_or(httpStatusText(status)));
}

// The endpoints below use this API value only up to their first suspension, inside send(), which
// copies it; what they need afterwards lives in their own frames.

QCoro::Task<std::optional<State>> API::state(std::optional<State> cached) const
{
    std::optional<QString> entityTag;
    if (cached)
        entityTag = entityTagOf(*cached);
    const Answer answer = co_await send(QStringLiteral("GET"), QStringLiteral("/state"), std::nullopt, entityTag);
    if (answer.status == 304)
        co_return std::nullopt;
    co_return json::decode<State>(answer.body);
}

QCoro::Task<State> API::createList(QString name) const
{
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("name"), name}}).toJson(QJsonDocument::Compact);
    const Answer answer = co_await send(QStringLiteral("POST"), QStringLiteral("/lists"), body);
    co_return json::decode<State>(answer.body);
}

QCoro::Task<State> API::deleteList(qint64 id) const
{
    const Answer answer = co_await send(QStringLiteral("DELETE"), listPath(id));
    co_return json::decode<State>(answer.body);
}

QCoro::Task<State> API::moveListToInbox(qint64 id) const
{
    const Answer answer = co_await send(QStringLiteral("POST"), listPath(id) + QStringLiteral("/move-to-inbox"));
    co_return json::decode<State>(answer.body);
}

QCoro::Task<State> API::clearDone(QString key) const
{
    const Answer answer = co_await send(QStringLiteral("DELETE"), QStringLiteral("/lists/") + key + QStringLiteral("/done"));
    co_return json::decode<State>(answer.body);
}

QCoro::Task<State> API::renameList(qint64 id, QString name) const
{
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("name"), name}}).toJson(QJsonDocument::Compact);
    const Answer answer = co_await send(QStringLiteral("PATCH"), listPath(id), body);
    co_return json::decode<State>(answer.body);
}

QCoro::Task<State> API::moveList(qint64 id, std::optional<qint64> after) const
{
    const QJsonValue place = after ? QJsonValue(*after) : QJsonValue(QJsonValue::Null);
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("after"), place}}).toJson(QJsonDocument::Compact);
    const Answer answer = co_await send(QStringLiteral("PATCH"), listPath(id), body);
    co_return json::decode<State>(answer.body);
}

QCoro::Task<Me> API::me() const
{
    const Answer answer = co_await send(QStringLiteral("GET"), QStringLiteral("/me"));
    co_return json::decode<Me>(answer.body);
}

QCoro::Task<QString> API::postForToken(QString path, QJsonObject body) const
{
    const QByteArray bytes = QJsonDocument(body).toJson(QJsonDocument::Compact);
    const Answer answer = co_await send(QStringLiteral("POST"), path, bytes);
    co_return json::decode<Session>(answer.body).token;
}
