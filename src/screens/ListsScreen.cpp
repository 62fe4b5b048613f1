#include "screens/ListsScreen.h"

#include "screens/Rows.h"
#include "store/Store.h"

ListsScreen::ListsScreen(Store& store, Nav& nav, QWidget* parent)
    : TaskPage(store, nav, {QStringLiteral("lists")}, parent)
{
    rebuild();
}

QList<ListRow> ListsScreen::rows() const
{
    const QList<TaskList> lists = m_store.state() ? m_store.state()->lists : QList<TaskList>();
    QList<ListRow> body;
    qsizetype total = 0;
    for (const TaskList& list : lists) {
        const QString key = viewKey(list.id);
        const QList<TaskItem> tasks = viewTasks(m_store, key);
        const bool loaded = m_store.loaded().contains(key);
        const qsizetype count = loaded ? openCount(tasks) : list.open;
        total += count;

        ListRow header;
        header.kind = ListRow::Kind::listHeader;
        header.id = QStringLiteral("list:") + QString::number(list.id);
        header.text = list.name;
        if (count > 0)
            header.detail = QString::number(count);
        header.first = true;
        header.last = tasks.isEmpty() && !loaded;
        body.append(header);
        body.append(taskRows(tasks, key, {.afterHeader = true, .reorderable = true}));
        if (tasks.isEmpty() && loaded) {
            ListRow none;
            none.kind = ListRow::Kind::cardText;
            none.id = QStringLiteral("none:") + key;
            none.text = tr("No tasks");
            none.last = true;
            body.append(none);
        }
    }
    QList<ListRow> rows{headingRow(tr("Lists"), taskCount(total))};
    rows.append(body);
    return rows;
}
