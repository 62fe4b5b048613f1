#pragma once

#include "screens/TaskPage.h"

// The page of all lists: the open tasks of every list under the list's name.
class ListsScreen final : public TaskPage {
    Q_OBJECT

public:
    explicit ListsScreen(Store& store, Nav& nav, QWidget* parent = nullptr);

protected:
    QList<ListRow> rows() const override;
};
