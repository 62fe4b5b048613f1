/*
 * Hashes tasks, lists and counts over every field their equality compares, so equal records hash
 * alike.
 */
#include "api/Records.h"

#include <QHash>
#include <QHashFunctions>

namespace {

template <class T>
size_t hashOptional(const std::optional<T>& value, size_t seed)
{
    return value ? qHash(*value, seed) : qHash(0x9e37, seed);
}

size_t hashOptional(const std::optional<QDateTime>& value, size_t seed)
{
    // Dates are equal when their instants are: 12:00 UTC and 14:00 at +02:00 must hash alike.
    return value ? qHash(value->toMSecsSinceEpoch(), seed) : qHash(0x9e37, seed);
}

}  // namespace

size_t qHash(const TaskItem& task, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, task.id);
    seed = combine(seed, task.title);
    // The running seed passes through each optional, so an absent one still carries on the hash of
    // the fields before it.
    seed = hashOptional(task.note, seed);
    seed = hashOptional(task.due, seed);
    seed = hashOptional(task.listId, seed);
    seed = hashOptional(task.list, seed);
    seed = combine(seed, task.done);
    seed = hashOptional(task.doneAt, seed);
    seed = hashOptional(task.createdAt, seed);
    return hashOptional(task.updatedAt, seed);
}

size_t qHash(const TaskList& list, size_t seed) noexcept
{
    return qHashMulti(seed, list.id, list.name, list.open, list.done);
}

size_t qHash(const Counts& counts, size_t seed) noexcept
{
    // The optional gets a hash of its own first; the caller's seed enters in qHashMulti.
    return qHashMulti(seed, counts.today, counts.overdue, counts.inbox, hashOptional(counts.inboxDone, 0));
}
