#include "screens/DoneScreen.h"

#include "api/Days.h"
#include "screens/Rows.h"
#include "store/Store.h"

#include <QHash>
#include <QTimeZone>

namespace {

const QString doneKey = QStringLiteral("done");

// Without a state there is no today to name; the groups of undated tasks and the labels say so.
QString todayOf(const std::optional<State>& state)
{
    return state ? state->today : QStringLiteral("today");
}

} // namespace

QList<DayGroup> doneGroups(const QList<TaskItem>& tasks, const std::optional<State>& state)
{
    const QString zone = state ? state->tz : QString::fromUtf8(QTimeZone::systemTimeZoneId());
    const QString today = todayOf(state);
    QList<DayGroup> groups;
    for (const TaskItem& task : tasks) {
        const QString day = task.doneAt ? dayString(*task.doneAt, zone) : today;
        if (groups.isEmpty() || groups.last().day != day)
            groups.append({day, {}});
        groups.last().tasks.append(task);
    }
    return groups;
}

QList<ListRow> doneRows(const Store& store, const TaskRowMaker& makeRows)
{
    const QString today = todayOf(store.state());
    QList<ListRow> rows{headingRow(DoneScreen::tr("Done"), std::nullopt)};
    // A day met again after another day opens a second section; its header id counts the runs
    // of that day, so the ids stay the same when a group opens above.
    QHash<QString, int> runs;
    for (const DayGroup& group : doneGroups(viewTasks(store, doneKey), store.state())) {
        const int run = runs[group.day]++;
        rows.append(sectionHeaderRow(group.day + u'#' + QString::number(run), dayLabel(group.day, today)));
        rows.append(makeRows(group.tasks, doneKey, {.showList = true}));
    }
    if (store.nextOffsets().contains(doneKey))
        rows.append(loadMoreRow(doneKey));
    return rows;
}

DoneScreen::DoneScreen(Store& store, Nav& nav, QWidget* parent)
    : TaskPage(store, nav, {doneKey}, parent)
{
    rebuild();
}

QList<ListRow> DoneScreen::rows() const
{
    return doneRows(m_store, [this](const QList<TaskItem>& group, const QString& key, TaskRowsOptions options) {
        return taskRows(group, key, options);
    });
}

std::optional<QString> DoneScreen::message() const
{
    if (m_store.loaded().contains(doneKey) && m_store.views().value(doneKey).isEmpty())
        return tr("No done tasks yet.");
    return std::nullopt;
}
