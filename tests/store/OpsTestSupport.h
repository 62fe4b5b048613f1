#pragma once

#include "SyncTestSupport.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

// Fixtures of the task operations and list commands: tasks and views written in a short form, and a
// signed-in store whose fake server takes every change of the tasks named A to E and X.

namespace ops {

// Tasks are written as "B" (an open Inbox task titled B), "C/7" (in list 7) and "E*" (done); a
// view as its tasks in order, separated by spaces. The same name always gives the same id.
inline const QDateTime earlier{QDate(2024, 4, 30), QTime(18, 0), Qt::UTC};

inline QString listName(qint64 id)
{
    return QStringLiteral("List %1").arg(id);
}

inline TaskItem task(const QString& shape)
{
    QString rest = shape;
    TaskItem item;
    item.done = rest.endsWith(u'*');
    if (item.done) {
        rest.chop(1);
        item.doneAt = earlier;
    }
    if (rest.contains(u'/')) {
        item.listId = rest.section(u'/', 1).toLongLong();
        item.list = listName(*item.listId);
        rest = rest.section(u'/', 0, 0);
    }
    item.id = uuidFor(rest);
    item.title = rest;
    item.createdAt = earlier;
    item.updatedAt = earlier;
    return item;
}

using Shape = QMap<QString, QString>;  // view key -> "A B* C/7"

inline Store::Views viewsOf(const Shape& shape)
{
    Store::Views views;
    for (auto it = shape.begin(); it != shape.end(); ++it) {
        QList<TaskItem>& tasks = views[it.key()];
        for (const QString& item : it.value().split(u' ', Qt::SkipEmptyParts))
            tasks.append(task(item));
    }
    return views;
}

inline QString describe(const TaskItem& item)
{
    QString text = item.title;
    if (item.listId)
        text += u'/' + QString::number(*item.listId);
    if (item.done)
        text += u'*';
    // Every copy carries the name of its own list (none in the Inbox), and a done time when done.
    if (item.list != (item.listId ? std::optional<QString>(listName(*item.listId)) : std::nullopt))
        text += QStringLiteral("(list name %1)").arg(item.list.value_or(QStringLiteral("none")));
    if (item.done != item.doneAt.has_value())
        text += QStringLiteral("(doneAt)");
    return text;
}

inline Shape shown(const Store::Views& views)
{
    Shape shape;
    for (auto it = views.begin(); it != views.end(); ++it) {
        QStringList items;
        for (const TaskItem& item : it.value())
            items.append(describe(item));
        shape.insert(it.key(), items.join(u' '));
    }
    return shape;
}

// A state holding lists 7 and 8.
inline State listsState(qint64 rev = 1)
{
    return syncState(rev, QStringLiteral("2024-05-01"), {TaskList{7, listName(7), 3, 1}, TaskList{8, listName(8), 0, 0}});
}

// One queued change as a test expects it: method, task name, exact body.
struct Change {
    QString method;
    QString task;
    std::optional<QByteArray> body;
};

inline QStringList linesOf(const QList<Change>& changes)
{
    QStringList lines;
    for (const Change& change : changes)
        lines.append(change.method + u' ' + taskPath(change.task) + u' ' + QString::fromUtf8(change.body.value_or("-")));
    return lines;
}

inline QStringList linesOf(const QList<Store::Pending>& queue)
{
    QStringList lines;
    for (const Store::Pending& change : queue)
        lines.append(change.method + QStringLiteral(" /tasks/") + change.task.toString(QUuid::WithoutBraces).toLower() +
                     u' ' + QString::fromUtf8(change.body.value_or("-")));
    return lines;
}

// The task changes the fake received, as linesOf writes them.
inline QStringList changeLinesSent(const FakeTransport& fake)
{
    QStringList lines;
    for (const FakeTransport::Request& request : fake.requests()) {
        if (request.path().startsWith(QLatin1String("/tasks/")))
            lines.append(request.method + u' ' + request.path() + u' ' + QString::fromUtf8(request.body.value_or("-")));
    }
    return lines;
}

inline QCoro::Task<HttpResponse> countRequest(Transport inner, HttpRequest request, std::shared_ptr<int> inFlight)
{
    ++*inFlight;
    try {
        QCoro::Task<HttpResponse> answer = inner(std::move(request));
        HttpResponse response = co_await std::move(answer);
        --*inFlight;
        co_return response;
    } catch (...) {
        --*inFlight;
        throw;
    }
}

// The transport with a count of the requests on their way.
inline Transport counted(Transport inner, std::shared_ptr<int> inFlight)
{
    return [inner, inFlight](HttpRequest request) { return countRequest(inner, std::move(request), inFlight); };
}

// A signed-in store holding listsState(), whose server takes every change of the tasks A to E and
// X and answers listsState() for the state.
struct OpsStore : SyncStore {
    std::shared_ptr<int> inFlight = std::make_shared<int>(0);

    OpsStore()
    {
        store->setTransport(counted(fake.transport(), inFlight));
        store->setState(listsState());
        fake.on(QStringLiteral("GET"), QStringLiteral("/state"), FakeTransport::Answer::ok(stateBody(listsState())));
        for (const QString& method : {QStringLiteral("PUT"), QStringLiteral("PATCH"), QStringLiteral("DELETE")}) {
            for (const QString& name : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                                        QStringLiteral("D"), QStringLiteral("E"), QStringLiteral("X")})
                fake.on(method, taskPath(name), FakeTransport::Answer::ok());
        }
        // Changes of tasks a test makes (new ids) take these, one each.
        for (int i = 0; i < 20; ++i)
            fake.enqueue(FakeTransport::Answer::ok());
    }

    // Lets the refreshes that the operations started run until the queue is sent.
    void sendQueue()
    {
        runUntil([&] { return store->pending().isEmpty() && !store->flushing(); });
    }

    // No refresh may still wait for an answer once the store and its fake are gone.
    ~OpsStore() { settle(); }

    // Lets every refresh that was started run to its end (held answers must be released first).
    void settle()
    {
        for (int round = 0; round < 1000; ++round) {
            QCoreApplication::processEvents();
            if (*inFlight == 0 && fake.held().isEmpty()) {
                QCoreApplication::processEvents();
                if (*inFlight == 0)
                    return;
            }
            if (!fake.held().isEmpty() && round > 100)
                fake.releaseAll();
        }
        ADD_FAILURE() << "requests still on their way";
    }
};

}  // namespace ops
