#include "store/Store.h"

QCoro::Task<std::optional<QList<TaskItem>>> Store::fetchOpenTasks(bool quiet)
{
    return fetchWith<QList<TaskItem>>(quiet, [](API api) { return api.openTasks(); });
}

QCoro::Task<std::optional<API::Page>> Store::fetchPage(bool quiet, QString view, std::optional<QString> listId)
{
    return fetchWith<API::Page>(quiet, [view, listId](API api) { return api.viewPage(view, listId); });
}

QCoro::Task<std::optional<API::Page>> Store::fetchSearch(bool quiet, QString query)
{
    return fetchWith<API::Page>(quiet, [query](API api) { return api.search(query); });
}

QCoro::Task<std::optional<API::Page>> Store::fetchMore(bool quiet, QString key, QString query, qint64 offset,
                                                       QString view, std::optional<QString> listId)
{
    return fetchWith<API::Page>(quiet, [key, query, offset, view, listId](API api) {
        return api.nextPage(key, query, offset, view, listId);
    });
}

QCoro::Task<std::optional<QByteArray>> Store::sendTimeZone(bool quiet)
{
    return fetchWith<QByteArray>(quiet, [](API api) { return api.setTimeZone(); });
}

QCoro::Task<std::optional<std::optional<State>>> Store::fetchState(bool quiet)
{
    return fetchWith<std::optional<State>>(quiet, [](API api) { return api.state(std::nullopt); });
}

QCoro::Task<std::optional<std::optional<State>>> Store::fetch(
    bool quiet, std::function<QCoro::Task<std::optional<State>>(API)> request)
{
    return fetchWith<std::optional<State>>(quiet, std::move(request));
}
