#pragma once

#include "api/Records.h"

#include <QList>

class Store;

// What the Task menu, its shortcuts and the task lists do to a selection of tasks.

// The tasks of the selection that are not done, in its order.
QList<TaskItem> openTasks(const QList<TaskItem>& tasks);
// Checks off the open tasks of the selection; when none is open, reopens them all.
void completeOrReopen(Store& store, const QList<TaskItem>& selection);
// Deletes every task of the selection, without a question.
void deleteTasks(Store& store, const QList<TaskItem>& selection);
