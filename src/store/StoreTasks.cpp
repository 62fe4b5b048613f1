#include "store/Store.h"

#include "api/TextRules.h"
#include "platform/ContinuousTimer.h"

#include <QJsonValue>
#include <algorithm>
#include <coroutine>

namespace {

const QString searchKey = QStringLiteral("search");
const QString doneKey = QStringLiteral("done");
constexpr std::chrono::milliseconds tickDelay{1000};

bool isDoneKey(const QString& key)
{
    return key.startsWith(doneKey);
}

bool isOpenKey(const QString& key)
{
    return !isDoneKey(key) && key != searchKey;
}

// The cache keeps no fractional seconds; a date made here with them would not equal itself once
// read back from "kept.json".
QDateTime nowInWholeSeconds()
{
    return QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
}

QString lowerUuid(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toLower();
}

QString draftFile(const QUuid& id)
{
    return QStringLiteral("draft-") + id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".json");
}

// The list id a view key names: "list:" followed by an optional sign and decimal digits only.
std::optional<qint64> listIdOfKey(const QString& key)
{
    if (!key.startsWith(QLatin1String("list:")))
        return std::nullopt;
    const QString rest = key.mid(5);
    qsizetype digits = (rest.startsWith(u'+') || rest.startsWith(u'-')) ? 1 : 0;
    if (digits == rest.size())
        return std::nullopt;
    for (qsizetype i = digits; i < rest.size(); ++i) {
        if (rest[i] < u'0' || rest[i] > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 id = rest.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return id;
}

// Resumes its coroutine when the timer fires, or when it is destroyed before (with its parent).
struct TimeoutOrGone {
    explicit TimeoutOrGone(ContinuousTimer* waitedFor)
        : timer(waitedFor)
    {
    }

    QPointer<ContinuousTimer> timer;
    QMetaObject::Connection fired;
    QMetaObject::Connection gone;

    bool await_ready() const noexcept { return !timer; }
    void await_suspend(std::coroutine_handle<> waiter)
    {
        const auto resume = [this, waiter] {
            // Disconnected first: the resumed coroutine may end and free this awaiter.
            QObject::disconnect(fired);
            QObject::disconnect(gone);
            waiter.resume();
        };
        fired = QObject::connect(timer, &ContinuousTimer::timeout, resume);
        gone = QObject::connect(timer, &QObject::destroyed, resume);
    }
    void await_resume() const noexcept {}
};

// Runs a tick that nobody awaits; nothing may escape into the event loop.
QCoro::Task<> runDetached(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

}  // namespace

std::optional<qsizetype> indexOfTask(const QList<TaskItem>& tasks, const QUuid& id)
{
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        if (tasks[i].id == id)
            return i;
    }
    return std::nullopt;
}

QStringList splitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isLineBreak(text[i]))
            continue;
        if (i > start)
            lines.append(text.sliced(start, i - start));
        start = i + 1;
    }
    return lines;
}

bool isValidMove(qsizetype count, const QSet<qsizetype>& from, qsizetype to)
{
    if (from.isEmpty() || to < 0 || to > count)
        return false;
    return std::all_of(from.begin(), from.end(), [count](qsizetype offset) { return offset >= 0 && offset < count; });
}

void Store::markDone(const QUuid& id, const QDateTime& at)
{
    editViews([&](Views& views) {
        for (auto view = views.begin(); view != views.end(); ++view) {
            // Looked up on the shared copy first: only a view that holds the task is detached.
            const std::optional<qsizetype> index = indexOfTask(std::as_const(view.value()), id);
            if (!index)
                continue;
            TaskItem& task = view.value()[*index];
            task.done = true;
            task.doneAt = at;
        }
    });
}

void Store::markUndone(const QUuid& id)
{
    editViews([&](Views& views) {
        for (auto view = views.begin(); view != views.end(); ++view) {
            const std::optional<qsizetype> index = indexOfTask(std::as_const(view.value()), id);
            if (!index)
                continue;
            TaskItem& task = view.value()[*index];
            task.done = false;
            task.doneAt.reset();
        }
    });
}

