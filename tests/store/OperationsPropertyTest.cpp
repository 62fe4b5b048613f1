#include "support/DevServer.h"
#include "support/RunTask.h"

#include "api/RecordsJson.h"
#include "store/Store.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

// A long random sequence of what a user does (add, check off, undo, reopen, rename, edit notes,
// move, reorder, delete, and the list commands; paging through done tasks, opening and closing done
// sections, searching, signing out and in again, quitting and starting the application again),
// played against the devserver over real HTTP while it fails in every way the network can: 5xx and
// 429 answers, dropped connections, a server that is gone for a while or refuses everything, answers
// that come back late, after those to later requests, and changes that the server made but whose
// answers were lost, so that they are sent again. A model of what the user meant, kept by the test
// alone, must equal what the server holds once the faults are over and the queue has gone out, and
// the client's views must then equal the server's. Pages of done tasks hold only a few, so that they
// page.
//
// CI plays a fixed set of seeds. TESSALINE_PROPERTY_SEEDS=N plays N fresh ones (printing each
// seed), from TESSALINE_PROPERTY_BASE=B on (B, B+1, ...) when that is set so that a run can be played
// again, from random ones otherwise; TESSALINE_PROPERTY_SEED=S replays one, TESSALINE_PROPERTY_OPS=N
// sets the length.
namespace {

constexpr qint64 inbox = 0;  // the model's list id of the Inbox

// ---- The model: what the user meant, by the server's documented rules of order ----

struct ModelTask {
    QString title;
    std::optional<QString> note;
    qint64 list = inbox;
    bool done = false;

    bool operator==(const ModelTask&) const = default;
};

struct Model {
    QMap<QUuid, ModelTask> tasks;
    QMap<qint64, QList<QUuid>> order;  // per list, done tasks included: they keep their place
    QList<qint64> lists;
    QMap<qint64, QString> names;

    // New tasks go to the top, in the order of the lines.
    void add(qint64 list, const QList<QUuid>& ids, const QStringList& titles)
    {
        for (qsizetype i = 0; i < ids.size(); ++i)
            tasks.insert(ids[i], ModelTask{titles[i], std::nullopt, list, false});
        order[list] = ids + order[list];
    }
    void setDone(const QUuid& id, bool done)
    {
        if (tasks.contains(id))
            tasks[id].done = done;
    }
    void rename(const QUuid& id, const QString& title)
    {
        if (tasks.contains(id))
            tasks[id].title = title;
    }
    void setNote(const QUuid& id, const std::optional<QString>& note)
    {
        if (tasks.contains(id))
            tasks[id].note = note;
    }
    // A task moved to another list goes to its top.
    void move(const QUuid& id, qint64 list)
    {
        if (!tasks.contains(id) || tasks[id].list == list)
            return;
        order[tasks[id].list].removeAll(id);
        order[list].prepend(id);
        tasks[id].list = list;
    }
    // Directly behind another task of its list, or first. The server drops the change when either
    // task is gone (404) and refuses it when the neighbour is in another list (false).
    bool placeAfter(const QUuid& id, const std::optional<QUuid>& before)
    {
        if (!tasks.contains(id) || (before && !tasks.contains(*before)))
            return true;
        if (before && tasks[*before].list != tasks[id].list)
            return false;
        QList<QUuid>& ids = order[tasks[id].list];
        ids.removeAll(id);
        ids.insert(before ? ids.indexOf(*before) + 1 : 0, id);
        return true;
    }
    void remove(const QUuid& id)
    {
        if (!tasks.contains(id))
            return;
        order[tasks[id].list].removeAll(id);
        tasks.remove(id);
    }
    void addList(qint64 id, const QString& name)
    {
        lists.append(id);
        names.insert(id, name);
    }
    void deleteList(qint64 list)
    {
        for (const QUuid& id : order.value(list))
            tasks.remove(id);
        order.remove(list);
        lists.removeAll(list);
        names.remove(list);
    }
    void clearDone(qint64 list)
    {
        for (const QUuid& id : order.value(list)) {
            if (tasks[id].done)
                remove(id);
        }
    }
    // Every task of the list, open and done, to the top of the Inbox in its order.
    void moveToInbox(qint64 list)
    {
        const QList<QUuid> moved = order.value(list);
        for (const QUuid& id : moved)
            tasks[id].list = inbox;
        order[inbox] = moved + order[inbox];
        order.remove(list);
    }
    static QList<qint64> listsAfterMove(QList<qint64> lists, qint64 id, std::optional<qint64> after)
    {
        lists.removeAll(id);
        lists.insert(after ? lists.indexOf(*after) + 1 : 0, id);
        return lists;
    }
    QList<QUuid> openOrder(qint64 list) const
    {
        QList<QUuid> open;
        for (const QUuid& id : order.value(list)) {
            if (!tasks[id].done)
                open.append(id);
        }
        return open;
    }
    QList<QUuid> taskIds(bool done) const
    {
        QList<QUuid> ids;
        for (auto it = tasks.cbegin(); it != tasks.cend(); ++it) {
            if (it->done == done)
                ids.append(it.key());
        }
        return ids;
    }
};

// One line per task, for a readable difference.
QStringList linesOf(const QList<TaskItem>& tasks)
{
    QStringList lines;
    for (const TaskItem& item : tasks) {
        lines.append(QStringLiteral("%1 list=%2 done=%3 at=%4 note=%5 updated=%6")
                         .arg(item.title, item.listId ? QString::number(*item.listId) : QStringLiteral("-"))
                         .arg(item.done)
                         .arg(item.doneAt ? item.doneAt->toString(Qt::ISODate) : QStringLiteral("-"),
                              item.note.value_or(QStringLiteral("-")).left(12),
                              item.updatedAt ? item.updatedAt->toString(Qt::ISODate) : QStringLiteral("-")));
    }
    return lines;
}

// ---- The client under test, over a transport that counts the requests on their way ----

// What the transport saw of the requests: how many are on their way, and whether the last first
// page asked for, by query, was answered. A view whose last load failed may stay as it was, since
// nothing asks for it again until the server's state changes.
struct Traffic {
    int inFlight = 0;
    quint64 sent = 0;
    QMap<QString, quint64> lastFirstPage;  // by query: the number of the request that left last
    QSet<QString> lastFirstPageAnswered;

