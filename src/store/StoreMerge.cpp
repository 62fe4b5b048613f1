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

// A file of the target that no longer reads is set aside, so that what it held survives, and
// counts as missing: one damaged file must not stop this merge, and with it the session's queue,
// at every attempt.
template <class T>
std::optional<T> readOrSetAside(const Disk& disk, const QString& name)
{
    try {
        return disk.read<T>(name);
    } catch (const DiskError&) {
        disk.setAside(name);
        return std::nullopt;
    }
}

void moveDrafts(const Disk& from, const Disk& into)
{
    for (const QString& name : from.list()) {
        if (!name.startsWith(QStringLiteral("draft-")))
            continue;
        std::optional<QString> text;
        try {
            text = from.read<QString>(name);
        } catch (const DiskError&) {
            // Kept with the account it was written for, out of the way of the merge.
            from.setAside(name, into);
            continue;
        }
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

    const QList<Store::Pending> mine = readOrSetAside<QList<Store::Pending>>(into, pendingFile).value_or(QList<Store::Pending>());
    // The source's queue holds the session's own unsent changes: one that does not read stops the
    // merge and stays as it is.
    const QList<Store::Pending> theirs = from.read<QList<Store::Pending>>(pendingFile).value_or(QList<Store::Pending>());
    const QList<Store::Pending> queue = joinQueues(mine, theirs);

    // The caches are only caches: one that does not read counts as none, the source's is removed
    // with the source's other files below, the target's is set aside.
    std::optional<Store::Kept> old;
    try {
        old = from.read<Store::Kept>(keptFile);
    } catch (const DiskError&) {
    }
    if (old) {
        std::optional<Store::Kept> result = readOrSetAside<Store::Kept>(into, keptFile);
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
