#include "SyncTestSupport.h"
#include "support/DevServer.h"

#include <QJsonArray>

// The sync engine against the development server over real HTTP. The changes are queued the way
// the task operations queue them: the request bodies they make, handed to enqueue.

namespace {

const QString email = QStringLiteral("ada@example.com");

QJsonObject fault(const QString& method, const QString& path, int count, const QString& action, int status = 500)
{
    QJsonObject rule{{QStringLiteral("method"), method},
                     {QStringLiteral("path"), path},
                     {QStringLiteral("count"), count},
                     {QStringLiteral("action"), action}};
    if (action == QLatin1String("status"))
        rule.insert(QStringLiteral("status"), status);
    return rule;
}

QString lower(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toLower();
}

// One change as the task operations would queue it.
struct Change {
    QUuid task;
    QString method;
    std::optional<QJsonObject> body;
};

Change put(const QString& name, const QString& title)
{
    return {uuidFor(name), QStringLiteral("PUT"), QJsonObject{{QStringLiteral("title"), title}, {QStringLiteral("done"), false}}};
}

Change patch(const QString& name, QJsonObject body)
{
    return {uuidFor(name), QStringLiteral("PATCH"), std::move(body)};
}

Change remove(const QString& name)
{
    return {uuidFor(name), QStringLiteral("DELETE"), std::nullopt};
}

// "METHOD /api/tasks/<uuid>" as the server logs it.
QString line(const Change& change)
{
    return change.method + QStringLiteral(" /api/tasks/") + lower(change.task);
}

// The application's store, signed in to the devserver; the account is claimed by its first refresh.
struct EndToEnd {
    DevServer server;
    DevServer::Account account = server.addAccount(email);
    StoreWorld world;
    std::unique_ptr<Store> store;
    qint64 seen = 0;  // the last log entry looked at

    EndToEnd()
    {
        // The account lives in the device's zone, so that no time-zone update joins the requests.
        server.request(QStringLiteral("POST"), QStringLiteral("/_test/tz"),
                       QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("tz"), SyncStore::deviceZone()}});
        world.keychain->items.insert(QStringLiteral("server"), server.baseUrl().toUtf8());
        world.signIn(account.token);
        store = world.make();
    }

    ~EndToEnd() { runUntilRequestsEnd(); }

    // Waits for the refreshes that nobody awaits to have run into the failure: they all start at
    // once, and the first one's flush keeps the others out.
    void settle()
    {
        runUntil([&] { return store->waiting() && !store->flushing(); });
    }

    void enqueue(const QList<Change>& changes)
    {
        for (const Change& change : changes)
            store->enqueue(change.task, change.method, change.body);
    }

    // The requests the server got since the last call (test controls are not logged).
    QJsonArray log()
    {
        const DevServer::Answer answer =
            server.request(QStringLiteral("GET"), QStringLiteral("/_test/log?since=") + QString::number(seen));
        const QJsonArray requests = answer.json.toObject().value(QStringLiteral("requests")).toArray();
        if (!requests.isEmpty())
            seen = requests.last().toObject().value(QStringLiteral("seq")).toInteger();
        return requests;
    }

    // "METHOD path status" of each logged request; with the query when asked.
    QStringList logLines(bool withQuery = false)
    {
        QStringList lines;
        for (const QJsonValue& entry : log()) {
            const QJsonObject request = entry.toObject();
            lines.append(request.value(QStringLiteral("method")).toString() + u' ' +
                         request.value(withQuery ? QStringLiteral("target") : QStringLiteral("path")).toString() + u' ' +
                         QString::number(request.value(QStringLiteral("status")).toInt()));
        }
        return lines;
    }

    void addFault(const QJsonObject& rule)
    {
        ASSERT_EQ(server.request(QStringLiteral("POST"), QStringLiteral("/_test/faults"), rule).status, 200);
    }
    void clearFaults() { server.request(QStringLiteral("DELETE"), QStringLiteral("/_test/faults")); }

    // "title/done" of every task of the account, open ones first, as the server holds them.
    QStringList serverTasks()
    {
        const DevServer::Answer answer = server.request(
            QStringLiteral("GET"), QStringLiteral("/api/tasks?view=all&limit=5000"), std::nullopt, account.token);
        QStringList tasks;
        for (const QJsonValue& task : answer.json.toObject().value(QStringLiteral("tasks")).toArray()) {
            tasks.append(task.toObject().value(QStringLiteral("title")).toString() +
                         (task.toObject().value(QStringLiteral("done")).toBool() ? QStringLiteral("/done") : QString()));
        }
        return tasks;
    }

    QList<Store::Pending> pendingOnDisk() const
    {
        return store->disk().read<QList<Store::Pending>>(QStringLiteral("pending.json")).value_or(QList<Store::Pending>{});
    }
};