void Store::complete(const TaskItem& task)
{
    Positions positions;
    for (auto view = views().cbegin(); view != views().cend(); ++view) {
        if (const std::optional<qsizetype> index = indexOfTask(view.value(), task.id))
            positions.insert(view.key(), *index);
    }

    const QDateTime now = nowInWholeSeconds();
    markDone(task.id, now);

    TaskItem doneCopy = task;
    doneCopy.done = true;
    doneCopy.doneAt = now;
    const QString listDoneKey = QStringLiteral("done:") + (task.listId ? QString::number(*task.listId) : QStringLiteral("inbox"));
    QStringList gaining;
    for (const QString& key : {doneKey, listDoneKey}) {
        const auto view = views().constFind(key);
        if (view != views().cend() && !indexOfTask(view.value(), task.id))
            gaining.append(key);
    }
    if (!gaining.isEmpty()) {
        editViews([&](Views& views) {
            for (const QString& key : gaining)
                views[key].prepend(doneCopy);
        });
    }

    // Saves the queue, then the cache with every edit above: the cache on disk never shows a
    // change that the queue on disk does not hold.
    enqueue(task.id, QStringLiteral("PATCH"), QJsonObject{{QStringLiteral("done"), true}});

    showToast(tr("Done"), [store = QPointer<Store>(this), task, positions] {
        if (store)
            store->reopen(task, positions);
    });

    QSet<QUuid> keep = ticking();
    keep.insert(task.id);
    setTicking(std::move(keep));

    runDetached(tick(task, generation()));
}

QCoro::Task<> Store::tick(TaskItem task, qint64 noted)
{
    const QPointer<Store> self(this);
    // A child of the store, so that a store that goes first takes the wait with it.
    const QPointer<ContinuousTimer> timer = new ContinuousTimer(this);
    timer->start(tickDelay);
    TimeoutOrGone wait(timer);
    co_await wait;

    if (!self)
        co_return;
    // Still inside its timeout signal: it goes once that has returned.
    timer->deleteLater();
    if (generation() != noted)
        co_return;

    QSet<QUuid> keep = ticking();
    keep.remove(task.id);
    setTicking(std::move(keep));

    // A task reopened within the second is open again and stays.
    const auto leaves = [&task](const TaskItem& item) { return item.id == task.id && item.done; };
    QStringList losing;
    for (auto view = views().cbegin(); view != views().cend(); ++view) {
        if (isOpenKey(view.key()) && std::any_of(view.value().cbegin(), view.value().cend(), leaves))
            losing.append(view.key());
    }
    if (!losing.isEmpty()) {
        editViews([&](Views& views) {
            for (const QString& key : losing)
                views[key].removeIf(leaves);
        });
    }
    saveKept();
}

void Store::reopen(const TaskItem& task, const Positions& positions)
{
    TaskItem openCopy = task;
    openCopy.done = false;
    openCopy.doneAt.reset();

    QSet<QUuid> keep = ticking();
    keep.remove(task.id);
    setTicking(std::move(keep));

    const auto isTask = [&task](const TaskItem& item) { return item.id == task.id; };
    QStringList losing;
    for (auto view = views().cbegin(); view != views().cend(); ++view) {
        if (isDoneKey(view.key()) && indexOfTask(view.value(), task.id))
            losing.append(view.key());
    }
    if (!losing.isEmpty()) {
        editViews([&](Views& views) {
            for (const QString& key : losing)
                views[key].removeIf(isTask);
        });
    }

    markUndone(task.id);

    QList<QPair<QString, qint64>> targets;
    const QString home = viewKey(task.listId);
    targets.append({home, positions.value(home, 0)});
    if (positions.contains(searchKey))
        targets.append({searchKey, positions.value(searchKey)});
    QList<QPair<QString, qint64>> gaining;
    for (const auto& target : targets) {
        const auto view = views().constFind(target.first);
        if (view == views().cend() || !indexOfTask(view.value(), task.id))
            gaining.append(target);
    }
    if (!gaining.isEmpty()) {
        editViews([&](Views& views) {
            for (const auto& [key, index] : gaining) {
                QList<TaskItem>& view = views[key];
                view.insert(std::clamp<qint64>(index, 0, view.size()), openCopy);
            }
        });
    }

    enqueue(task.id, QStringLiteral("PATCH"), QJsonObject{{QStringLiteral("done"), false}});
}

void Store::deleteTask(const TaskItem& task)
{
    saveDraft(std::nullopt, task.id);

    const auto isTask = [&task](const TaskItem& item) { return item.id == task.id; };
    QStringList losing;
    for (auto view = views().cbegin(); view != views().cend(); ++view) {
        if (indexOfTask(view.value(), task.id))
            losing.append(view.key());
    }
    if (!losing.isEmpty()) {
        editViews([&](Views& views) {
            for (const QString& key : losing)
                views[key].removeIf(isTask);
        });
    }

    enqueue(task.id, QStringLiteral("DELETE"), std::nullopt);
}

