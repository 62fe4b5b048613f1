/*
 * Keeps the latest published value of each kind together with its publisher, and signals whenever
 * one is set or cleared. Publishing also starts watching the publisher, so that hiding or
 * destroying it takes the same path as withdrawing by hand. A publisher that has been replaced
 * stays watched, but its later withdrawal changes nothing, since the stored pointer is no longer
 * its own.
 */
#include "ui/FocusedValues.h"

#include <QEvent>
#include <QWidget>

FocusedValues::FocusedValues(QWidget* window)
    : QObject(window)
{
}

FocusedValues* FocusedValues::of(const QWidget* widget)
{
    if (!widget)
        return nullptr;
    // Direct children only, so that the registry of a dialog parented to this window is not taken
    // for the window's own.
    return widget->window()->findChild<FocusedValues*>(QString(), Qt::FindDirectChildrenOnly);
}

bool FocusedValues::canPublish(QObject* publisher)
{
    // A publisher that is not a widget has no visibility and may always publish.
    const auto* widget = qobject_cast<QWidget*>(publisher);
    return !widget || widget->isVisible();
}

void FocusedValues::publishSelectedTasks(QObject* publisher, SelectedTasks value)
{
    if (!canPublish(publisher))
        return;
    m_selectedTasks = std::move(value);
    m_selectedTasksPublisher = publisher;
    watch(publisher);
    // Sent even for an equal value, since the stored functions cannot be compared.
    Q_EMIT selectedTasksChanged();
}

void FocusedValues::withdrawSelectedTasks(QObject* publisher)
{
    if (!m_selectedTasks || m_selectedTasksPublisher != publisher)
        return;
    m_selectedTasks.reset();
    m_selectedTasksPublisher = nullptr;
    Q_EMIT selectedTasksChanged();
}

void FocusedValues::publishAddTask(QObject* publisher, AddTask value)
{
    if (!canPublish(publisher))
        return;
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
    connect(publisher, &QObject::destroyed, this, &FocusedValues::publisherGone, Qt::UniqueConnection);
    // A page that was replaced may live on until its deferred deletion; hidden, it speaks no more.
    publisher->removeEventFilter(this);
    publisher->installEventFilter(this);
}

bool FocusedValues::eventFilter(QObject* watched, QEvent* event)
{
    // The event is only observed here and still reaches the widget.
    if (event->type() == QEvent::Hide)
        publisherGone(watched);
    return QObject::eventFilter(watched, event);
}

void FocusedValues::publisherGone(QObject* publisher)
{
    withdrawSelectedTasks(publisher);
    withdrawAddTask(publisher);
}
