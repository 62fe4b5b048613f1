#include "store/Store.h"
#include "store/ViewMaps.h"

#include "api/API.h"
#include "api/RecordsJson.h"

#include <QTextBoundaryFinder>
#include <QUrl>
#include <algorithm>

namespace {

const QString inboxKey = QStringLiteral("inbox");
const QString listsKey = QStringLiteral("lists");
const QString openTasksLimit = QStringLiteral("5000");

// Tasks checked off less than a second ago keep their place in a reloaded view until the tick takes
// them out, even when the server has already stopped listing them as open. They come back done: the
// tick takes out only done copies, and an open one put back would stay for good.
QList<TaskItem> keepTicking(QList<TaskItem> fresh, const QList<TaskItem>& cached, const QSet<QUuid>& ticking)
{
    if (ticking.isEmpty())
        return fresh;
    QSet<QUuid> freshIds;
    for (const TaskItem& task : fresh)
        freshIds.insert(task.id);
    for (qsizetype i = 0; i < cached.size(); ++i) {
        if (!ticking.contains(cached[i].id) || freshIds.contains(cached[i].id))
            continue;
        TaskItem task = cached[i];
        task.done = true;
        fresh.insert(std::min(i, fresh.size()), task);
    }
    return fresh;
}

// Puts merged under key unless the cache already holds exactly that, so that observers of an
// unchanged view are not told of a change.
void storeMerged(Store::Views& views, const QString& key, const QList<TaskItem>& merged)
{
    const auto found = views.constFind(key);
    if (found == views.constEnd() || *found != merged)
        views.insert(key, merged);
}

QString openTasksPath()
{
    return API::tasksPath({{QStringLiteral("view"), QStringLiteral("open")}, {QStringLiteral("limit"), openTasksLimit}});
}

QString viewPagePath(const QString& view, const std::optional<QString>& listId)
{
    QList<QPair<QString, QString>> items{{QStringLiteral("view"), view}};
    if (listId)
        items.append({QStringLiteral("list_id"), *listId});
    if (view != QLatin1String("done"))
        items.append({QStringLiteral("limit"), openTasksLimit});
    return API::tasksPath(items);
}

}  // namespace

QString API::tasksPath(const QList<QPair<QString, QString>>& items)
{
    // Every character but the unreserved ones is escaped: a "+" left as it is reads as a space on
    // the server, and "&", "=" or "#" inside a value would cut it short.
    QByteArray query;
    for (const auto& [name, value] : items) {
        if (!query.isEmpty())
            query += '&';
        query += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return QStringLiteral("/tasks?") + QString::fromLatin1(query);
}

QCoro::Task<QList<TaskItem>> API::openTasks() const
{
    const API self = *this;
    const Answer answer = co_await self.send(QStringLiteral("GET"), openTasksPath());
    co_return json::decode<Page>(answer.body).tasks;
}

QCoro::Task<API::Page> API::viewPage(QString view, std::optional<QString> listId) const
{
    const API self = *this;
    const Answer answer = co_await self.send(QStringLiteral("GET"), viewPagePath(view, listId));
    co_return json::decode<Page>(answer.body);
}

QString viewKey(std::optional<qint64> listId)
{
    if (!listId)
        return inboxKey;
    return QStringLiteral("list:") + QString::number(*listId);
}

ViewRequest viewRequest(const QString& key)
{
    if (key == QLatin1String("today") || key == inboxKey || key == QLatin1String("done"))
        return {key, std::nullopt};
    const QString view = key.startsWith(QLatin1String("list:")) ? QStringLiteral("list") : QStringLiteral("done");
    // The prefix is five characters as the user sees them, whatever their encoding.
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, key);
    qsizetype start = 0;
    for (int i = 0; i < 5 && start >= 0 && start < key.size(); ++i)
        start = characters.toNextBoundary();
    return {view, start < 0 || start >= key.size() ? QString() : key.mid(start)};
}

QCoro::Task<> Store::enter(QString key)
{
    QMap<QString, qint64> counts = active();
    counts[key] = counts.value(key, 0) + 1;
    setActive(std::move(counts));
    co_await loadView(key);
}

void Store::leave(const QString& key)
{
    QMap<QString, qint64> counts = active();
    const qint64 count = counts.value(key, 1) - 1;
    if (count <= 0)
        counts.remove(key);
    else
        counts[key] = count;
    setActive(std::move(counts));
}

QCoro::Task<> Store::loadView(QString key)
{
    if (!token())
        co_return;
    if (key == listsKey) {
        co_await fillLists();
        co_return;
    }

    const ViewRequest request = viewRequest(key);
    const quint64 ticket = ++m_loadTickets;
    const quint64 changes = m_changesMade;
    const bool sentAll = pending().isEmpty();
    const std::optional<API::Page> page = co_await fetchPage(true, request.view, request.listId);
    if (!page)
        co_return;
    // The views hold changes that the server has not seen yet; its answer would undo them on
    // screen until the queue is sent. An answer to a request that left while changes waited may
    // have been made before the server took them, even when the queue has emptied since: the
    // forced reload that follows the queue's last answer loads the view again.
    if (!sentAll || !pending().isEmpty())
        co_return;
    // The same goes for a change made, and maybe sent already, while this request was out; and an
    // answer to a later load of the view is newer than this one. Nothing is lost by dropping it:
    // the change's new state reloads the view, the later load has filled it.
    if (m_changesMade != changes || m_appliedLoads.value(key) > ticket)
        co_return;
    m_appliedLoads.insert(key, ticket);

    setNextOffsets(withEntry(nextOffsets(), key, page->nextOffset));

    setRevisions(withEntry(revisions(), key, page->rev));

    Views cached = views();
    // Only an open view has a tick that takes a kept task out again; a done view keeps what the
    // server sends, or a task cleared within a second of its check-off would stay there for good.
    const bool open = !key.startsWith(QLatin1String("done"));
    storeMerged(cached, key, open ? keepTicking(page->tasks, cached.value(key), ticking()) : page->tasks);
    setViews(std::move(cached));

    QSet<QString> loadedKeys = loaded();
    loadedKeys.insert(key);
    setLoaded(std::move(loadedKeys));
    saveKept();
}

QCoro::Task<> Store::fillLists()
{
    const quint64 ticket = ++m_loadTickets;
    const quint64 changes = m_changesMade;
    const bool sentAll = pending().isEmpty();
    const std::optional<QList<TaskItem>> tasks = co_await fetchOpenTasks(true);
    if (!tasks)
        co_return;
    // The rules of a first page (loadView).
    if (!sentAll || !pending().isEmpty() || m_changesMade != changes)
        co_return;

    // Every list of the state gets its view, also one without open tasks.
    QMap<QString, QList<TaskItem>> groups{{inboxKey, {}}};
    if (state()) {
        for (const TaskList& list : state()->lists)
            groups.insert(viewKey(list.id), {});
    }
    for (const TaskItem& task : *tasks)
        groups[viewKey(task.listId)].append(task);

    Views cached = views();
    QSet<QString> loadedKeys = loaded();
    for (auto group = groups.cbegin(); group != groups.cend(); ++group) {
        // A view that a later load has filled keeps that newer answer.
        if (m_appliedLoads.value(group.key()) > ticket)
            continue;
        m_appliedLoads.insert(group.key(), ticket);
        storeMerged(cached, group.key(), keepTicking(group.value(), cached.value(group.key()), ticking()));
        loadedKeys.insert(group.key());
    }
    loadedKeys.insert(listsKey);
    setViews(std::move(cached));
    setLoaded(std::move(loadedKeys));
    saveKept();
}
