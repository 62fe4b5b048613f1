// The child process of StoreKillTest: the application's Store, signed in to a development server
// through an in-memory keychain, starts from its data folder as the application does, sends what
// its queue holds, loads its views, and then makes the burst of changes it is asked for until the
// test kills it. Not part of the application.
//
//     store_kill_child ROOT SERVER TOKEN
//
// Standard input gives the burst, one line: "go FIRST COUNT SEED" (the index of the first change,
// how many, and the seed that picks them). Standard output reports, a line at a time:
//
//     flushed DIR                     the queue is sent and the views loaded; DIR is the data folder
//     op INDEX KIND TASK VALUE        just before a change is made (see below)
//     made INDEX                      the call that made it has returned
//     drained                         the burst is over and every change of it is sent
//     stuck TEXT                      the queue could not be sent at the start (the test fails)
//
// Kinds, with TASK the task's lower-case UUID and VALUE:
//     add KEY TITLE      a new task in the view KEY ("inbox" or "list:ID")
//     edit TASK TITLE    the task's title changed
//     check TASK -       the task checked off
//     move TASK ID       the task moved to list ID
//     reorder TASK AFTER the task moved in the Inbox to stand after AFTER ("null": first)
//     draft TASK INDEX   a draft of the task's note kept ("-": the draft removed)

#include "store/Store.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QJsonObject>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <random>
#include <string>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// One line, written at once and unbuffered: a line the test has read was written whole before the
// kill.
void say(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(STDOUT_FILENO, bytes.constData() + done, size_t(bytes.size() - done));
        if (wrote <= 0)
            return;
        done += wrote;
    }
}

QString lower(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toLower();
}

// The open views: the Inbox and the lists.
QStringList openKeys(const Store& store)
{
    QStringList keys;
    for (auto view = store.views().cbegin(); view != store.views().cend(); ++view) {
        if (view.key() == QLatin1String("inbox") || view.key().startsWith(QLatin1String("list:")))
            keys.append(view.key());
    }
    return keys;
}

QList<qint64> listIds(const Store& store)
{
    QList<qint64> ids;
    if (store.state()) {
        for (const TaskList& list : store.state()->lists)
            ids.append(list.id);
    }
    return ids;
}

// Sends the queue until it is empty; false when it stays full for too long.
QCoro::Task<bool> sendQueue(Store& store, std::chrono::milliseconds patience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        co_await store.refresh(false);
        if (store.pending().isEmpty() && !store.flushing())
            co_return true;
        if (std::chrono::steady_clock::now() > deadline)
            co_return false;
        co_await QCoro::sleepFor(20ms);
    }
}

class Burst {
public:
    Burst(Store& store, qint64 first, quint64 seed) : m_store(store), m_next(first), m_random(seed) {}

    // Makes one change of a kind the views allow.
    void makeOne()
    {
        for (int attempt = 0; attempt < 20; ++attempt) {
            switch (m_random() % 7) {
            case 0:
            case 1:
                if (add())
                    return;
                break;
            case 2:
                if (edit())
                    return;
                break;
            case 3:
                if (check())
                    return;
                break;
            case 4:
                if (move())
                    return;
                break;
            case 5:
                if (reorder())
                    return;
                break;
            default:
                if (draft())
                    return;
                break;
            }
        }
        add();
    }

private:
    // Every task of the open views that is still open, once.
    QList<TaskItem> openTasks() const
    {
        QList<TaskItem> tasks;
        QSet<QUuid> seen;
        for (const QString& key : openKeys(m_store)) {
            for (const TaskItem& task : m_store.views().value(key)) {
                if (!task.done && !seen.contains(task.id)) {
                    seen.insert(task.id);
                    tasks.append(task);
                }
            }
        }
        return tasks;
    }

    std::optional<TaskItem> pick(const QList<TaskItem>& tasks, QSet<QUuid>* used = nullptr)
    {
        QList<TaskItem> candidates;
        for (const TaskItem& task : tasks) {
            if (!used || !used->contains(task.id))
                candidates.append(task);
        }
        if (candidates.isEmpty())
            return std::nullopt;
        const TaskItem task = candidates[qsizetype(m_random() % quint64(candidates.size()))];
        if (used)
            used->insert(task.id);
        return task;
    }

    // Reports the change, makes it, reports that the call returned.
    template <class F>
    void make(const QString& kind, const QString& task, const QString& value, F&& change)
    {
        const qint64 index = m_next++;
        say(QStringLiteral("op %1 %2 %3 %4").arg(index).arg(kind, task, value));
        change();
        say(QStringLiteral("made %1").arg(index));
    }

    bool add()
    {
        const QList<qint64> lists = listIds(m_store);
        const qsizetype choice = qsizetype(m_random() % quint64(lists.size() + 1));
        const QString key = choice == lists.size() ? QStringLiteral("inbox") : QStringLiteral("list:%1").arg(lists[choice]);
        const QString title = QStringLiteral("added-%1").arg(m_next);
        make(QStringLiteral("add"), key, title, [&] { m_store.addTasks(title, key); });
        return true;
    }

