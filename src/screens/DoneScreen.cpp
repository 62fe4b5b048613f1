#include "screens/DoneScreen.h"

#include "api/Days.h"
#include "screens/Rows.h"
#include "store/Store.h"

#include <QHash>
#include <QTimeZone>

DoneScreen::DoneScreen(Store& store, Nav& nav, QWidget* parent)
    : TaskPage(store, nav, {QStringLiteral("done")}, parent)
{
    rebuild();
}

QList<ListRow> DoneScreen::rows() const
{
    const std::optional<State>& state = m_store.state();
    const QString zone = state ? state->tz : QString::fromUtf8(QTimeZone::systemTimeZoneId());
    const QString today = state ? state->today : QStringLiteral("today");

    // Consecutive runs of one day form a group; the view's order is kept.
    struct Group {
        QString day;
        QList<TaskItem> tasks;
    };
    QList<Group> groups;
    for (const TaskItem& task : viewTasks(m_store, QStringLiteral("done"))) {
        const QString day = task.doneAt ? dayString(*task.doneAt, zone) : today;
        if (groups.isEmpty() || groups.last().day != day)
            groups.append({day, {}});
        groups.last().tasks.append(task);
    }

    QList<ListRow> rows{headingRow(tr("Done"), std::nullopt)};
    // A day met again after another day opens a second section; its header id counts the runs
    // of that day, so the ids stay the same when a group opens above.
    QHash<QString, int> runs;
    for (const Group& group : groups) {
        const int run = runs[group.day]++;
        rows.append(sectionHeaderRow(group.day + u'#' + QString::number(run), dayLabel(group.day, today)));
        rows.append(taskRows(group.tasks, QStringLiteral("done"), {.showList = true}));
    }
    if (m_store.nextOffsets().contains(QStringLiteral("done")))
        rows.append(loadMoreRow(QStringLiteral("done")));
    return rows;
}

std::optional<QString> DoneScreen::message() const
{
    const bool empty = m_store.views().value(QStringLiteral("done")).isEmpty();
    if (empty && m_store.loaded().contains(QStringLiteral("done")))
        return tr("No done tasks yet.");
    return std::nullopt;
}