QStringList tasksOf(const QList<Store::Pending>& queue)
{
    QStringList lines;
    for (const Store::Pending& change : queue)
        lines.append(change.method + QStringLiteral(" /api/tasks/") + lower(change.task));
    return lines;
}

QStringList linesOf(const QList<Change>& changes)
{
    QStringList lines;
    for (const Change& change : changes)
        lines.append(line(change));
    return lines;
}

TEST(SyncEndToEnd, ChangesMadeOfflineWaitOnDiskAndGoOutInOrderAfterARestart)
{
    EndToEnd e2e;
    runTask(e2e.store->refresh(false));
    ASSERT_NE(e2e.store->disk(), e2e.store->root());
    ASSERT_TRUE(e2e.store->state());
    const Disk accountFolder = e2e.store->disk();

    // The server stops answering.
    e2e.addFault(fault(QStringLiteral("*"), QStringLiteral("/api/*"), 1000, QStringLiteral("status"), 503));
    const QList<Change> changes{put(QStringLiteral("milk"), QStringLiteral("Milk")),
                                put(QStringLiteral("bread"), QStringLiteral("Bread")),
                                put(QStringLiteral("eggs"), QStringLiteral("Eggs")),
                                patch(QStringLiteral("milk"), {{QStringLiteral("done"), true}}),
                                patch(QStringLiteral("bread"), {{QStringLiteral("title"), QStringLiteral("Rye bread")}}),
                                remove(QStringLiteral("eggs"))};
    e2e.enqueue(changes);
    e2e.settle();
    runTask(e2e.store->refresh(true));
    EXPECT_EQ(tasksOf(e2e.pendingOnDisk()), linesOf(changes));
    e2e.log();

    // A restart restores the queue from "pending.json".
    e2e.store.reset();
    e2e.store = e2e.world.make();
    EXPECT_EQ(e2e.store->disk(), accountFolder);
    EXPECT_EQ(tasksOf(e2e.store->pending()), linesOf(changes));
    EXPECT_TRUE(e2e.store->waiting());

    // The server answers again: one refresh sends everything, in order, once.
    e2e.clearFaults();
    runTask(e2e.store->refresh(false));

    QStringList expected{QStringLiteral("PUT /api/tasks/%1 201").arg(lower(uuidFor(QStringLiteral("milk")))),
                         QStringLiteral("PUT /api/tasks/%1 201").arg(lower(uuidFor(QStringLiteral("bread")))),
                         QStringLiteral("PUT /api/tasks/%1 201").arg(lower(uuidFor(QStringLiteral("eggs")))),
                         line(changes[3]) + QStringLiteral(" 200"), line(changes[4]) + QStringLiteral(" 200"),
                         line(changes[5]) + QStringLiteral(" 204"), QStringLiteral("GET /api/state 200")};
    EXPECT_EQ(e2e.logLines(), expected);
    EXPECT_TRUE(e2e.store->pending().isEmpty());
    EXPECT_TRUE(e2e.pendingOnDisk().isEmpty());
    EXPECT_FALSE(e2e.store->waiting());
    EXPECT_EQ(e2e.serverTasks(), (QStringList{QStringLiteral("Rye bread"), QStringLiteral("Milk/done")}));
}

TEST(SyncEndToEnd, AnUnreachableServerKeepsTheQueue)
{
    EndToEnd e2e;
    runTask(e2e.store->refresh(false));
    const QString address = e2e.server.baseUrl();
    // Nothing listens on port 9 of the loopback interface.
    e2e.store->setServer(QStringLiteral("http://127.0.0.1:9"));
    const QList<Change> changes{put(QStringLiteral("milk"), QStringLiteral("Milk")),
                                patch(QStringLiteral("milk"), {{QStringLiteral("note"), QStringLiteral("2 litres")}})};
    e2e.enqueue(changes);
    e2e.settle();
    EXPECT_EQ(tasksOf(e2e.pendingOnDisk()), linesOf(changes));
    e2e.log();

    e2e.store->setServer(address);
    runTask(e2e.store->refresh(false));
    EXPECT_EQ(e2e.logLines(), (QStringList{line(changes[0]) + QStringLiteral(" 201"), line(changes[1]) + QStringLiteral(" 200"),
                                           QStringLiteral("GET /api/state 200")}));
    EXPECT_TRUE(e2e.store->pending().isEmpty());
    EXPECT_EQ(e2e.serverTasks(), QStringList{QStringLiteral("Milk")});
}

// Each fault hits one change of five; nothing is lost or applied twice, and the server sees the
// changes in the order they were made.
struct FaultCase {
    const char* name;
    int faulted;  // index of the change that meets the fault
    QString action;
    int status;
    int count;  // a dropped connection is retried once by Qt's network layer itself
};

