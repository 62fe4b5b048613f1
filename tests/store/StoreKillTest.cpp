#include "support/DevServer.h"

#include "api/RecordsJson.h"
#include "store/Store.h"
#include "store/StoreJson.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <random>
#include <sys/stat.h>
#include <thread>

// The application's Store is killed with SIGKILL at random moments of a burst of changes (check-
// offs, edits, new tasks, moves, drafts), with the development server at times unreachable, slow
// or failing. Each round starts the child process (killchild/StoreKillChild.cpp) on the data
// folder the last one left, which sends its queue first; then the round's burst, and the kill.
// After each kill:
//   - every file the store reads reads back whole (kept.json, pending.json, me.json, the drafts,
//     the session file), and so does the spare of kept.json unless the kill fell into its rewrite;
//   - once the next child has sent its queue, the server holds every change whose call had
//     returned before the kill, the changes reached it in the order made, none is missing before
//     the last one that arrived, and none was made twice (a change arrives again only right after
//     itself, as a resend); the server's tasks are what those changes make of them;
//   - the cache never runs ahead of the queue: no change shows in kept.json that the server does
//     not get once the queue is sent.
// Release builds only (the timing matters); a failure names its seed, which TESSALINE_KILL_SEED
// runs again alone.

namespace {

using namespace std::chrono_literals;

#ifdef TESSALINE_KILL_CHILD_PATH
const char childPath[] = TESSALINE_KILL_CHILD_PATH;
#else
const char childPath[] = "";
#endif

const QString email = QStringLiteral("kill@example.com");

// One change the child made, as it reported it.
struct Change {
    QString kind;  // add, edit, check, move, reorder, draft
    QString task;  // lower-case UUID; for add, the view key
    QString value;
    bool returned = false;  // "made" was read before the kill
    bool arrived = false;  // the server answered it with 2xx
    QString newTask;  // for add: the UUID the server got it under
};

struct ServerTask {
    QString title;
    bool done = false;
    std::optional<qint64> listId;

