#pragma once

#include "api/Records.h"

#include <QWidget>
#include <functional>

class QLabel;
class Store;

// The task editor of the main window's inspector. For now it shows the task's current title; the
// main window makes a new one for every task it shows.
class EditorForm final : public QWidget {
    Q_OBJECT

public:
    // saveNow: a change of it makes the form save (the main window passes 0); onMove runs after the
    // task moved to another list; deleted after the task was deleted from the form.
    EditorForm(Store& store, TaskItem task, int saveNow, std::function<void()> onMove, std::function<void()> deleted,
               QWidget* parent = nullptr);

    const TaskItem& task() const { return m_task; }
    QLabel* titleLabel() const { return m_title; }

private:
    void showTask();

    Store& m_store;
    TaskItem m_task;
    int m_saveNow;
    std::function<void()> m_onMove;
    std::function<void()> m_deleted;
    QLabel* m_title;
};