void PrintTo(const FaultCase& row, std::ostream* out)
{
    *out << row.name;
}

class SyncFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(SyncFaults, NothingIsLostOrSentTwice)
{
    const FaultCase& row = GetParam();
    EndToEnd e2e;
    runTask(e2e.store->refresh(false));
    e2e.log();

    const QList<Change> changes{put(QStringLiteral("a"), QStringLiteral("A")), put(QStringLiteral("b"), QStringLiteral("B")),
                                put(QStringLiteral("c"), QStringLiteral("C")),
                                patch(QStringLiteral("a"), {{QStringLiteral("done"), true}}),
                                patch(QStringLiteral("c"), {{QStringLiteral("after"), lower(uuidFor(QStringLiteral("b")))}})};
    const Change& faulted = changes[row.faulted];
    e2e.addFault(fault(faulted.method, QStringLiteral("/api/tasks/") + lower(faulted.task), row.count, row.action, row.status));

    e2e.enqueue(changes);
    e2e.settle();
    EXPECT_EQ(e2e.store->pending().size(), changes.size() - row.faulted);
    EXPECT_EQ(tasksOf(e2e.pendingOnDisk()), linesOf(changes.mid(row.faulted)));

    runTask(e2e.store->refresh(false));
    EXPECT_TRUE(e2e.store->pending().isEmpty());
    EXPECT_FALSE(e2e.store->waiting());

    // The answered changes, in the order the server took them: every change once, in order.
    QStringList answered;
    int failedAttempts = 0;
    for (const QJsonValue& entry : e2e.log()) {
        const QJsonObject request = entry.toObject();
        const QString path = request.value(QStringLiteral("path")).toString();
        if (!path.startsWith(QLatin1String("/api/tasks/")))
            continue;
        const int status = request.value(QStringLiteral("status")).toInt();
        const QString method = request.value(QStringLiteral("method")).toString();
        if (status >= 200 && status <= 299)
            answered.append(method + u' ' + path);
        else
            ++failedAttempts;
    }
    EXPECT_EQ(answered, linesOf(changes));
    EXPECT_EQ(failedAttempts, row.count);
    EXPECT_EQ(e2e.serverTasks(), (QStringList{QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("A/done")}));
}

INSTANTIATE_TEST_SUITE_P(Table, SyncFaults,
                         ::testing::Values(FaultCase{"serverError500OnTheSecond", 1, QStringLiteral("status"), 500, 1},
                                           FaultCase{"tooManyRequests429", 3, QStringLiteral("status"), 429, 1},
                                           FaultCase{"droppedConnection", 2, QStringLiteral("drop"), 0, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SyncEndToEnd, AnUnchangedStateCostsOne304AndAChangedOneReloadsEveryEnteredKey)
{
    EndToEnd e2e;
    Store& store = *e2e.store;
    const DevServer::Answer made = e2e.server.request(QStringLiteral("POST"), QStringLiteral("/api/lists"),
                                                      QJsonObject{{QStringLiteral("name"), QStringLiteral("Shop")}},
                                                      e2e.account.token);
    const qint64 listId =
        made.json.toObject().value(QStringLiteral("lists")).toArray().first().toObject().value(QStringLiteral("id")).toInteger();
    const QString listKey = viewKey(listId);
    runTask(store.refresh(false));
    for (const QString& key : {QStringLiteral("inbox"), listKey, QStringLiteral("done")})
        runTask(store.enter(key));
    e2e.log();

    runTask(store.refresh(false));
    EXPECT_EQ(e2e.logLines(), QStringList{QStringLiteral("GET /api/state 304")});

    // Someone else adds a task to the list.
    e2e.server.request(QStringLiteral("PUT"), QStringLiteral("/api/tasks/") + lower(uuidFor(QStringLiteral("elsewhere"))),
                       QJsonObject{{QStringLiteral("title"), QStringLiteral("From the phone")},
                                   {QStringLiteral("list_id"), listId}},
                       e2e.account.token);
    e2e.log();
    runTask(store.refresh(false));

    QStringList sent = e2e.logLines(true);
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.takeFirst(), QStringLiteral("GET /api/state 200"));
    sent.sort();
    EXPECT_EQ(sent, (QStringList{QStringLiteral("GET /api/tasks?view=done 200"),
                                 QStringLiteral("GET /api/tasks?view=inbox&limit=5000 200"),
                                 QStringLiteral("GET /api/tasks?view=list&list_id=%1&limit=5000 200").arg(listId)}));
    EXPECT_EQ(titlesOf(store, listKey), QStringList{QStringLiteral("From the phone")});
    EXPECT_EQ(store.state()->lists.first().open, 1);
}

}  // namespace
