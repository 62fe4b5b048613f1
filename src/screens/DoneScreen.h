#pragma once

#include "screens/TaskPage.h"

// The done tasks, grouped by the day they were done in the account's time zone.
class DoneScreen final : public TaskPage {
    Q_OBJECT

public:
    explicit DoneScreen(Store& store, Nav& nav, QWidget* parent = nullptr);

protected:
    QList<ListRow> rows() const override;
    std::optional<QString> message() const override;
};
