#pragma once

#include "api/Records.h"

#include <QList>
#include <QObject>
#include <functional>
#include <optional>

class QWidget;

// The selected tasks of the page in front, as its task-list frame publishes them.
struct SelectedTasks {
    QList<TaskItem> tasks;
    std::function<void()> open;  // shows the inspector for the selection
};

// The add action of the page in front.
struct AddTask {
    std::function<void()> run;
};

// The values that the views of one window publish for the menu commands of that window. Each key
// holds at most one value, the one published last; it goes when its publisher withdraws it, is
// hidden or is destroyed, and a hidden widget cannot publish. The registry is a child of its
// window, so a view finds it through of(this) once it is shown in the window: publish from
// showEvent as well as on every change.
class FocusedValues final : public QObject {
    Q_OBJECT

public:
    explicit FocusedValues(QWidget* window);

    // The registry of the widget's window, or null when that window has none.
    static FocusedValues* of(const QWidget* widget);

    const std::optional<SelectedTasks>& selectedTasks() const { return m_selectedTasks; }
    void publishSelectedTasks(QObject* publisher, SelectedTasks value);
    // Only the current publisher's value is withdrawn.
    void withdrawSelectedTasks(QObject* publisher);

    const std::optional<AddTask>& addTask() const { return m_addTask; }
    void publishAddTask(QObject* publisher, AddTask value);
    void withdrawAddTask(QObject* publisher);

Q_SIGNALS:
    void selectedTasksChanged();
    void addTaskChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static bool canPublish(QObject* publisher);
    void watch(QObject* publisher);
    void publisherGone(QObject* publisher);

    // Only compared, never followed: destroyed() clears them before they could dangle.
    std::optional<SelectedTasks> m_selectedTasks;
    QObject* m_selectedTasksPublisher = nullptr;
    std::optional<AddTask> m_addTask;
    QObject* m_addTaskPublisher = nullptr;
};
