/*
 * Builds the tasks, views, state, notes and JSON that the benchmarks run on, from fixed tables and
 * a seeded generator. makeTasks is the root: makeViews sorts its tasks into views, and
 * makePageJson and makeViewsJson encode the results. One generator runs through a whole makeTasks
 * call, so adding, removing or moving a draw changes the tasks after it for the same seed.
 * benchState, mixedNote and unsharedCopy use no random numbers.
 */
#include "BenchData.h"

#include "api/Json.h"
#include "api/RecordsJson.h"

#include <random>

namespace {

// These tables hold UTF-8 bytes, hence the QString::fromUtf8 at each use. pick takes its range
// from the array's length, so a new entry needs no other edit but changes what a seed yields.
const char* const verbs[] = {"Call", "Email", "Buy", "Review", "Fix", "Plan", "Book", "Renew", "Send", "Pick up",
                             "Write", "Read", "Clean", "Pay", "Schedule", "Prepare", "Update", "Return", "Check",
                             "Order"};
const char* const objects[] = {"the dentist", "quarterly report", "milk and eggs", "pull request #482",
                               "the leaking tap", "team offsite", "flights to Lisbon", "passport",
                               "birthday card for Anna", "library books", "the garage", "electricity bill",
                               "1:1 with Jonas", "slides for Monday", "insurance documents", "the bike tyres",
                               "Café Müller booking", "tax return", "the garden hose", "new running shoes"};
const char* const contexts[] = {"", "", "", " before Friday", " tomorrow", " (urgent)", " for the Smiths",
                                " — again", " after lunch", " this week"};
// Indexed by list id minus one in makeTasks, which draws ids 1 to 12, so the table needs at least
// twelve entries. Id 3 gives "Errands".
const char* const listNames[] = {"Work", "Home", "Errands", "Reading", "Garden", "Side project",
                                 "Travel", "Health", "Finance", "Kids", "Music", "Ideas"};
const char* const sentences[] = {
    "Ask about the new opening hours and whether they take cards.",
    "Remember the reference number from the last letter: 2024/118-B.",
    "- [ ] compare three offers\n- [ ] ask Jonas for his contact\n- [x] check the budget",
    "**Important:** bring the signed form, otherwise they will send us home again.",
    "Notes from the call: naïve estimate was two weeks, realistic is closer to a month.",
    "Straße 12, 2. Stock — ring twice, the bell is broken.",
    "“Don't forget the receipts,” she said. Scan them first.",
    "会議の資料を準備する。",
    "See https://example.com/docs/setup for the steps; the second one is outdated.",
    "Budget: €240, maybe €300 if the delivery is included. 🙂",
    "Called once, no answer. Try again in the morning, they open at 8:30.",
    "Ideas: smaller pots, more light, water only on Sundays.",
};

// Spreads two 64-bit draws over sixteen bytes by shifting, so the result does not depend on the
// machine's byte order.
QUuid makeUuid(std::mt19937_64& random)
{
    const quint64 high = random();
    const quint64 low = random();
    char bytes[16];
    for (int i = 0; i < 8; ++i) {
        bytes[i] = char(high >> (8 * i));
        bytes[8 + i] = char(low >> (8 * i));
    }
    // The masks keep the random low bits: 0xAB in byte 6 becomes 0x4B, and 0xFF in byte 8 becomes
    // 0xBF.
    bytes[6] = char((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = char((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return QUuid::fromRfc4122(QByteArrayView(bytes, 16));
}

// A plain remainder gives the same index with every standard library, because the engine's numbers
// are fixed by the C++ standard while the mapping of a standard distribution is not.
template <class T, size_t N>
const T& pick(std::mt19937_64& random, const T (&items)[N])
{
    return items[random() % N];
}

QString makeNote(std::mt19937_64& random)
{
    QString note;
    const int count = 1 + int(random() % 5);
    for (int i = 0; i < count; ++i) {
        // The first sentence draws no separator, so a note of n sentences takes 2n draws: the
        // count, n sentences and n - 1 separators.
        if (i > 0)
            note += random() % 3 == 0 ? QStringLiteral("\n\n") : QStringLiteral(" ");
        note += QString::fromUtf8(pick(random, sentences));
    }
    return note;
}

}  // namespace

QList<TaskItem> makeTasks(int count, int seed)
{
    std::mt19937_64 random{quint64(seed)};
    const qint64 start = QDateTime(QDate(2023, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    const qint64 span = 485 * 86400;  // to the end of April 2024
    QList<TaskItem> tasks;
    tasks.reserve(count);
    for (int i = 0; i < count; ++i) {
        TaskItem task;
        task.id = makeUuid(random);
        task.title = QString::fromUtf8(pick(random, verbs)) + u' ' + QString::fromUtf8(pick(random, objects))
            + QString::fromUtf8(pick(random, contexts));
        // Goes by position, not by chance: ten tasks carry four notes, at 0, 3, 6 and 9.
        if (i % 3 == 0)
            task.note = makeNote(random);
        // About seven in ten tasks get a list. Id and name are set together or not at all, and
        // makeViews treats a missing id as the inbox.
        if (random() % 10 < 7) {
            const qint64 list = 1 + qint64(random() % 12);
            task.listId = list;
            task.list = QString::fromUtf8(listNames[list - 1]);
        }
        // The remainder stays below 485 days, so the latest creation falls on 29 April 2024,
        // before the clock that benchState sets.
        const qint64 created = start + qint64(random() % span);
        task.createdAt = QDateTime::fromSecsSinceEpoch(created, Qt::UTC);
        task.updatedAt = QDateTime::fromSecsSinceEpoch(created + qint64(random() % (30 * 86400)), Qt::UTC);
        if (random() % 10 < 4) {
            const QDate due = task.createdAt->date().addDays(qint64(random() % 40));
            task.due = due.toString(QStringLiteral("yyyy-MM-dd"));
        }
        // doneAt is set only with done. It takes updatedAt, which is never before createdAt, so no
        // task is finished before it was made.
        task.done = random() % 10 < 3;
        if (task.done)
            task.doneAt = task.updatedAt;
        tasks.append(task);
    }
    return tasks;
}

// Puts each task into exactly one view. A view comes into being with its first task, so a small
// count can give fewer than twenty keys.
QMap<QString, QList<TaskItem>> makeViews(int count, int seed)
{
    QMap<QString, QList<TaskItem>> views;
    int turn = 0;
    for (const TaskItem& task : makeTasks(count, seed)) {
        ++turn;
        QString key;
        // Done is tested first, which keeps finished tasks out of the open views. Task 4, done in
        // list 2, goes to "done:2"; task 5, done in the same list, goes to "done".
        if (task.done) {
            if (!task.listId)
                key = QStringLiteral("done:inbox");
            else if (*task.listId <= 3 && turn % 2 == 0)
                key = QStringLiteral("done:%1").arg(*task.listId);
            else
                key = QStringLiteral("done");
        } else if (turn % 10 == 0) {
            // Turns count all tasks, done ones too. An open task on turn 10 goes to "lists" and
            // one on turn 20 to "search", whatever its list.
            key = turn % 20 == 0 ? QStringLiteral("search") : QStringLiteral("lists");
        } else if (!task.listId) {
            key = QStringLiteral("inbox");
        } else {
            key = QStringLiteral("list:%1").arg(*task.listId);
        }
        views[key].append(task);
    }
    return views;
}

QByteArray makePageJson(int count, int seed)
{
    QByteArray out;
    json::Writer writer(out);
    writer.beginObject();
    writer.field("tasks", makeTasks(count, seed));
    writer.field("nextOffset", qint64(count));
    writer.field("rev", qint64(4711));
    writer.endObject();
    return out;
}

QByteArray makeViewsJson(int count, int seed) { return json::encode(makeViews(count, seed)); }

State benchState()
{
    State state;
    state.rev = 812;
    // A fixed moment keeps runs independent of the real date. 09:30 UTC is 11:30 in Berlin in May,
    // so it falls on the day given in today.
    state.now = QDateTime(QDate(2024, 5, 1), QTime(9, 30), Qt::UTC);
    state.today = QStringLiteral("2024-05-01");
    state.tz = QStringLiteral("Europe/Berlin");
    state.counts = Counts{4, 2, 31, 120};
    // The same ids 1 to 12 that makeTasks hands out, so a task's listId has its list here.
    for (qint64 id = 1; id <= 12; ++id)
        state.lists.push_back(TaskList{id, QStringLiteral("List %1").arg(id), 40, 12});
    return state;
}

QMap<QString, QList<TaskItem>> unsharedCopy(const QMap<QString, QList<TaskItem>>& views)
{
    QMap<QString, QList<TaskItem>> copy;
    // Assigning a QList would share its array; building one from an iterator range allocates a new
    // array. The strings inside the tasks remain shared.
    for (auto view = views.cbegin(); view != views.cend(); ++view)
        copy.insert(view.key(), QList<TaskItem>(view.value().cbegin(), view.value().cend()));
    return copy;
}

QString mixedNote(int length)
{
    // Neighbouring literals without a comma form one piece. Each piece ends in its own line break,
    // so the pieces can follow one another without a separator.
    const QStringList pieces = {
        "## Trip to Lisbon\n",
        "Book the **flights** before Friday and check the *baggage* rules on https://www.example.com/bags.\n"
        "Ask Sam about the `visa` forms; the old ~~hotel~~ is closed.\n\n",
        "- [x] passports\n- [ ] travel insurance with [the broker](https://broker.example.org/q?id=42)\n"
        "- adapters\n  - two for the laptop\n  - one spare\n- snacks\n\n",
        "1. pack\n2. water the plants\n3. lock up\n\n",
        "> Remember: the museum is closed on Mondays.\n> > And the tram stops at 23:00.\n\n",
        "```sh\nrsync -av ~/photos/ backup:/photos/\nls -la | grep \"2024\"\n```\n\n",
        "| Day | Plan | Budget |\n|:--|:-:|--:|\n| Mon | Alfama | 40 |\n| Tue | Sintra | 65 |\n| Wed | beach |\n\n",
        "Plain notes about the week go here, written without any markup at all, just long lines of "
        "text that wrap in the inspector and run on for a while before the next block starts.\n\n",
    };
    QString note;
    // After the eighth piece the heading comes round again. A length of 0 adds nothing and gives
    // an empty note.
    for (int k = 0; note.size() < length; ++k)
        note += pieces[k % pieces.size()];
    // The last piece usually overshoots. The cut may fall inside a block, but not inside a
    // surrogate pair, as the pieces are plain ASCII.
    note.truncate(length);
    return note;
}
