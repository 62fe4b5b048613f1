/*
 * Refreshes, waits on the timer and refreshes again while active, numbering the runs so that an
 * old one ends.
 */
#include "app/RefreshLoop.h"

#include <QPointer>

RefreshLoop::RefreshLoop(std::function<QCoro::Task<>()> refresh, QObject* parent)
    : QObject(parent)
    , m_refresh(std::move(refresh))
{
    connect(&m_timer, &ContinuousTimer::timeout, this, &RefreshLoop::wake);
}

void RefreshLoop::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    ++m_run;
    m_timer.stop();
    if (m_active)
        startRefresh();
}

void RefreshLoop::wake()
{
    m_timer.stop();
    if (m_active)
        startRefresh();
}

void RefreshLoop::startRefresh()
{
    refreshThenSleep(m_run);
}

QCoro::Task<> RefreshLoop::refreshThenSleep(quint64 run)
{
    QPointer<RefreshLoop> self(this);
    co_await m_refresh();
    // Switching off and on during a refresh leaves m_active true. Only the number, 1 against 3,
    // ends the old run.
    if (!self || !m_active || m_run != run)
        co_return;
    m_timer.start(pause);
}
