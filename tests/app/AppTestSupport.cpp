/*
 * Supplies app tests with fixed demo data and with a Store that talks to a fake transport and
 * keeps its files in a temporary directory. The demo views are the common source: pages for GET
 * /tasks are filtered from them, and change requests are answered for the ids found in them. Ids
 * are derived from titles, so a test can name a task without looking it up. AppStore prepares the
 * disk, the transport and the sign-in in that order, and on destruction runs the event loop until
 * the requests die down.
 */
#include "app/AppTestSupport.h"

#include "api/Json.h"
#include "api/RecordsJson.h"
#include "platform/Keychain.h"
#include "store/StoreJson.h"

#include <QCoreApplication>
#include <QSet>
#include <QTimeZone>
#include <QUrlQuery>

// A version 5 UUID is a hash of the namespace and the name, so a title gives the same id in every
// run. Two tasks with equal titles therefore share one id.
QUuid taskId(const QString& name)
{
    static const QUuid space = QUuid::fromString(QStringLiteral("0d7d8b9a-4f0e-4a52-9b8c-5a1f2f3c4d6e"));
    return QUuid::createUuidV5(space, name);
}

// Times are fixed to keep results repeatable: created and updated at 9:00 UTC, and a done task is
// finished an hour later, at 10:00. The list's name is not set here, only its id.
TaskItem makeTask(const QString& title, std::optional<qint64> listId, bool done)
{
    TaskItem task;
    task.id = taskId(title);
    task.title = title;
    task.listId = listId;
    task.done = done;
    const QDateTime created(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC);
    task.createdAt = created;
    task.updatedAt = created;
    if (done)
        task.doneAt = created.addSecs(3600);
    return task;
}

State makeState(qint64 rev, const QList<TaskList>& lists, qint64 inbox)
{
    State state;
    state.rev = rev;
    state.now = QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
    state.today = QStringLiteral("2024-05-01");
    // The machine's own time zone, the same as the signed-in account gets in AppStore.
    state.tz = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    state.counts.inbox = inbox;
    state.lists = lists;
    return state;
}

// The counts have to agree with demoViews: three inbox tasks, Work with three open and one done,
// Home with two open, Errands with one done.
State demoState()
{
    return makeState(7,
                     {{1, QStringLiteral("Work"), 3, 1}, {2, QStringLiteral("Home"), 2, 0}, {3, QStringLiteral("Errands"), 0, 1}},
                     3);
}

Store::Views demoViews()
{
    const auto named = [](TaskItem task, const QString& list) {
        task.list = list;
        return task;
    };
    const QList<TaskItem> inbox{makeTask(QStringLiteral("Call the plumber")), makeTask(QStringLiteral("Renew passport")),
                                makeTask(QStringLiteral("Pick a gift for Sam"))};
    const QList<TaskItem> work{named(makeTask(QStringLiteral("Draft the quarterly report"), 1), QStringLiteral("Work")),
                               named(makeTask(QStringLiteral("Review Ada's pull request"), 1), QStringLiteral("Work")),
                               named(makeTask(QStringLiteral("Book the team offsite"), 1), QStringLiteral("Work"))};
    const QList<TaskItem> home{named(makeTask(QStringLiteral("Water the plants"), 2), QStringLiteral("Home")),
                               named(makeTask(QStringLiteral("Fix the squeaky door"), 2), QStringLiteral("Home"))};
    const QList<TaskItem> done{named(makeTask(QStringLiteral("Send the invoice"), 1, true), QStringLiteral("Work")),
                               named(makeTask(QStringLiteral("Buy stamps"), 3, true), QStringLiteral("Errands"))};
    Store::Views views;
    views[QStringLiteral("inbox")] = inbox;
    views[QStringLiteral("list:1")] = work;
    views[QStringLiteral("list:2")] = home;
    // A list without open tasks still has a view, so it reads as loaded and empty instead of
    // absent.
    views[QStringLiteral("list:3")] = {};
    // Holds all open tasks, the inbox included: 3 + 3 + 2 = 8.
    views[QStringLiteral("lists")] = inbox + work + home;
    views[QStringLiteral("done")] = done;
    return views;
}

// Joins the encoded tasks by hand and leaves out optional fields that are not set. An empty page
// without them becomes {"tasks": []}.
QByteArray pageJson(const API::Page& page)
{
    QByteArray json = "{\"tasks\": [";
    for (qsizetype index = 0; index < page.tasks.size(); ++index) {
        if (index > 0)
            json += ',';
        json += json::encode(page.tasks[index]);
    }
    json += ']';
    if (page.nextOffset)
        json += ", \"next_offset\": " + QByteArray::number(*page.nextOffset);
    if (page.rev)
        json += ", \"rev\": " + QByteArray::number(*page.rev);
    return json + '}';
}

