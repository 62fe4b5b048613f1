/*
 * Holds the selection and the add action that views publish for their window, and signals each
 * change. The latest publisher owns a value, and only that publisher can withdraw it.
 */
#include "app/FocusedValues.h"

#include <QWidget>

FocusedValues::FocusedValues(QWidget* window)
    : QObject(window)
{
}

FocusedValues* FocusedValues::of(const QWidget* widget)
{
    if (!widget)
        return nullptr;
    // Searches only the window's direct children, where the constructor puts this object; null
    // when there is none.
    return widget->window()->findChild<FocusedValues*>(QString(), Qt::FindDirectChildrenOnly);
}

void FocusedValues::publishSelectedTasks(QObject* publisher, SelectedTasks value)
{
    m_selectedTasks = std::move(value);
    m_selectedTasksPublisher = publisher;
    watch(publisher);
    Q_EMIT selectedTasksChanged();
}

void FocusedValues::withdrawSelectedTasks(QObject* publisher)
{
    // A late withdrawal by a replaced publisher is ignored: if B publishes after A, A's withdrawal
    // leaves B's value alone.
    if (!m_selectedTasks || m_selectedTasksPublisher != publisher)
        return;
    m_selectedTasks.reset();
    m_selectedTasksPublisher = nullptr;
    Q_EMIT selectedTasksChanged();
}

void FocusedValues::publishAddTask(QObject* publisher, AddTask value)
{
    m_addTask = std::move(value);
    m_addTaskPublisher = publisher;
    watch(publisher);
    Q_EMIT addTaskChanged();
}

void FocusedValues::withdrawAddTask(QObject* publisher)
{
    if (!m_addTask || m_addTaskPublisher != publisher)
        return;
    m_addTask.reset();
    m_addTaskPublisher = nullptr;
    Q_EMIT addTaskChanged();
}

void FocusedValues::watch(QObject* publisher)
{
    // A value must not outlive the view whose state its actions capture.
    connect(publisher, &QObject::destroyed, this, &FocusedValues::publisherDestroyed, Qt::UniqueConnection);
}

// Tries both values, as one publisher may own either or both.
void FocusedValues::publisherDestroyed(QObject* publisher)
{
    withdrawSelectedTasks(publisher);
    withdrawAddTask(publisher);
}
