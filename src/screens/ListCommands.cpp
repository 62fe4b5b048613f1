#include "screens/ListCommands.h"

#include <QCoreApplication>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("ListCommands", text);
}

} // namespace

QString deleteListTitle(const std::optional<TaskList>& list)
{
    if (!list)
        return tr("Delete this list?");
    const qint64 count = list->open + list->done;
    if (count == 0)
        return tr("Delete ") + list->name + QStringLiteral("?");
    if (count == 1)
        return tr("Delete ") + list->name + tr(" and its ") + tr("task") + QStringLiteral("?");
    return tr("Delete ") + list->name + tr(" and its ") + QString::number(count) + tr(" tasks") + QStringLiteral("?");
}
