#include "store/Store.h"

std::optional<TaskItem> Store::taskByID(const QUuid& id) const
{
    for (const QList<TaskItem>& tasks : views()) {
        for (const TaskItem& task : tasks) {
            if (task.id == id)
                return task;
        }
    }
    return std::nullopt;
}
