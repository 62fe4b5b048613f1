#include "store/Store.h"

#include "api/API.h"
#include "api/RecordsJson.h"
#include "store/UserErrorText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

namespace {

QString deviceTimeZone()
{
    return QString::fromUtf8(QTimeZone::systemTimeZoneId());
}

}  // namespace

QCoro::Task<QByteArray> API::setTimeZone() const
{
    const API self = *this;
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("tz"), deviceTimeZone()}}).toJson(QJsonDocument::Compact);
    const Answer answer = co_await self.send(QStringLiteral("PATCH"), QStringLiteral("/me"), body);
    co_return answer.body;
}

QCoro::Task<> Store::refresh(bool force)
{
    if (!token())
        co_return;
    const qint64 g = generation();

    if (!me() || !me()->accountId) {
        const std::optional<Me> fetched = co_await fetchMe(true);
        if (fetched) {
            try {
                claim(*fetched);
            } catch (...) {
                setMessage(errorDescription(std::current_exception()));
                co_return;
            }
            setMe(fetched);
            try {
                disk().write(*fetched, QStringLiteral("me.json"));
            } catch (...) {
                // The account is fetched again at the next start.
            }
        }
        // Without the account the refresh goes on: the flush waits for the account's folder.
    }
    if (generation() != g || !token())
        co_return;

    const FlushResult flushed = co_await flush();
    if (!flushed.emptied)
        co_return;
    if (generation() != g)
        co_return;

    // After sent changes the cached revision says nothing about what the server now holds.
    std::optional<State> cached;
    if (!force && !flushed.sent)
        cached = state();
    const quint64 ticket = ++m_stateTickets;
    // Made before it is awaited: GCC 12 destroys a lambda turned into a std::function argument
    // twice when that happens inside the co_await expression.
    QCoro::Task<std::optional<std::optional<State>>> request =
        fetch(true, [cached](API api) { return api.state(cached); });
    const std::optional<std::optional<State>> fetched = co_await request;
    if (!fetched || !*fetched)
        co_return;
    co_await applyState(**fetched, force || flushed.sent, ticket);
}

QCoro::Task<> Store::applyState(State state, bool force)
{
    return applyState(std::move(state), force, ++m_stateTickets);
}

bool Store::takesState(quint64 ticket)
{
    if (ticket < m_appliedState)
        return false;
    m_appliedState = ticket;
    return true;
}

QCoro::Task<> Store::applyState(State next, bool force, quint64 ticket)
{
    if (!takesState(ticket))
        co_return;
    const bool reload = force || !state() || state()->rev != next.rev || state()->today != next.today;
    setState(next);
    saveKept();

    if (!tzSent() && deviceTimeZone() != next.tz) {
        // Marked before sending: the update is tried once per session, whatever its outcome.
        setTzSent(true);
        const std::optional<QByteArray> accepted = co_await sendTimeZone(true);
        if (accepted) {
            if (me())
                editMe([](std::optional<Me>& account) { account->tz = deviceTimeZone(); });
            const quint64 zoneTicket = ++m_stateTickets;
            const std::optional<std::optional<State>> zoned = co_await fetchState(true);
            if (zoned && *zoned && takesState(zoneTicket))
                setState(**zoned);
        }
    }

    if (reload) {
        const QStringList keys = active().keys();
        for (const QString& key : keys)
            co_await loadView(key);
    }
}