void Store::update(const TaskItem& task, const QJsonObject& fields, const std::function<void(TaskItem&)>& apply)
{
    TaskItem updated = task;
    for (auto view = views().cbegin(); view != views().cend(); ++view) {
        if (const std::optional<qsizetype> index = indexOfTask(view.value(), task.id)) {
            updated = view.value()[*index];
            break;
        }
    }
    apply(updated);
    const std::optional<TaskList> list = listByID(updated.listId);
    updated.list = list ? std::optional<QString>(list->name) : std::nullopt;
    const std::optional<QString> home = updated.done ? std::nullopt : std::optional<QString>(viewKey(updated.listId));

    editViews([&](Views& views) {
        if (home && !views.contains(*home))
            views.insert(*home, {});
        for (auto view = views.begin(); view != views.end(); ++view) {
            const QString& key = view.key();
            const std::optional<qsizetype> index = indexOfTask(std::as_const(view.value()), task.id);
            if (isOpenKey(key)) {
                if (key == home) {
                    if (index)
                        view.value()[*index] = updated;
                    else
                        view.value().prepend(updated);
                } else if (index) {
                    view.value().removeAt(*index);
                }
            } else if (index) {
                // Done views and "search" never gain or lose a task here.
                view.value()[*index] = updated;
            }
        }
    });

    enqueue(task.id, QStringLiteral("PATCH"), fields);
}

void Store::moveToList(const TaskItem& task, std::optional<qint64> listId)
{
    if (task.listId == listId)
        return;
    const QJsonValue value = listId ? QJsonValue(*listId) : QJsonValue(QJsonValue::Null);
    update(task, QJsonObject{{QStringLiteral("list_id"), value}}, [listId](TaskItem& item) { item.listId = listId; });
}

std::optional<QString> Store::draft(const QUuid& id) const
{
    try {
        return disk().read<QString>(draftFile(id));
    } catch (const DiskError&) {
        return std::nullopt;
    }
}

void Store::saveDraft(const std::optional<QString>& text, const QUuid& id)
{
    if (detached())
        return;
    if (!text) {
        disk().remove(draftFile(id));
        return;
    }
    try {
        disk().write(*text, draftFile(id));
    } catch (const DiskError&) {
        // The editor still holds the text; the next save tries again.
    }
}

void Store::addTasks(const QString& text, const QString& key)
{
    QStringList lines;
    for (const QString& piece : splitLines(text)) {
        const QString line = trimBlanks(piece);
        if (!line.isEmpty())
            lines.append(line);
    }
    if (lines.isEmpty())
        return;

    const std::optional<qint64> listId = listIdOfKey(key);
    const std::optional<TaskList> list = listByID(listId);
    const QString home = viewKey(listId);

    // Last line first, each on top: the tasks stand in the order of the lines.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QDateTime now = nowInWholeSeconds();
        TaskItem task;
        task.id = QUuid::createUuid();
        task.title = firstCharacters(lines[i], titleLimit);
        task.listId = listId;
        task.list = list ? std::optional<QString>(list->name) : std::nullopt;
        task.createdAt = now;
        task.updatedAt = now;

        if (views().contains(home) || home == key)
            editViews([&](Views& views) { views[home].prepend(task); });

        QJsonObject body{{QStringLiteral("title"), task.title}, {QStringLiteral("done"), false}};
        if (listId)
            body.insert(QStringLiteral("list_id"), *listId);
        enqueue(task.id, QStringLiteral("PUT"), body);
    }
}

void Store::moveTasks(const QString& key, const QSet<qsizetype>& from, qsizetype to)
{
    const auto view = views().constFind(key);
    if (view == views().cend() || !isValidMove(view.value().size(), from, to))
        return;

    QSet<QUuid> moved;
    for (qsizetype offset : from)
        moved.insert(view.value()[offset].id);
    const QList<TaskItem> reordered = moveOffsets(view.value(), from, to);
    editViews([&](Views& views) { views.insert(key, reordered); });

    for (qsizetype i = 0; i < reordered.size(); ++i) {
        if (!moved.contains(reordered[i].id))
            continue;
        const QJsonValue after = i == 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(lowerUuid(reordered[i - 1].id));
        enqueue(reordered[i].id, QStringLiteral("PATCH"), QJsonObject{{QStringLiteral("after"), after}});
    }
}
