#pragma once

#include "screens/TaskPage.h"

#include <optional>

// One run of done tasks on the same day: day is a day string, or the fallback "today" of a store
// without a state.
struct DayGroup {
    QString day;
    QList<TaskItem> tasks;

    bool operator==(const DayGroup&) const = default;
};

// The done tasks in their order, grouped by consecutive runs of the day each was done on in the
// account's zone (the device's without a state); a task without a done date counts as done on the
// state's today. The order is never changed, so a day met again after another opens a new group.
QList<DayGroup> doneGroups(const QList<TaskItem>& tasks, const std::optional<State>& state);

// The rows of the Done page: the heading "Done", a section per group headed by its day's label
// (today being the state's today), and Load More while the server has more.
QList<ListRow> doneRows(const Store& store, const TaskRowMaker& makeRows = ::taskRows);

// The done tasks, grouped by the day they were done in the account's time zone.
class DoneScreen final : public TaskPage {
    Q_OBJECT

public:
    explicit DoneScreen(Store& store, Nav& nav, QWidget* parent = nullptr);

protected:
    QList<ListRow> rows() const override;
    std::optional<QString> message() const override;
};