// Picks the tasks by view and then narrows them by the search text. An unknown view or list id
// gives an empty page, not an error.
API::Page demoPage(const QUrlQuery& query)
{
    const Store::Views views = demoViews();
    const QString view = query.queryItemValue(QStringLiteral("view"));
    const QString listId = query.queryItemValue(QStringLiteral("list_id"));
    // Full decoding turns escapes such as %20 back into characters, so the text can be compared
    // with plain titles.
    const QString text = query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
    QList<TaskItem> tasks;
    if (view == QLatin1String("inbox"))
        tasks = views.value(QStringLiteral("inbox"));
    else if (view == QLatin1String("list"))
        tasks = views.value(QStringLiteral("list:") + listId);
    else if (view == QLatin1String("open"))
        tasks = views.value(QStringLiteral("lists"));
    else if (view == QLatin1String("done"))
        tasks = views.value(QStringLiteral("done"));
    else if (view == QLatin1String("all"))
        tasks = views.value(QStringLiteral("lists")) + views.value(QStringLiteral("done"));
    // The search ignores case and looks within the chosen view only: "the" in the view "all" keeps
    // 6 of the 10 tasks.
    if (!text.isEmpty()) {
        QList<TaskItem> matching;
        for (const TaskItem& task : tasks) {
            if (task.title.contains(text, Qt::CaseInsensitive))
                matching.append(task);
        }
        tasks = matching;
    }
    // There is no next offset, so a caller sees the whole result as one page.
    return API::Page{tasks, std::nullopt, demoState().rev};
}

AppStore::AppStore(bool signedIn, std::optional<Store::Kept> kept)
{
    const Disk disk(m_temp.path() + QStringLiteral("/data"));
    // Has to be on disk before restore() below reads it back.
    if (kept)
        disk.write(*kept, QStringLiteral("kept.json"));
    m_store = std::make_unique<Store>(disk, Store::Platform{std::make_shared<MemoryKeychain>(), AppInfo{},
                                                             m_temp.path() + QStringLiteral("/unused")});
    m_store->setServer(QStringLiteral("https://tasks.example"));
    // Set before restoring and signing in, so requests that these steps may cause stay within the
    // test.
    m_store->setTransport(m_fake.transport());
    if (kept)
        m_store->restore();
    if (signedIn) {
        Me me;
        me.accountId = 1;
        me.email = QStringLiteral("demo@example.com");
        me.tz = QString::fromUtf8(QTimeZone::systemTimeZoneId());
        m_store->setMe(me);
        m_store->setToken(QStringLiteral("tok"));
    }
}

AppStore::~AppStore()
{
    // Answers arrive from the event loop, and an answer may lead to the next request: spin until
    // several rounds in a row bring nothing new.
    m_fake.setHolding(false);
    qsizetype seen = -1;
    // Starting from -1, the first round never counts as quiet, so the loop takes at least six
    // rounds. A new request or a held one sets the count back to zero, and 200 rounds are the
    // limit if requests never stop.
    for (int round = 0, quiet = 0; round < 200 && quiet < 5; ++round) {
        for (qsizetype index : m_fake.held())
            m_fake.release(index, FakeTransport::Answer::failure());
        // processEvents does not reliably carry out deleteLater when no event loop is running, so
        // deferred deletions are sent explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        const qsizetype now = m_fake.requests().size();
        quiet = now == seen && m_fake.held().isEmpty() ? quiet + 1 : 0;
        seen = now;
    }
}

void AppStore::answerRoutineRequests()
{
    // 304 leaves the store's current state as it is.
    m_fake.on(QStringLiteral("GET"), QStringLiteral("/state"), FakeTransport::Answer::status(304));
    m_fake.on(QStringLiteral("GET"), QStringLiteral("/tasks"), [](const FakeTransport::Request& request) {
        return FakeTransport::Answer::ok(pageJson(demoPage(QUrlQuery(request.url))));
    });
    m_fake.on(QStringLiteral("PATCH"), QStringLiteral("/me"),
              FakeTransport::Answer::ok(QByteArrayLiteral(R"({"account_id": 1, "email": "demo@example.com", "tz": "UTC", "week_start": 1})")));
    // A task can be in several views, for instance in the inbox and in "lists"; the set registers
    // it once. The store's own views are read at this moment, so tasks added later need their own
    // call to answerTaskChanges.
    QSet<QUuid> ids;
    for (const QList<TaskItem>& view : demoViews()) {
        for (const TaskItem& task : view)
            ids.insert(task.id);
    }
    for (const QList<TaskItem>& view : m_store->views()) {
        for (const TaskItem& task : view)
            ids.insert(task.id);
    }
    for (const QUuid& id : ids)
        answerTaskChanges(id);
}

void AppStore::answerTaskChanges(const QUuid& id)
{
    // The path must match the request's text exactly: the id in lower case and without braces.
    const QString path = QStringLiteral("/tasks/") + id.toString(QUuid::WithoutBraces).toLower();
    for (const QString& method : {QStringLiteral("PATCH"), QStringLiteral("PUT"), QStringLiteral("DELETE")})
        m_fake.on(method, path, FakeTransport::Answer::ok(QByteArrayLiteral("{}")));
}

// One line per request in the order sent, such as "GET /state".
QStringList AppStore::sent() const
{
    QStringList lines;
    for (const FakeTransport::Request& request : m_fake.requests())
        lines.append(request.method + u' ' + request.apiPath());
    return lines;
}

// Runs a fixed number of rounds, because a handled event may post another one. It does not wait
// for time to pass, so timers that are not yet due stay pending.
void settle()
{
    for (int round = 0; round < 20; ++round) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
