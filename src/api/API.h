#pragma once

#include "api/Records.h"
#include "platform/Transport.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <optional>

// The request builder: a plain value made afresh for every request from the Store's current
// server address, token and transport.
struct API {
    // Every field has a default so that a value can be made from its first fields alone.
    QString server = {};
    std::optional<QString> token = std::nullopt;
    std::optional<Transport> transport = std::nullopt;  // none = defaultTransport()
    QPointer<Cancellation> cancellation = nullptr;  // when cancelled, the request in flight fails with CancellationError

    // One page of tasks from the task listing.
    struct Page {
        QList<TaskItem> tasks;
        std::optional<qint64> nextOffset;
        std::optional<qint64> rev;
    };

    // A successful answer: a status from 200 to 299, or 304.
    struct Answer {
        QByteArray body;
        int status = 0;
    };

    // Sends method to the server address followed by "/api" and path (already percent-encoded where
    // it holds a query). Fails with APIError, TransportError or CancellationError; a request whose
    // address is not one or whose header values hold a line break or a null character is refused
    // with APIError status 0 before the transport sees it. The API value may be a temporary: the
    // coroutine keeps its own copy.
    QCoro::Task<Answer> send(QString method, QString path, std::optional<QByteArray> body = std::nullopt,
                             std::optional<QString> entityTag = std::nullopt) const;

    // None on 304. The entity tag of cached is left out when its day could not go in a header.
    QCoro::Task<std::optional<State>> state(std::optional<State> cached) const;
    QCoro::Task<State> createList(QString name) const;
    QCoro::Task<State> deleteList(qint64 id) const;
    QCoro::Task<State> moveListToInbox(qint64 id) const;
    QCoro::Task<State> clearDone(QString key) const;  // "inbox" or a decimal list id
    // PATCH "/lists/<id>" with {"name": name}, the name as typed (not trimmed, possibly empty).
    QCoro::Task<State> renameList(qint64 id, QString name) const;
    // PATCH "/lists/<id>" with {"after": the id of the list to stand behind, or null for first}.
    QCoro::Task<State> moveList(qint64 id, std::optional<qint64> after) const;

    // Task views, paging and search: GET "/tasks?" with its query items in the order given, each
    // name and value percent-encoded ("+" too, so that it cannot read as a space).
    static QString tasksPath(const QList<QPair<QString, QString>>& items);
    // Every open task ("view" open, "limit" 5000): the tasks of the answer page.
    QCoro::Task<QList<TaskItem>> openTasks() const;
    // The first page of a view: "view", then "list_id" when given, then "limit" 5000 unless done.
    QCoro::Task<Page> viewPage(QString view, std::optional<QString> listId) const;
    // The first page of a search: "view" all, "q", "limit" 200.
    QCoro::Task<Page> search(QString query) const;
    // The page at offset: a search repeats its query with "limit" 200; other views send "view" and
    // "list_id" as given and no limit. An offset below 1 sends no "offset" item.
    QCoro::Task<Page> nextPage(QString key, QString query, qint64 offset, QString view,
                               std::optional<QString> listId) const;

    // PATCH "/me" with {"tz": the device's time zone}: the answer's body.
    QCoro::Task<QByteArray> setTimeZone() const;
    // One queued task change: method to "/tasks/" + the task's lower-case UUID with the stored body
    // bytes. The answer's body is not read.
    QCoro::Task<> sendChange(QString method, QUuid task, std::optional<QByteArray> body) const;

    // GET "/me": the signed-in account.
    QCoro::Task<Me> me() const;
    // POSTs body as JSON to path and gives the bearer token of the Session it answers.
    QCoro::Task<QString> postForToken(QString path, QJsonObject body) const;
};