    bool operator==(const ServerTask&) const = default;
};

std::optional<qint64> listOfKey(const QString& key)
{
    if (!key.startsWith(QLatin1String("list:")))
        return std::nullopt;
    return key.mid(5).toLongLong();
}

qint64 modifiedNanoseconds(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

class KillRun {
public:
    explicit KillRun(quint64 seed) : m_seed(seed), m_random(seed)
    {
        m_account = m_server.addAccount(email);
        m_server.request(QStringLiteral("POST"), QStringLiteral("/_test/tz"),
                         QJsonObject{{QStringLiteral("email"), email},
                                     {QStringLiteral("tz"), QString::fromUtf8(QTimeZone::systemTimeZoneId())}});
        QList<qint64> lists;
        for (const char* name : {"Work", "Home", "Errands"}) {
            const QJsonObject state = call(QStringLiteral("POST"), QStringLiteral("/api/lists"),
                                           QJsonObject{{QStringLiteral("name"), QString::fromLatin1(name)}})
                                          .json.toObject();
            lists.append(state.value(QStringLiteral("lists")).toArray().last().toObject().value(QStringLiteral("id")).toInteger());
        }
        for (int i = 0; i < 16; ++i) {
            const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
            ServerTask task{QStringLiteral("seeded-%1").arg(i), false, std::nullopt};
            QJsonObject body{{QStringLiteral("title"), task.title}, {QStringLiteral("done"), false}};
            if (i % 4 != 0) {
                task.listId = lists[i % 3];
                body.insert(QStringLiteral("list_id"), *task.listId);
            }
            call(QStringLiteral("PUT"), QStringLiteral("/api/tasks/") + id, body);
            m_model.insert(id, task);
        }
        m_seen = lastLogSeq();
    }

    // Runs the rounds, each ending in a kill, until rounds are done or the time budget is spent;
    // false after the first failure (already recorded).
    bool run(int rounds, std::chrono::seconds budget)
    {
        const auto start = std::chrono::steady_clock::now();
        for (m_round = 0;; ++m_round) {
            if (!startChild() || (m_round > 0 && !verifyLastRound()))
                return false;
            if (m_round == rounds || std::chrono::steady_clock::now() - start > budget)
                break;
            if (!burstAndKill() || !checkFiles())
                return false;
        }
        stopChild();
        const auto returned = std::count_if(m_changes.begin(), m_changes.end(), [](const Change& c) { return c.returned; });
        std::printf("seed %llu: %d kills (%d inside a call), %lld changes, %lld of them returned; %d torn spares, %d "
                    "temporary files of interrupted writes\n",
                    (unsigned long long)m_seed, m_round, m_killsInsideACall, qint64(m_changes.size()), qint64(returned),
                    m_tornSpares, m_temporaryFiles);
        return true;
    }

private:
    DevServer::Answer call(const QString& method, const QString& path, const std::optional<QJsonObject>& body = {})
    {
        return m_server.request(method, path, body, m_account.token);
    }

    qint64 lastLogSeq()
    {
        const QJsonArray log = m_server.request(QStringLiteral("GET"), QStringLiteral("/_test/log?since=%1").arg(m_seen))
                                   .json.toObject()
                                   .value(QStringLiteral("requests"))
                                   .toArray();
        return log.isEmpty() ? m_seen : log.last().toObject().value(QStringLiteral("seq")).toInteger();
    }

    bool fail(const QString& what)
    {
        ADD_FAILURE() << "seed " << m_seed << ", round " << m_round << ": " << what.toStdString()
                      << "\n(run this seed alone: TESSALINE_KILL_SEED=" << m_seed
                      << " tests_store --gtest_filter='StoreKill*')";
        return false;
    }

    // ---- the child ----

    bool startChild()
    {
        m_server.request(QStringLiteral("DELETE"), QStringLiteral("/_test/faults"));
        m_output.clear();
        m_child = std::make_unique<QProcess>();
        m_child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_child->start(QString::fromUtf8(childPath), {m_temp.path() + QStringLiteral("/offline"), m_server.baseUrl(), m_account.token});
        if (!m_child->waitForStarted(10000))
            return fail(QStringLiteral("the child did not start: ") + m_child->errorString());
        const std::optional<QString> line = waitForLine([](const QString& l) {
            return l.startsWith(QLatin1String("flushed ")) || l.startsWith(QLatin1String("stuck"));
        }, 30s);
        if (!line || line->startsWith(QLatin1String("stuck")))
            return fail(QStringLiteral("the restarted child could not send its queue: ") + line.value_or(QStringLiteral("no answer")));
        m_dataDir = line->mid(8);
        return true;
    }

    void stopChild()
    {
        if (!m_child)
            return;
        ::kill(pid_t(m_child->processId()), SIGKILL);
        m_child->waitForFinished(10000);
        // What it wrote before it died; each line went out in one write, so none is cut.
        m_output += m_child->readAllStandardOutput();
        m_child.reset();
        noteWholeLines();
    }

    // Reads the child's lines, noting each change, until one satisfies done; none when the child
    // ended or the time ran out first.
    template <class Done>
    std::optional<QString> waitForLine(Done&& done, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            while (true) {
                const qsizetype end = m_output.indexOf('\n');
                if (end < 0)
                    break;
                const QString line = QString::fromUtf8(m_output.left(end));
                m_output.remove(0, end + 1);
                note(line);
                if (done(line))
                    return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left <= 0ms || m_child->state() != QProcess::Running) {
                m_output += m_child->readAllStandardOutput();
                if (!m_output.contains('\n'))
                    return std::nullopt;
                continue;
            }
            if (m_child->waitForReadyRead(int(std::min<qint64>(left.count(), 50))))
                m_output += m_child->readAllStandardOutput();
        }
    }

    void note(const QString& line)
    {
        const QStringList words = line.split(u' ');
        if (words.value(0) == QLatin1String("op") && words.size() == 5) {
            const qint64 index = words[1].toLongLong();
            if (index == qint64(m_changes.size())) {
                Change change;
                change.kind = words[2];
                change.task = words[3];
                change.value = words[4];
                m_changes.push_back(change);
            }
        } else if (words.value(0) == QLatin1String("made") && words.size() == 2) {
            const qint64 index = words[1].toLongLong();
            if (index >= 0 && index < qint64(m_changes.size()))
                m_changes[size_t(index)].returned = true;
        }
    }

    // ---- one round ----

    QJsonObject fault(const QString& action, int count, QJsonObject extra = {})
    {
        extra.insert(QStringLiteral("path"), QStringLiteral("/api/tasks/*"));
        extra.insert(QStringLiteral("action"), action);
        extra.insert(QStringLiteral("count"), count);
        return extra;
    }

    // Now and then the server cannot be reached (connections closed without a byte), is busy
    // (503), slow, or makes a change and loses its answer.
    void installFaults()
    {
        std::vector<QJsonObject> rules;
        switch (m_random() % 6) {
        case 0:
            rules.push_back(fault(QStringLiteral("drop"), 2 + int(m_random() % 6)));
            break;
        case 1:
            rules.push_back(fault(QStringLiteral("status"), 1 + int(m_random() % 4), {{QStringLiteral("status"), 503}}));
            break;
        case 2:
            rules.push_back(fault(QStringLiteral("delay"), 2 + int(m_random() % 8), {{QStringLiteral("delay_ms"), 5 + int(m_random() % 25)}}));
            break;
        case 3:
            rules.push_back(fault(QStringLiteral("drop"), 1 + int(m_random() % 2), {{QStringLiteral("apply"), true}}));
            rules.push_back(fault(QStringLiteral("drop"), 2 + int(m_random() % 3)));
            break;
        default:
            break;
        }
        for (const QJsonObject& rule : rules)
            m_server.request(QStringLiteral("POST"), QStringLiteral("/_test/faults"), rule);
    }

    bool burstAndKill()
    {
        installFaults();
        const int count = 6 + int(m_random() % 9);
        m_child->write(QStringLiteral("go %1 %2 %3\n").arg(m_roundStart).arg(count).arg(m_random()).toUtf8());
        m_child->waitForBytesWritten(1000);

        // Mostly while a change is being made (its files being written); else just after one
        // returned, or while the last of the burst is being sent.
        const quint64 way = m_random() % 10;
        const QString target = QString::number(m_roundStart + qint64(m_random() % quint64(count)));
        std::optional<QString> seen;
        if (way < 6)
            seen = waitForLine([&](const QString& l) { return l == QStringLiteral("op ") + target || l.startsWith(QStringLiteral("op ") + target + u' '); }, 20s);
        else if (way < 9)
            seen = waitForLine([&](const QString& l) { return l == QStringLiteral("made ") + target; }, 20s);
        else
            seen = waitForLine([](const QString& l) { return l == QLatin1String("drained"); }, 20s);
        if (!seen)
            return fail(QStringLiteral("the child stopped before the kill"));
        std::this_thread::sleep_for(std::chrono::microseconds(m_random() % (way < 9 ? 8000 : 3000)));
        stopChild();
        if (!m_changes.empty() && qint64(m_changes.size()) > m_roundStart && !m_changes.back().returned)
            ++m_killsInsideACall;
        // A request the server was delaying is answered before the next child starts, so that an
        // old change cannot arrive after its successors.
        std::this_thread::sleep_for(60ms);
        return true;
    }

    void noteWholeLines()
    {
        while (true) {
            const qsizetype end = m_output.indexOf('\n');
            if (end < 0)
                return;
            const QString line = QString::fromUtf8(m_output.left(end));
            m_output.remove(0, end + 1);
            note(line);
        }
    }

    // ---- after the kill: the files ----

    template <class T>
    bool readsWhole(const Disk& disk, const QString& name)
    {
        try {
            if (!disk.read<T>(name))
                return fail(name + QStringLiteral(" is gone"));
        } catch (const DiskError& error) {
            return fail(QStringLiteral("after the kill, ") + error.description());
        }
        return true;
    }

    bool checkFiles()
    {
        static const QRegularExpression draftName(QStringLiteral("^draft-[0-9A-F-]{36}\\.json$"));
        static const QRegularExpression sessionName(QStringLiteral("^session-[0-9a-f]{64}\\.json$"));
        // QSaveFile's file of a write the kill cut short; nothing reads it.
        static const QRegularExpression temporaryName(QStringLiteral("^(pending|me|draft-[0-9A-F-]{36})\\.json\\.\\w{6}$"));
        const Disk disk(m_dataDir);
        for (const QString& name : QDir(m_dataDir).entryList(QDir::Files | QDir::Hidden)) {
            bool whole = true;
            if (name == QLatin1String("kept.json")) {
                whole = readsWhole<Store::Kept>(disk, name);
            } else if (name == QLatin1String(".kept.json.spare")) {
                // The spare is rewritten in place for each new cache and then swapped with it: one
                // older than kept.json is the cache before the last write and must read whole; one
                // as new or newer is the write the kill cut short.
                if (modifiedNanoseconds(disk.file(name)) < modifiedNanoseconds(disk.file(QStringLiteral("kept.json"))))
                    whole = readsWhole<Store::Kept>(disk, name);
                else {
                    try {
                        disk.read<Store::Kept>(name);
                    } catch (const DiskError&) {
                        ++m_tornSpares;
                    }
                }
            } else if (name == QLatin1String("pending.json")) {
                whole = readsWhole<QList<Store::Pending>>(disk, name);
            } else if (name == QLatin1String("me.json")) {
                whole = readsWhole<Me>(disk, name);
            } else if (draftName.match(name).hasMatch()) {
                whole = readsWhole<QString>(disk, name);
            } else if (temporaryName.match(name).hasMatch()) {
                ++m_temporaryFiles;
                QFile::remove(disk.file(name));
            } else {
                return fail(QStringLiteral("an unexpected file in the data folder: ") + name);
            }
            if (!whole)
                return false;
        }
        const Disk root(m_temp.path() + QStringLiteral("/offline"));
        for (const QString& name : QDir(root.dir()).entryList(QDir::Files | QDir::Hidden)) {
            if (sessionName.match(name).hasMatch()) {
                if (!readsWhole<qint64>(root, name))
                    return false;
            } else if (temporaryName.match(name).hasMatch() || name.startsWith(QLatin1String("session-"))) {
                ++m_temporaryFiles;
                QFile::remove(root.file(name));
            } else {
                return fail(QStringLiteral("an unexpected file in the root folder: ") + name);
            }
        }
        if (const std::optional<Store::Kept> kept = disk.read<Store::Kept>(QStringLiteral("kept.json")))
            m_shown = changesShownIn(*kept);
        return true;
    }

    // The last change of this round whose effect kept.json shows, or -1.
    qint64 changesShownIn(const Store::Kept& kept) const
    {
        qint64 last = -1;
        for (qint64 index = m_roundStart; index < qint64(m_changes.size()); ++index) {
            const Change& change = m_changes[size_t(index)];
            bool shown = false;
            for (const QList<TaskItem>& view : kept.views) {
                for (const TaskItem& task : view) {
                    const bool same = task.id.toString(QUuid::WithoutBraces).toLower() == change.task;
                    if ((change.kind == QLatin1String("add") || change.kind == QLatin1String("edit")) && task.title == change.value)
                        shown = true;
                    else if (change.kind == QLatin1String("check") && same && task.done)
                        shown = true;
                    else if (change.kind == QLatin1String("move") && same && task.listId == change.value.toLongLong())
                        shown = true;
                }
            }
            if (shown)
                last = index;
        }
        return last;
    }

    // ---- after the restart: the server ----

    // The change a request that reached the server makes, or -1. A repeated signature (a task moved
    // to a list twice) is the first change at or after the last one that arrived: the one that can
    // come next.
    qint64 changeOf(const QString& method, const QString& task, const QJsonObject& body) const
    {
        std::vector<qint64> candidates;
        for (qint64 index = 0; index < qint64(m_changes.size()); ++index) {
            const Change& change = m_changes[size_t(index)];
            bool matches = false;
            if (method == QLatin1String("PUT"))
                matches = change.kind == QLatin1String("add") && body.value(QStringLiteral("title")).toString() == change.value;
            else if (change.task != task || body.size() != 1)
                matches = false;
            else if (change.kind == QLatin1String("edit"))
                matches = body.value(QStringLiteral("title")).toString() == change.value;
            else if (change.kind == QLatin1String("check"))
                matches = body.value(QStringLiteral("done")).toBool(false);
            else if (change.kind == QLatin1String("move"))
                matches = body.value(QStringLiteral("list_id")).toInteger(-1) == change.value.toLongLong();
            else if (change.kind == QLatin1String("reorder")) {
                const QJsonValue after = body.value(QStringLiteral("after"));
                matches = change.value == QLatin1String("null") ? after.isNull() : after.toString() == change.value;
            }
            if (matches)
                candidates.push_back(index);
        }
        if (candidates.empty())
            return -1;
        for (const qint64 index : candidates) {
            if (index >= m_lastArrived)
                return index;
        }
        return candidates.back();
    }

    bool verifyLastRound()
    {
        const QJsonArray log = m_server.request(QStringLiteral("GET"), QStringLiteral("/_test/log?since=%1").arg(m_seen))
                                   .json.toObject()
                                   .value(QStringLiteral("requests"))
                                   .toArray();
        for (const QJsonValue& value : log) {
            const QJsonObject entry = value.toObject();
            m_seen = std::max(m_seen, entry.value(QStringLiteral("seq")).toInteger());
            const QString method = entry.value(QStringLiteral("method")).toString();
            const QString path = entry.value(QStringLiteral("path")).toString();
            const int status = entry.value(QStringLiteral("status")).toInt();
            if (!path.startsWith(QLatin1String("/api/tasks/")) || status < 200 || status >= 300)
                continue;
            const QString task = path.mid(11);
            const QJsonObject body = QJsonDocument::fromJson(entry.value(QStringLiteral("body")).toString().toUtf8()).object();
            const qint64 index = changeOf(method, task, body);
            if (index < 0)
                return fail(QStringLiteral("the server got a change nobody made: %1 %2 %3").arg(method, path, entry.value(QStringLiteral("body")).toString()));
            if (index < m_lastArrived)
                return fail(QStringLiteral("change %1 (%2) reached the server after change %3: out of order, or made twice")
                                .arg(index).arg(m_changes[size_t(index)].kind).arg(m_lastArrived));
            Change& change = m_changes[size_t(index)];
            if (change.kind == QLatin1String("add"))
                change.newTask = task;
            if (!change.arrived)
                apply(change);
            change.arrived = true;
            m_lastArrived = index;
        }
        // The queue is empty now: a change of the last round that has not arrived never will. Only
        // the one the kill interrupted may be missing, and only when its call had not returned.
        for (qint64 index = m_roundStart; index < qint64(m_changes.size()); ++index) {
            Change& change = m_changes[size_t(index)];
            if (change.arrived || change.kind == QLatin1String("draft"))
                continue;
            if (change.returned)
                return fail(QStringLiteral("change %1 (%2 %3 %4) had returned before the kill and never reached the server")
                                .arg(index).arg(change.kind, change.task, change.value));
            if (index + 1 != qint64(m_changes.size()))
                return fail(QStringLiteral("change %1 (%2 %3) never reached the server, though later ones were made")
                                .arg(index).arg(change.kind, change.task));
        }
        m_roundStart = qint64(m_changes.size());
        if (m_shown > m_lastArrived)
            return fail(QStringLiteral("kept.json showed change %1 (%2) after the kill, but the server never got it: the "
                                       "cache ran ahead of the queue")
                            .arg(m_shown).arg(m_changes[size_t(m_shown)].kind));
        m_shown = -1;
        return serverHoldsTheModel();
    }

    // The model: the seeded tasks with every change that arrived, applied once in order.
    void apply(const Change& change)
    {
        if (change.kind == QLatin1String("add"))
            m_model.insert(change.newTask, ServerTask{change.value, false, listOfKey(change.task)});
        else if (change.kind == QLatin1String("edit"))
            m_model[change.task].title = change.value;
        else if (change.kind == QLatin1String("check"))
            m_model[change.task].done = true;
        else if (change.kind == QLatin1String("move"))
            m_model[change.task].listId = change.value.toLongLong();
    }

    bool serverHoldsTheModel()
    {
        const QJsonArray tasks = call(QStringLiteral("GET"), QStringLiteral("/api/tasks?view=all&limit=5000"))
                                     .json.toObject()
                                     .value(QStringLiteral("tasks"))
                                     .toArray();
        QMap<QString, ServerTask> held;
        for (const QJsonValue& value : tasks) {
            const QJsonObject task = value.toObject();
            const QJsonValue list = task.value(QStringLiteral("list_id"));
            held.insert(task.value(QStringLiteral("id")).toString(),
                        ServerTask{task.value(QStringLiteral("title")).toString(), task.value(QStringLiteral("done")).toBool(),
                                   list.isDouble() ? std::optional<qint64>(list.toInteger()) : std::nullopt});
        }
        if (held == m_model)
            return true;
        QStringList differences;
        for (auto it = m_model.cbegin(); it != m_model.cend(); ++it) {
            if (!held.contains(it.key()))
                differences.append(QStringLiteral("missing %1 \"%2\"").arg(it.key(), it->title));
            else if (held[it.key()] != it.value())
                differences.append(QStringLiteral("%1 is \"%2\" done=%3, expected \"%4\" done=%5")
                                       .arg(it.key(), held[it.key()].title).arg(held[it.key()].done)
                                       .arg(it->title).arg(it->done));
        }
        for (auto it = held.cbegin(); it != held.cend(); ++it) {
            if (!m_model.contains(it.key()))
                differences.append(QStringLiteral("extra %1 \"%2\"").arg(it.key(), it->title));
        }
        return fail(QStringLiteral("the server's tasks differ from the changes that reached it: ") + differences.join(QStringLiteral("; ")));
    }

    quint64 m_seed;
    std::mt19937_64 m_random;
    DevServer m_server;
    DevServer::Account m_account;
    QTemporaryDir m_temp;
    std::unique_ptr<QProcess> m_child;
    QByteArray m_output;
    QString m_dataDir;
    int m_round = 0;
    qint64 m_seen = 0;  // the last log entry looked at
    std::vector<Change> m_changes;
    QMap<QString, ServerTask> m_model;
    qint64 m_roundStart = 0;
    qint64 m_lastArrived = -1;
    qint64 m_shown = -1;
    int m_killsInsideACall = 0;
    int m_tornSpares = 0;
    int m_temporaryFiles = 0;
};

class StoreKillTest : public ::testing::TestWithParam<quint64> {};

TEST_P(StoreKillTest, KilledAtRandomTheStoreLosesNoReturnedChange)
{
    if (childPath[0] == '\0')
        GTEST_SKIP() << "the kill test runs in release builds only";
    const QByteArray only = qgetenv("TESSALINE_KILL_SEED");
    if (!only.isEmpty() && only.toULongLong() != GetParam())
        GTEST_SKIP() << "TESSALINE_KILL_SEED names another seed";
    const int rounds = qEnvironmentVariableIsSet("TESSALINE_KILL_ROUNDS") ? qEnvironmentVariableIntValue("TESSALINE_KILL_ROUNDS") : 60;
    KillRun run(GetParam());
    EXPECT_TRUE(run.run(rounds, 40s));
}

INSTANTIATE_TEST_SUITE_P(Seeds, StoreKillTest, ::testing::Values(1, 2, 3, 4, 5),
                         [](const ::testing::TestParamInfo<quint64>& info) { return "Seed" + std::to_string(info.param); });

}  // namespace
