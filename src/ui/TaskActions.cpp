/*
 * Splits a selection into open and done tasks and hands them to the store one at a time.
 */
#include "ui/TaskActions.h"

#include "store/Store.h"

QList<TaskItem> openTasks(const QList<TaskItem>& tasks)
{
    QList<TaskItem> open;
    for (const TaskItem& task : tasks) {
        if (!task.done)
            open.append(task);
    }
    return open;
}

void completeOrReopen(Store& store, const QList<TaskItem>& selection)
{
    const QList<TaskItem> open = openTasks(selection);
    // One open and two done tasks: the open one is completed and the done ones stay done. An empty
    // selection falls through to a loop that does nothing.
    if (!open.isEmpty()) {
        for (const TaskItem& task : open)
            store.complete(task);
        return;
    }
    for (const TaskItem& task : selection)
        store.reopen(task, {});
}

void deleteTasks(Store& store, const QList<TaskItem>& selection)
{
    for (const TaskItem& task : selection)
        store.deleteTask(task);
}
