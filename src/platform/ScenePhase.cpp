/*
 * Folds the application's state and the window's visibility into one flag. Window events and
 * application state changes both lead to update(), which works the flag out afresh, and
 * setActive() signals only when it differs.
 */
#include "platform/ScenePhase.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

ScenePhase::ScenePhase(QObject* parent)
    : QObject(parent)
{
}

ScenePhase* ScenePhase::track(QWidget* window)
{
    auto* phase = new ScenePhase(window);
    phase->m_window = window;
    window->installEventFilter(phase);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, phase, &ScenePhase::update);
    // Sets the starting state; no caller can have connected to activeChanged yet.
    phase->update();
    return phase;
}

void ScenePhase::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    Q_EMIT activeChanged();
}

bool ScenePhase::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
        update();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void ScenePhase::update()
{
    // A destroyed window leaves the QPointer null and counts as not shown.
    const bool shown = m_window && m_window->isVisible() && !m_window->isMinimized();
    setActive(shown && QGuiApplication::applicationState() == Qt::ApplicationActive);
}