    bool edit()
    {
        const std::optional<TaskItem> task = pick(openTasks());
        if (!task)
            return false;
        const QString title = QStringLiteral("edited-%1").arg(m_next);
        make(QStringLiteral("edit"), lower(task->id), title, [&] {
            m_store.update(*task, QJsonObject{{QStringLiteral("title"), title}}, [&](TaskItem& t) { t.title = title; });
        });
        return true;
    }

    bool check()
    {
        const std::optional<TaskItem> task = pick(openTasks(), &m_touched);
        if (!task)
            return false;
        make(QStringLiteral("check"), lower(task->id), QStringLiteral("-"), [&] { m_store.complete(*task); });
        return true;
    }

    bool move()
    {
        const std::optional<TaskItem> task = pick(openTasks(), &m_touched);
        const QList<qint64> lists = listIds(m_store);
        if (!task || lists.isEmpty())
            return false;
        const qint64 list = lists[qsizetype(m_random() % quint64(lists.size()))];
        if (task->listId == list)
            return false;
        make(QStringLiteral("move"), lower(task->id), QString::number(list), [&] { m_store.moveToList(*task, list); });
        return true;
    }

    // One task of the Inbox to another place in it; the task then stands after the one that ends
    // up before it.
    bool reorder()
    {
        const QList<TaskItem> inbox = m_store.views().value(QStringLiteral("inbox"));
        if (inbox.size() < 3)
            return false;
        const qsizetype from = qsizetype(m_random() % quint64(inbox.size()));
        const qsizetype to = qsizetype(m_random() % quint64(inbox.size() + 1));
        if (to == from || to == from + 1)
            return false;
        QList<TaskItem> reordered = inbox;
        const TaskItem moved = reordered.takeAt(from);
        const qsizetype at = to > from ? to - 1 : to;
        reordered.insert(at, moved);
        const QString after = at == 0 ? QStringLiteral("null") : lower(reordered[at - 1].id);
        make(QStringLiteral("reorder"), lower(moved.id), after,
             [&] { m_store.moveTasks(QStringLiteral("inbox"), {from}, to); });
        return true;
    }

    bool draft()
    {
        const std::optional<TaskItem> task = pick(openTasks());
        if (!task)
            return false;
        const bool keep = m_random() % 4 != 0;
        const QString text = QStringLiteral("draft-%1 %2").arg(m_next).arg(QString(int(m_random() % 4000), u'x'));
        make(QStringLiteral("draft"), lower(task->id), keep ? QStringLiteral("%1").arg(m_next) : QStringLiteral("-"),
             [&] { m_store.saveDraft(keep ? std::optional<QString>(text) : std::nullopt, task->id); });
        return true;
    }

    Store& m_store;
    qint64 m_next;
    std::mt19937_64 m_random;
    QSet<QUuid> m_touched;  // checked off or moved in this burst
};

QCoro::Task<> run(Store& store)
{
    if (!co_await sendQueue(store, 15s)) {
        say(QStringLiteral("stuck %1 changes wait; %2").arg(store.pending().size()).arg(store.message().value_or(QString())));
        QCoreApplication::exit(3);
        co_return;
    }
    co_await store.loadView(QStringLiteral("inbox"));
    for (const qint64 list : listIds(store))
        co_await store.loadView(QStringLiteral("list:%1").arg(list));
    say(QStringLiteral("flushed ") + store.disk().dir());

    // Read while nothing else runs: the store waits for the burst.
    std::string word;
    qint64 first = 0;
    int count = 0;
    quint64 seed = 0;
    if (!(std::cin >> word >> first >> count >> seed) || word != "go") {
        QCoreApplication::exit(2);
        co_return;
    }
    Burst burst(store, first, seed);
    std::mt19937_64 pauses(seed ^ 0x9E3779B97F4A7C15);
    for (int i = 0; i < count; ++i) {
        burst.makeOne();
        // The refreshes the changes started run in between, as they do between a user's clicks.
        co_await QCoro::sleepFor(std::chrono::milliseconds(pauses() % 6));
    }
    if (co_await sendQueue(store, 60s))
        say(QStringLiteral("drained"));
    co_await QCoro::sleepFor(10min);
}

QCoro::Task<> runDetached(Store& store)
{
    try {
        co_await run(store);
    } catch (const std::exception& error) {
        say(QStringLiteral("stuck ") + QString::fromUtf8(error.what()));
        QCoreApplication::exit(4);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: store_kill_child ROOT SERVER TOKEN\n");
        return 2;
    }
    auto keychain = std::make_shared<MemoryKeychain>();
    keychain->items.insert(QStringLiteral("server"), args[2].toUtf8());
    keychain->items.insert(QStringLiteral("token"), args[3].toUtf8());
    AppInfo info;
    info.values.insert(AppInfo::ServerURL, args[2]);
    Store store(std::nullopt, Store::Platform{keychain, info, args[1]});
    QTimer::singleShot(0, &store, [&store] { runDetached(store); });
    return app.exec();
}
