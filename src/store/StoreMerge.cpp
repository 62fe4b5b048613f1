#include "store/Store.h"
#include "store/StoreJson.h"

#include <QSet>

namespace {

const QString keptFile = QStringLiteral("kept.json");
const QString meFile = QStringLiteral("me.json");
const QString pendingFile = QStringLiteral("pending.json");

QList<Store::Pending> joinQueues(const QList<Store::Pending>& mine, const QList<Store::Pending>& theirs)
{
    QSet<QUuid> known;
    known.reserve(mine.size());
    for (const Store::Pending& change : mine)
        known.insert(change.id);
    QList<Store::Pending> joined = mine;
    // A change that an interrupted merge already copied is not queued twice.
    for (const Store::Pending& change : theirs) {
        if (!known.contains(change.id))
            joined.push_back(change);
    }
    return joined;
}

// For the tasks that `theirs` changed, their copy wins in every view: it leads the views in which
// `old` has it and leaves those in which it does not. Every other task keeps result's copy and place.
Store::Views mergeViews(const Store::Views& old, const Store::Views& result, const QSet<QUuid>& touched)
{
    QSet<QString> keys(result.keyBegin(), result.keyEnd());
    for (auto key = old.keyBegin(); key != old.keyEnd(); ++key)
        keys.insert(*key);

    Store::Views merged = result;
    for (const QString& key : keys) {
        const QList<TaskItem> theirs = old.value(key);
        const QList<TaskItem> mine = result.value(key);
        QList<TaskItem> view;
        view.reserve(theirs.size() + mine.size());
        for (const TaskItem& task : theirs) {
            if (touched.contains(task.id))
                view.push_back(task);
        }
        for (const TaskItem& task : mine) {
            if (!touched.contains(task.id))
                view.push_back(task);
        }
        merged.insert(key, view);
    }
    return merged;
}

void moveDrafts(const Disk& from, const Disk& into)
{
    for (const QString& name : from.list()) {
        if (!name.startsWith(QStringLiteral("draft-")))
            continue;
        const std::optional<QString> text = from.read<QString>(name);
        if (!text)
            continue;
        // The draft that is replaced may be one that no longer reads back; it is kept aside
        // rather than lost.
        try {
            into.read<QString>(name);
        } catch (const DiskError&) {
            into.setAside(name);
        }
        into.write(*text, name);
        from.remove(name);
    }
}

}  // namespace

void adoptOfflineCopy(const Disk& from, const Disk& into)
{
    if (!hasOfflineData(from))
        return;

    const QList<Store::Pending> mine = into.read<QList<Store::Pending>>(pendingFile).value_or(QList<Store::Pending>());
    const QList<Store::Pending> theirs = from.read<QList<Store::Pending>>(pendingFile).value_or(QList<Store::Pending>());
    const QList<Store::Pending> queue = joinQueues(mine, theirs);

    if (std::optional<Store::Kept> old = from.read<Store::Kept>(keptFile)) {
        std::optional<Store::Kept> result = into.read<Store::Kept>(keptFile);
        if (!result)
            result = old;
        if (mine.isEmpty()) {
            result = std::move(old);
        } else {
            QSet<QUuid> touched;
            touched.reserve(theirs.size());
            for (const Store::Pending& change : theirs)
                touched.insert(change.task);
            result->views = mergeViews(old->views, result->views, touched);
        }
        into.write(*result, keptFile);
    }

    moveDrafts(from, into);

    into.write(queue, pendingFile);

    from.remove(keptFile);
    from.remove(meFile);
    from.remove(pendingFile);
}