    bool lastAnswered(const QString& query) const { return lastFirstPageAnswered.contains(query); }
};

QCoro::Task<HttpResponse> countRequest(Transport inner, HttpRequest request, std::shared_ptr<Traffic> traffic)
{
    const QString query = request.url.query(QUrl::FullyEncoded);
    const bool firstPage = request.method == QLatin1String("GET") && request.url.path().endsWith(QLatin1String("/api/tasks"))
                           && !query.contains(QLatin1String("offset="));
    const quint64 number = ++traffic->sent;
    if (firstPage) {
        traffic->lastFirstPage.insert(query, number);
        traffic->lastFirstPageAnswered.remove(query);
    }
    ++traffic->inFlight;
    try {
        QCoro::Task<HttpResponse> answer = inner(std::move(request));
        HttpResponse response = co_await std::move(answer);
        --traffic->inFlight;
        if (firstPage && traffic->lastFirstPage.value(query) == number && response.status && *response.status / 100 == 2)
            traffic->lastFirstPageAnswered.insert(query);
        co_return response;
    } catch (...) {
        --traffic->inFlight;
        throw;
    }
}

QCoro::Task<> runDetached(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

// An address on which nothing listens: a server that is down.
QString deadAddress()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

class Run {
public:
    Run(DevServer& server, quint64 seed, int steps)
        : m_server(server)
        , m_random(seed)
        , m_steps(steps)
    {
        m_server.reset();
        m_pageSize = 2 + below(5);
        const DevServer::Answer paged =
            m_server.request(QStringLiteral("POST"), QStringLiteral("/_test/page-size"), QJsonObject{{"size", m_pageSize}});
        EXPECT_EQ(paged.status, 200) << "page size refused";
        m_account = m_server.addAccount(QStringLiteral("prop@example.com"));
        m_dead = deadAddress();
        start();
        m_store->setServer(m_server.baseUrl());
        runTask(m_store->signIn(m_account.token));
    }

    ~Run()
    {
        endFaults();
        settle();
        runUntilRequestsEnd();
    }

    void play()
    {
        runTask(m_store->refresh(true));
        enterScreens();
        settle();
        for (int step = 0; step < m_steps && !::testing::Test::HasFatalFailure(); ++step) {
            maybeFault();
            act();
            pause();
        }
        endFaults();
        drain();
        check();
    }

    const QStringList& log() const { return m_log; }

private:
    // ---- The application: its start, and the screens it shows ----

    // A start of the application: a store over the keychain and the data folders that the last one
    // left, as the application makes it.
    void start()
    {
        m_store = std::make_unique<Store>(std::nullopt, Store::Platform{m_keychain, AppInfo{}, m_temp.path() + QStringLiteral("/offline")});
        m_store->setTransport([traffic = m_traffic](HttpRequest request) {
            return countRequest(defaultTransport(), std::move(request), traffic);
        });
    }

    // What the main window's screens enter when they are shown: all lists (the Inbox and every
    // list's view), the done tasks, and the done sections that are open.
    void enterScreens()
    {
        for (const QString& key : m_entered)
            runDetached(m_store->enter(key));
    }

    void leaveScreens()
    {
        for (const QString& key : m_entered)
            m_store->leave(key);
    }

    // ---- Randomness ----

    int below(int n) { return n <= 0 ? 0 : int(m_random() % quint64(n)); }
    bool chance(int percent) { return below(100) < percent; }
    template <class T>
    T pick(const QList<T>& items)
    {
        return items[below(int(items.size()))];
    }

    QString word()
    {
        static const QStringList words{"milk", "call", "Ärzte", "fix", "bike", "日本", "taxes", "plan", "🙂", "read",
                                       "Øl", "mail", "e\u0301t\u00e9", "book", "walk"};
        return pick(words);
    }
    QString newTitle() { return QStringLiteral("t%1 %2").arg(++m_made).arg(word()); }

    // ---- Faults ----

    void addFault(const QJsonObject& rule)
    {
        const DevServer::Answer answer = m_server.request(QStringLiteral("POST"), QStringLiteral("/_test/faults"), rule);
        EXPECT_EQ(answer.status, 200) << "fault rule refused";
        m_log.append(QStringLiteral("fault ") + QString::fromUtf8(QJsonDocument(rule).toJson(QJsonDocument::Compact)));
    }

    void maybeFault()
    {
        if (m_outage > 0 && --m_outage == 0)
            endOutage();
        if (m_outage > 0 || !chance(9))
            return;
        const QJsonArray changeMethods{"PUT", "PATCH", "DELETE", "*"};
        const QString method = changeMethods[below(4)].toString();
        switch (below(8)) {
        case 0:
        case 1: {
            // The change reaches the server, or not, and its answer says it failed.
            static const QList<int> statuses{500, 502, 503, 429};
            addFault({{"method", method}, {"path", "/api/tasks/*"}, {"count", 1 + below(3)},
                      {"status", pick(statuses)}, {"apply", chance(60)}});
            break;
        }
        case 2:
            // The connection closes without an answer, before or after the change was made. Qt
            // resends once by itself on a reused connection, so one rule takes two requests.
            addFault({{"method", method}, {"path", "/api/tasks/*"}, {"count", 2 + below(3)}, {"action", "drop"},
                      {"apply", chance(60)}});
            break;
        case 3:
            // Everything refused: the first rule that matches is the one used, so a rule left from
            // before (a delay) would let requests through, and a list made then could not be read.
            m_server.request(QStringLiteral("DELETE"), QStringLiteral("/_test/faults"));
            addFault({{"path", "/api/*"}, {"count", 100000}, {"status", 503}, {"body", QJsonObject{{"detail", "down"}}}});
            m_outage = 2 + below(12);
            m_refusing = true;
            break;
        case 4:
            m_log.append(QStringLiteral("server gone"));
            m_store->setServer(m_dead);
            m_outage = 2 + below(12);
            break;
        case 5:
            addFault({{"path", "/api/*"}, {"count", 1 + below(6)}, {"action", "delay"}, {"delay_ms", 5 + below(60)}});
            break;
        case 6:
            // Loading views and the state fails too; the lists commands see their own failures.
            addFault({{"path", "/api/*"}, {"count", 1 + below(3)}, {"action", chance(50) ? "drop" : "status"},
                      {"status", 500}});
            break;
        case 7:
            // A page or a state made at once and answered late: the changes sent after it may be
            // made, and answered, before it arrives.
            addFault({{"method", "GET"}, {"path", "/api/*"}, {"count", 1 + below(4)}, {"action", "delay"},
                      {"delay_ms", 20 + below(300)}, {"apply", true}});
            break;
        }
    }

    void endOutage()
    {
        if (m_refusing) {
            m_server.request(QStringLiteral("DELETE"), QStringLiteral("/_test/faults"));
            m_refusing = false;
        }
        m_store->setServer(m_server.baseUrl());
        m_log.append(QStringLiteral("outage over"));
    }

    void endFaults()
    {
        m_server.request(QStringLiteral("DELETE"), QStringLiteral("/_test/faults"));
        m_store->setServer(m_server.baseUrl());
        m_outage = 0;
        m_refusing = false;
    }

    // ---- Pacing: sometimes the user is quicker than the network, sometimes not ----

    void pause()
    {
        const int roll = below(10);
        if (roll < 4)
            QCoreApplication::processEvents();
        else if (roll < 7)
            settle();
    }

    // Lets every request on its way come back and the refreshes it started run.
    void settle()
    {
        for (int quiet = 0; quiet < 3;) {
            runUntil([&] { return m_traffic->inFlight == 0; });
            QCoreApplication::processEvents();
            quiet = m_traffic->inFlight == 0 ? quiet + 1 : 0;
        }
    }

    // ---- What the user sees ----

    // The copy the screens would hand over: the first in the cached views, or, when no view holds
    // it (not loaded yet), the task as the user knows it.
    TaskItem copyOf(const QUuid& id) const
    {
        for (auto view = m_store->views().cbegin(); view != m_store->views().cend(); ++view) {
            for (const TaskItem& item : view.value()) {
                if (item.id == id)
                    return item;
            }
        }
        const ModelTask& meant = m_model.tasks[id];
        TaskItem item;
        item.id = id;
        item.title = meant.title;
        item.note = meant.note;
        item.listId = listIdOf(meant.list);
        item.done = meant.done;
        return item;
    }

    static std::optional<qint64> listIdOf(qint64 list) { return list == inbox ? std::nullopt : std::optional<qint64>(list); }
    static QString keyOf(qint64 list) { return viewKey(listIdOf(list)); }
    qint64 anyList() { return below(int(m_model.lists.size()) + 1) == 0 ? inbox : pick(m_model.lists); }

    // ---- The user's actions ----

    void act()
    {
        const int look = below(1000);
        if (look < 150) {
            if (look < 50)
                loadMore();
            else if (look < 85)
                toggleDoneSection();
            else if (look < 120)
                search();
            else if (look < 135)
                signOutAndIn();
            else
                restart();
            return;
        }
        const qsizetype count = m_model.tasks.size();
        const int roll = below(100);
        if (roll < (count < 15 ? 30 : count > 60 ? 4 : 14))
            add();
        else if (roll < 34)
            complete();
        else if (roll < 38)
            undo();
        else if (roll < 45)
            reopen();
        else if (roll < 54)
            rename();
        else if (roll < 60)
            editNote();
        else if (roll < 68)
            moveToList();
        else if (roll < 80)
            reorder();
        else if (roll < 86)
            remove();
        else
            listCommand();
    }

    void add()
    {
        const qint64 list = anyList();
        const int lines = 1 + below(3);
        static const QStringList breaks{"\n", "\r\n", "\u2028", "\n\n", "\n \t\n", "\r"};
        static const QStringList blanks{"", " ", "\t", "  \t"};
        QStringList titles;
        QString text = pick(blanks);
        for (int i = 0; i < lines; ++i) {
            titles.append(newTitle());
            text += pick(blanks) + titles.last() + pick(blanks) + (i + 1 < lines || chance(30) ? pick(breaks) : QString());
        }
        const QString key = keyOf(list);
        m_store->addTasks(text, key);

        const QList<TaskItem> view = m_store->views().value(key);
        QList<QUuid> ids;
        QStringList shown;
        for (qsizetype i = 0; i < lines && i < view.size(); ++i) {
            ids.append(view[i].id);
            shown.append(view[i].title);
        }
        ASSERT_EQ(shown, titles) << "the new tasks are not on top of " << key.toStdString();
        m_model.add(list, ids, titles);
        m_log.append(QStringLiteral("add %1 to %2").arg(titles.join(u'|'), key));
    }

    void complete()
    {
        const QList<QUuid> open = m_model.taskIds(false);
        if (open.isEmpty())
            return;
        const QUuid id = pick(open);
        m_store->complete(copyOf(id));
        m_model.setDone(id, true);
        m_lastDone = id;
        m_doneToast = m_store->toast() ? m_store->toast()->id : QUuid();
        m_log.append(QStringLiteral("complete ") + m_model.tasks[id].title);
    }

    void undo()
    {
        if (!m_store->toast() || m_store->toast()->id != m_doneToast || !m_store->toast()->undo)
            return;
        const std::function<void()> action = m_store->toast()->undo;
        m_store->setToast(std::nullopt);
        action();
        m_model.setDone(m_lastDone, false);
        m_log.append(QStringLiteral("undo ") + m_model.tasks.value(m_lastDone).title);
    }

    void reopen()
    {
        const QList<QUuid> done = m_model.taskIds(true);
        if (done.isEmpty())
            return;
        const QUuid id = pick(done);
        m_store->reopen(copyOf(id), {});
        m_model.setDone(id, false);
        m_log.append(QStringLiteral("reopen ") + m_model.tasks[id].title);
    }

    void rename()
    {
        if (m_model.tasks.isEmpty())
            return;
        const QUuid id = pick(m_model.tasks.keys());
        const QString title = newTitle();
        m_store->update(copyOf(id), {{"title", title}}, [title](TaskItem& item) { item.title = title; });
        m_log.append(QStringLiteral("rename %1 to %2").arg(m_model.tasks[id].title, title));
        m_model.rename(id, title);
    }

    void editNote()
    {
        if (m_model.tasks.isEmpty())
            return;
        const QUuid id = pick(m_model.tasks.keys());
        std::optional<QString> note;
        if (chance(75))
            note = QStringLiteral("- [ ] %1\n**%2** %3").arg(word(), word()).arg(m_made);
        const QJsonValue value = note ? QJsonValue(*note) : QJsonValue(QJsonValue::Null);
        m_store->update(copyOf(id), {{"note", value}}, [note](TaskItem& item) { item.note = note; });
        m_model.setNote(id, note);
        m_log.append(QStringLiteral("note of ") + m_model.tasks[id].title);
    }

    void moveToList()
    {
        if (m_model.tasks.isEmpty())
            return;
        const QUuid id = pick(m_model.tasks.keys());
        const qint64 list = anyList();
        if (list == m_model.tasks[id].list)
            return;
        const TaskItem copy = copyOf(id);
        // A view loaded while the task's last move was on its way may still show it in its old
        // list; the user, seeing it there, would not ask for this move.
        if (copy.listId != listIdOf(m_model.tasks[id].list)) {
            m_log.append(QStringLiteral("(a view shows %1 in its former list)").arg(m_model.tasks[id].title));
            return;
        }
        m_store->moveToList(copy, listIdOf(list));
        m_model.move(id, list);
        m_log.append(QStringLiteral("move %1 to %2").arg(m_model.tasks[id].title, keyOf(list)));
    }

    void reorder()
    {
        const QString key = keyOf(anyList());
        const QList<TaskItem> view = m_store->views().value(key);
        QList<qsizetype> open;
        for (qsizetype i = 0; i < view.size(); ++i) {
            if (!view[i].done)
                open.append(i);
        }
        if (open.size() < 2)
            return;
        QSet<qsizetype> from{pick(open)};
        if (chance(30))
            from.insert(pick(open));
        const qsizetype to = below(int(view.size()) + 1);

        // The user's intent is what the drop shows: each moved task behind its new neighbour.
        const QList<TaskItem> shown = moveOffsets(view, from, to);
        QSet<QUuid> moved;
        for (qsizetype offset : from)
            moved.insert(view[offset].id);
        QStringList titles;
        for (qsizetype i = 0; i < shown.size(); ++i) {
            if (!moved.contains(shown[i].id))
                continue;
            const std::optional<QUuid> before = i == 0 ? std::nullopt : std::optional<QUuid>(shown[i - 1].id);
            if (!m_model.placeAfter(shown[i].id, before))
                m_log.append(QStringLiteral("(the view named a neighbour of another list)"));
            titles.append(shown[i].title);
        }
        m_store->moveTasks(key, from, to);
        m_log.append(QStringLiteral("reorder %1 in %2 to %3").arg(titles.join(u'|'), key).arg(to));
    }

    void remove()
    {
        if (m_model.tasks.isEmpty())
            return;
        const QUuid id = pick(m_model.tasks.keys());
        m_log.append(QStringLiteral("delete ") + m_model.tasks[id].title);
        m_store->deleteTask(copyOf(id));
        m_model.remove(id);
    }

    // ---- Looking around: paging, done sections, search, a new session, a new start ----

    void loadMore()
    {
        QStringList keys;
        for (const QString& key : m_entered) {
            if (m_store->nextOffsets().contains(key))
                keys.append(key);
        }
        if (m_store->nextOffsets().contains(QStringLiteral("search")))
            keys.append(QStringLiteral("search"));
        if (keys.isEmpty())
            return;
        const QString key = pick(keys);
        m_log.append(QStringLiteral("load more of ") + key);
        runDetached(m_store->loadMore(key));
    }

    static QString doneKeyOf(qint64 list)
    {
        return QStringLiteral("done:") + (list == inbox ? QStringLiteral("inbox") : QString::number(list));
    }

    void toggleDoneSection()
    {
        const QString key = doneKeyOf(anyList());
        if (m_entered.contains(key)) {
            m_log.append(QStringLiteral("close ") + key);
            m_entered.removeAll(key);
            m_store->leave(key);
        } else {
            m_log.append(QStringLiteral("open ") + key);
            m_entered.append(key);
            runDetached(m_store->enter(key));
        }
    }

    void search()
    {
        QString query;
        if (chance(20) || m_model.tasks.isEmpty())
            query = chance(50) ? QString() : word();
        else
            query = m_model.tasks.value(pick(m_model.tasks.keys())).title.section(u' ', 1);
        m_log.append(QStringLiteral("search ") + query);
        runDetached(m_store->search(query));
    }

    // The sign-in screen takes the new token only from a server that answers.
    void signOutAndIn()
    {
        if (m_outage > 0)
            return;
        m_log.append(QStringLiteral("sign out and in again"));
        leaveScreens();
        runTask(m_store->signOut());
        const DevServer::Account again = m_server.addAccount(m_account.email);
        for (int attempt = 0; attempt < 20 && !m_store->token(); ++attempt) {
            try {
                runTask(m_store->signIn(again.token));
            } catch (const TestGaveUp&) {
                throw;
            } catch (...) {
                // A fault in the way: the user tries again.
            }
        }
        ASSERT_TRUE(m_store->token()) << "could not sign in again";
        m_account.token = again.token;
        runDetached(m_store->refresh(false));
        enterScreens();
    }

    // Quitting and starting again, once what is on its way has come back. A server address changed
    // for an outage would be kept and found at the start: that outage is an artefact of the test.
    void restart()
    {
        if (m_store->server() != m_server.baseUrl())
            return;
        settle();
        m_log.append(QStringLiteral("restart"));
        m_store.reset();
        start();
        runDetached(m_store->refresh(false));
        enterScreens();
    }

    // ---- List commands: not queued, so their outcome says whether they happened ----

    // The server's state. The client's may be older for a moment: a state asked for before a
    // command and answered after it is applied on arrival, until the next refresh.
    // The test's own reads go through the same faults, which they use up: they ask again.
    QJsonObject serverRead(const QString& path)
    {
        for (int attempt = 0; attempt < 20; ++attempt) {
            const DevServer::Answer answer =
                m_server.request(QStringLiteral("GET"), QStringLiteral("/api") + path, std::nullopt, m_account.token);
            if (answer.status == 200)
                return answer.json.toObject();
        }
        ADD_FAILURE() << "the server does not answer " << path.toStdString();
        throw TestGaveUp("no answer");
    }
    State serverState() { return json::decode<State>(QJsonDocument(serverRead(QStringLiteral("/state"))).toJson()); }

    static QList<qint64> idsOf(const QList<TaskList>& lists)
    {
        QList<qint64> ids;
        for (const TaskList& list : lists)
            ids.append(list.id);
        return ids;
    }

    void logCommand(const QString& what, const std::optional<QString>& failed)
    {
        m_log.append(what + QStringLiteral(": ") + failed.value_or(QStringLiteral("done")));
    }

    void listCommand()
    {
        const int roll = below(100);
        if (m_model.lists.size() < 2 || roll < 20) {
            if (m_model.lists.size() >= 6)
                return;
            const QString name = QStringLiteral("L%1 %2").arg(++m_made).arg(word());
            const bool created = runTask(m_store->createList(QStringLiteral("  ") + name + QStringLiteral("\n")));
            logCommand(QStringLiteral("create list ") + name, created ? std::nullopt : std::optional<QString>("failed"));
            if (created) {
                const QList<TaskList> lists = serverState().lists;
                ASSERT_FALSE(lists.isEmpty());
                ASSERT_EQ(lists.last().name, name) << "a new list goes to the end";
                m_model.addList(lists.last().id, name);
            }
            return;
        }
        const qint64 list = pick(m_model.lists);
        if (roll < 40) {
            const QString name = QStringLiteral("N%1 %2").arg(++m_made).arg(word());
            const std::optional<QString> failed =
                runTask(m_store->run([list, name](API api) { return api.renameList(list, name); }));
            logCommand(QStringLiteral("rename list %1 to %2").arg(m_model.names[list], name), failed);
            if (!failed)
                m_model.names[list] = name;
        } else if (roll < 52) {
            const std::optional<QString> failed = runTask(m_store->deleteList(list));
            logCommand(QStringLiteral("delete list ") + m_model.names[list], failed);
            if (!failed) {
                m_model.deleteList(list);
                // Its screen, and the done section on it, go.
                if (m_entered.removeAll(doneKeyOf(list)) > 0)
                    m_store->leave(doneKeyOf(list));
            }
        } else if (roll < 66) {
            const bool ofInbox = chance(40);
            const std::optional<QString> failed =
                ofInbox ? runTask(m_store->run([](API api) { return api.clearDone(QStringLiteral("inbox")); }))
                        : runTask(m_store->clearDone(list));
            logCommand(QStringLiteral("clear done of ") + (ofInbox ? QStringLiteral("inbox") : m_model.names[list]), failed);
            if (!failed)
                m_model.clearDone(ofInbox ? inbox : list);
        } else if (roll < 76) {
            const std::optional<QString> failed = runTask(m_store->moveListToInbox(list));
            logCommand(QStringLiteral("move all of %1 to the inbox").arg(m_model.names[list]), failed);
            if (!failed)
                m_model.moveToInbox(list);
        } else {
            moveLists();
        }
    }

    void moveLists()
    {
        const QList<qint64> before = m_model.lists;
        QSet<qsizetype> from{below(int(before.size()))};
        if (chance(40))
            from.insert(below(int(before.size())));
        const qsizetype to = below(int(before.size()) + 1);
        // While the server refuses everything the test could not read the outcome either.
        if (m_refusing)
            return;
        if (!m_store->state() || idsOf(m_store->state()->lists) != before) {
            m_log.append(QStringLiteral("(the sidebar shows an older order of the lists)"));
            return;
        }

        // The moves the command sends, one by one: any first few of them may have been made.
        const QList<qint64> reordered = moveOffsets(before, from, to);
        QList<QList<qint64>> stages{before};
        for (qsizetype i = 0; i < reordered.size(); ++i) {
            if (!from.contains(before.indexOf(reordered[i])))
                continue;
            const std::optional<qint64> after = i == 0 ? std::nullopt : std::optional<qint64>(reordered[i - 1]);
            stages.append(Model::listsAfterMove(stages.last(), reordered[i], after));
        }
        runTask(m_store->moveLists(from, to));

        const QList<qint64> shown = idsOf(serverState().lists);
        ASSERT_TRUE(stages.contains(shown)) << "the lists stand in an order no prefix of the moves gives";
        m_model.lists = shown;
        m_log.append(QStringLiteral("move lists %1 to %2: %3 of %4 moves")
                         .arg(QString::number(from.size()))
                         .arg(to)
                         .arg(stages.indexOf(shown))
                         .arg(stages.size() - 1));
    }

    // ---- The end: the faults are over and the queue goes out ----

    void drain()
    {
        for (int attempt = 0; attempt < 50 && !m_store->pending().isEmpty(); ++attempt) {
            settle();
            runTask(m_store->refresh(false));
        }
        settle();
        ASSERT_TRUE(m_store->pending().isEmpty()) << "the queue did not drain";
        runUntil([&] { return m_store->ticking().isEmpty(); });
        // What the main window's loop does next: an ordinary refresh, which reloads nothing when
        // the state is unchanged. The views must be right without a forced reload.
        runTask(m_store->refresh(false));
        settle();
    }

    QList<TaskItem> serverTasks(const QString& query)
    {
        return json::decode<API::Page>(QJsonDocument(serverRead(QStringLiteral("/tasks?") + query)).toJson()).tasks;
    }

    void check()
    {
        const State state = serverState();

        // The lists: names, in order.
        QStringList serverLists;
        for (const TaskList& list : state.lists)
            serverLists.append(QString::number(list.id) + u' ' + list.name);
        QStringList meantLists;
        for (qint64 id : m_model.lists)
            meantLists.append(QString::number(id) + u' ' + m_model.names[id]);
        EXPECT_EQ(serverLists, meantLists);

        // Every task, once, with its title, note, list and done.
        QMap<QUuid, ModelTask> serverTaskMap;
        for (const TaskItem& item : serverTasks(QStringLiteral("view=all&limit=5000"))) {
            EXPECT_FALSE(serverTaskMap.contains(item.id)) << "a task twice";
            serverTaskMap.insert(item.id, ModelTask{item.title, item.note, item.listId.value_or(inbox), item.done});
        }
        EXPECT_EQ(serverTaskMap.size(), m_model.tasks.size());
        for (auto it = m_model.tasks.cbegin(); it != m_model.tasks.cend(); ++it) {
            EXPECT_TRUE(serverTaskMap.contains(it.key())) << "lost: " << it->title.toStdString();
            if (serverTaskMap.contains(it.key())) {
                const ModelTask& held = serverTaskMap[it.key()];
                EXPECT_EQ(held.title, it->title);
                EXPECT_EQ(held.note, it->note) << it->title.toStdString();
                EXPECT_EQ(held.list, it->list) << it->title.toStdString();
                EXPECT_EQ(held.done, it->done) << it->title.toStdString();
            }
        }
        for (auto it = serverTaskMap.cbegin(); it != serverTaskMap.cend(); ++it)
            EXPECT_TRUE(m_model.tasks.contains(it.key())) << "never meant: " << it->title.toStdString();

        // The order of the open tasks of the Inbox and of every list.
        QMap<qint64, QList<TaskItem>> serverOpen;
        for (const TaskItem& item : serverTasks(QStringLiteral("view=open&limit=5000")))
            serverOpen[item.listId.value_or(inbox)].append(item);
        QList<qint64> everyList{inbox};
        everyList += m_model.lists;
        for (qint64 list : everyList) {
            QStringList serverOrder;
            for (const TaskItem& item : serverOpen.value(list))
                serverOrder.append(item.title);
            QStringList meantOrder;
            for (const QUuid& id : m_model.openOrder(list))
                meantOrder.append(m_model.tasks[id].title);
            EXPECT_EQ(serverOrder, meantOrder) << "order of " << keyOf(list).toStdString();

            // And the client shows exactly what the server holds.
            const QList<TaskItem> shown = m_store->views().value(keyOf(list));
            EXPECT_EQ(linesOf(shown), linesOf(serverOpen.value(list))) << "client view " << keyOf(list).toStdString();
            EXPECT_TRUE(shown == serverOpen.value(list)) << "client view " << keyOf(list).toStdString();
        }
        checkDoneViews();
        checkSearch();
        ASSERT_TRUE(m_store->state());
        EXPECT_EQ(m_store->state()->lists, state.lists);
        EXPECT_EQ(m_store->state()->rev, state.rev);
        EXPECT_TRUE(m_store->ticking().isEmpty());
    }

    // The done views on screen: the first pages, and the pages after them loaded so far, of what
    // the server holds, newest first.
    void checkDoneViews()
    {
        for (const QString& key : m_entered) {
            if (!key.startsWith(QLatin1String("done")))
                continue;
            QList<QPair<QString, QString>> items{{QStringLiteral("view"), QStringLiteral("done")}};
            if (key != QLatin1String("done"))
                items.append({QStringLiteral("list_id"), key.mid(5)});
            const QString firstPage = API::tasksPath(items).mid(7);
            // A view whose last load failed is as it was; nothing asks for it again while the
            // server's state stays as it is.
            if (!m_traffic->lastAnswered(firstPage))
                continue;
            items.append({QStringLiteral("limit"), QStringLiteral("5000")});
            const QList<TaskItem> all = serverTasks(API::tasksPath(items).mid(7));
            const QList<TaskItem> shown = m_store->views().value(key);
            const QList<TaskItem> expected = all.mid(0, shown.size());
            EXPECT_EQ(linesOf(shown), linesOf(expected)) << "client view " << key.toStdString();
            EXPECT_TRUE(shown == expected) << "client view " << key.toStdString();
            EXPECT_GE(shown.size(), std::min<qsizetype>(m_pageSize, all.size())) << "client view " << key.toStdString();
            EXPECT_EQ(m_store->nextOffsets().contains(key), shown.size() < all.size()) << "client view " << key.toStdString();
        }
    }

    // The last search, asked again now that the server is quiet, finds what the server finds.
    void checkSearch()
    {
        const QString query = m_store->searchQuery();
        if (query.isEmpty())
            return;
        runTask(m_store->search(query));
        const QList<TaskItem> found = serverTasks(
            API::tasksPath({{QStringLiteral("view"), QStringLiteral("all")}, {QStringLiteral("q"), query}, {QStringLiteral("limit"), QStringLiteral("200")}})
                .mid(7));
        EXPECT_EQ(linesOf(m_store->views().value(QStringLiteral("search"))), linesOf(found)) << "search " << query.toStdString();
    }

    DevServer& m_server;
    std::mt19937_64 m_random;
    int m_steps;
    QTemporaryDir m_temp;
    std::shared_ptr<MemoryKeychain> m_keychain = std::make_shared<MemoryKeychain>();
    DevServer::Account m_account;
    std::shared_ptr<Traffic> m_traffic = std::make_shared<Traffic>();
    std::unique_ptr<Store> m_store;
    int m_pageSize = 50;
    QStringList m_entered{QStringLiteral("lists"), QStringLiteral("done")};
    QString m_dead;
    Model m_model;
    QStringList m_log;
    int m_made = 0;
    int m_outage = 0;  // actions left before the server is back
    bool m_refusing = false;
    QUuid m_lastDone;
    QUuid m_doneToast;
};

int fromEnvironment(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

void playSeed(DevServer& server, quint64 seed, int steps)
{
    SCOPED_TRACE("seed " + std::to_string(seed) + " (replay with TESSALINE_PROPERTY_SEED=" + std::to_string(seed) + ")");
    Run run(server, seed, steps);
    try {
        run.play();
    } catch (const TestGaveUp&) {
    }
    if (::testing::Test::HasFailure()) {
        // Every action: a rare failure may come from one made long before the end.
        std::string actions;
        for (const QString& line : run.log())
            actions += "  " + line.toStdString() + "\n";
        ADD_FAILURE() << "seed " << seed << " failed; its actions:\n" << actions;
    }
}

int steps()
{
    return fromEnvironment("TESSALINE_PROPERTY_OPS", 300);
}

// The fixed seeds CI plays, each a test of its own so that they run side by side.
class OperationsProperty : public testing::TestWithParam<quint64> {};

TEST_P(OperationsProperty, TheServerEndsAsTheUserMeantThroughEveryFault)
{
    DevServer server;
    playSeed(server, GetParam(), steps());
}

INSTANTIATE_TEST_SUITE_P(FixedSeeds, OperationsProperty, testing::Range<quint64>(1, 11));

// By hand: TESSALINE_PROPERTY_SEEDS=N plays N fresh seeds (from TESSALINE_PROPERTY_BASE=B on when
// set), TESSALINE_PROPERTY_SEED=S replays one. The first seed that fails ends the run.
TEST(OperationsPropertyByHand, SeedsFromTheEnvironment)
{
    QList<quint64> seeds;
    const int single = fromEnvironment("TESSALINE_PROPERTY_SEED", -1);
    const int base = fromEnvironment("TESSALINE_PROPERTY_BASE", -1);
    if (single >= 0) {
        seeds.append(quint64(single));
    } else {
        std::random_device entropy;
        for (int i = 0; i < fromEnvironment("TESSALINE_PROPERTY_SEEDS", 0); ++i)
            seeds.append(base >= 0 ? quint64(base) + quint64(i) : entropy() % 1000000000u);
    }
    if (seeds.isEmpty())
        GTEST_SKIP() << "set TESSALINE_PROPERTY_SEEDS=N (and TESSALINE_PROPERTY_BASE=B) or TESSALINE_PROPERTY_SEED=S";
    DevServer server;
    for (quint64 seed : seeds) {
        std::cout << "seed " << seed << std::endl;
        playSeed(server, seed, steps());
        if (::testing::Test::HasFailure())
            break;
    }
}

}  // namespace
