/*
 * Pages through views and search results and keeps them in the cache. search replaces the cached
 * results with a first page; loadMore asks for the page at the offset stored for a key, and
 * appendNextPage joins it to the cached tasks. Other operations can run during a wait, so what was
 * noted before it is compared with the store afterwards, and a page that no longer fits is dropped
 * or leads to a reload.
 */
#include "store/Store.h"
#include "store/ViewMaps.h"

#include "api/API.h"
#include "api/RecordsJson.h"

namespace {

const QString searchKey = QStringLiteral("search");
const QString searchLimit = QStringLiteral("200");

QList<QPair<QString, QString>> searchItems(const QString& query)
{
    return {{QStringLiteral("view"), QStringLiteral("all")}, {QStringLiteral("q"), query}, {QStringLiteral("limit"), searchLimit}};
}

QString nextPagePath(const QString& key, const QString& query, qint64 offset, const QString& view,
                     const std::optional<QString>& listId)
{
    QList<QPair<QString, QString>> items;
    if (key == searchKey) {
        items = searchItems(query);
    } else {
        items.append({QStringLiteral("view"), view});
        if (listId)
            items.append({QStringLiteral("list_id"), *listId});
    }
    if (offset >= 1)
        items.append({QStringLiteral("offset"), QString::number(offset)});
    return API::tasksPath(items);
}

}  // namespace

QCoro::Task<API::Page> API::search(QString query) const
{
    // The coroutine holds this only as a pointer, so the copy keeps the request usable if the API
    // it was called on is a temporary that goes away during the wait.
    const API self = *this;
    const Answer answer = co_await self.send(QStringLiteral("GET"), tasksPath(searchItems(query)));
    co_return json::decode<Page>(answer.body);
}

QCoro::Task<API::Page> API::nextPage(QString key, QString query, qint64 offset, QString view,
                                     std::optional<QString> listId) const
{
    const API self = *this;
    const Answer answer = co_await self.send(QStringLiteral("GET"), nextPagePath(key, query, offset, view, listId));
    co_return json::decode<Page>(answer.body);
}

QCoro::Task<> Store::loadMore(QString key)
{
    const auto found = nextOffsets().constFind(key);
    if (found == nextOffsets().constEnd())
        co_return;
    const qint64 offset = *found;
    // One page per key at a time: a second call while the first waits would ask for the same
    // offset.
    if (loadingMore().contains(key))
        co_return;
    QSet<QString> loading = loadingMore();
    loading.insert(key);
    setLoadingMore(std::move(loading));

    co_await appendNextPage(key, offset);

    loading = loadingMore();
    loading.remove(key);
    setLoadingMore(std::move(loading));
}

QCoro::Task<> Store::appendNextPage(QString key, qint64 offset)
{
    const QString query = searchQuery();
    const ViewRequest request = viewRequest(key);
    const std::optional<API::Page> page = co_await fetchMore(false, key, query, offset, request.view, request.listId);
    if (!page)
        co_return;

    // The cache may have moved on while the page was on its way: a reload of the view or another
    // page has set another offset, or a new search has replaced the results.
    const auto current = nextOffsets().constFind(key);
    if (current == nextOffsets().constEnd() || *current != offset)
        co_return;
    // Two queries can share an offset such as 200, so the offset check alone would let the old
    // query's page in.
    if (key == searchKey && searchQuery() != query)
        co_return;

    // A page of another revision does not continue the cached part: the view changed on the server.
    const auto revision = revisions().constFind(key);
    const std::optional<qint64> firstRevision =
        revision == revisions().constEnd() ? std::nullopt : std::optional<qint64>(*revision);
    if (firstRevision != page->rev) {
        if (key == searchKey)
            co_await search(query);
        else
            co_await loadView(key);
        co_return;
    }

    Views cached = views();
    QList<TaskItem>& tasks = cached[key];
    // With A, B cached and a page of B, C, the view becomes A, B, C and keeps its own copy of B.
    QSet<QUuid> known;
    for (const TaskItem& task : tasks)
        known.insert(task.id);
    for (const TaskItem& task : page->tasks) {
        if (!known.contains(task.id))
            tasks.append(task);
    }
    setViews(std::move(cached));

    setNextOffsets(withEntry(nextOffsets(), key, page->nextOffset));
    saveKept();
}

QCoro::Task<> Store::search(QString query, QPointer<Cancellation> cancellation)
{
    // QCoro tasks cannot be cancelled: a search that a newer one has replaced drops its answer.
    const quint64 sequence = ++m_searchSequence;
    // Noted now because a QPointer turns null when its object is destroyed, which later counts as
    // cancelled, while a search started without one must go on.
    const bool cancellable = !cancellation.isNull();

    setSearchQuery(query);
    setSearchFailed(false);
    Views cached = views();
    cached.remove(searchKey);
    setViews(std::move(cached));
    QMap<QString, qint64> offsets = nextOffsets();
    offsets.remove(searchKey);
    setNextOffsets(std::move(offsets));
    // An empty query only clears: the raised sequence makes a search still under way drop its
    // answer.
    if (query.isEmpty())
        co_return;

    const std::optional<API::Page> page = co_await fetchSearch(true, query);
    if (sequence != m_searchSequence)
        co_return;
    if (cancellable && (cancellation.isNull() || cancellation->isCancelled()))
        co_return;
    // endSession clears the query without raising the sequence, so the sequence check alone would
    // let results in after the session has ended.
    if (searchQuery() != query)
        co_return;
    if (!page) {
        setSearchFailed(true);
        co_return;
    }

    cached = views();
    cached.insert(searchKey, page->tasks);
    setViews(std::move(cached));
    setNextOffsets(withEntry(nextOffsets(), searchKey, page->nextOffset));
    // appendNextPage compares this revision with that of the next page before it joins the two.
    setRevisions(withEntry(revisions(), searchKey, page->rev));
}
