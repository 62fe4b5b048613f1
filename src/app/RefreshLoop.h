#pragma once

#include "platform/ContinuousTimer.h"

#include <QCoroTask>
#include <QObject>
#include <chrono>
#include <functional>

// Keeps a window up to date while its scene is active: one refresh at once when it becomes active,
// then, after each refresh has returned, another one ten seconds later. Leaving the active phase
// (or destroying the loop) stops it; a refresh already running is left to finish, but the loop
// does not go on after it.
class RefreshLoop final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds pause{10000};

    // refresh must not itself be a coroutine lambda: its captures would die with the loop while the
    // refresh still runs. Hand on the Store's own coroutine: [&store] { return store.refresh(false); }
    explicit RefreshLoop(std::function<QCoro::Task<>()> refresh, QObject* parent = nullptr);

    bool active() const { return m_active; }
    void setActive(bool active);

    // True while waiting for the next refresh.
    bool sleeping() const { return m_timer.isActive(); }
    const ContinuousTimer& timer() const { return m_timer; }
    // What the timer does when the pause is over; public so tests can end a pause without waiting.
    void wake();

private:
    void startRefresh();
    QCoro::Task<> refreshThenSleep(quint64 run);

    std::function<QCoro::Task<>()> m_refresh;
    ContinuousTimer m_timer;
    bool m_active = false;
    quint64 m_run = 0;  // raised on every change of phase, so an older run stops after its refresh
};
