#pragma once

#include <QObject>
#include <chrono>

// A single-shot timer measured on the continuous clock: a monotonic clock that keeps running while
// the computer sleeps (CLOCK_BOOTTIME), with no tolerance. A wait whose end passed during a sleep
// ends as soon as the computer wakes, where a QTimer (CLOCK_MONOTONIC, which stops) would still
// wait out what was left of it.
//
// All timers of a thread share one kernel timer armed for the earliest end, so a thousand ticks
// at once cost no more descriptors than one. Main thread only, like the rest of the UI.
class ContinuousTimer final : public QObject {
    Q_OBJECT

public:
    explicit ContinuousTimer(QObject* parent = nullptr);
    ~ContinuousTimer() override;

    // (Re)starts the wait; timeout() follows once, when it is over.
    void start(std::chrono::milliseconds duration);
    void stop();

    bool isActive() const { return m_active; }
    // The duration of the last start.
    std::chrono::milliseconds interval() const { return m_interval; }

    // The continuous clock's reading.
    static std::chrono::nanoseconds now();

Q_SIGNALS:
    void timeout();

private:
    friend class ContinuousClock;

    bool m_active = false;
    std::chrono::milliseconds m_interval{0};
    std::chrono::nanoseconds m_deadline{0};
    quint64 m_armed = 0;  // which start the shared clock holds this timer for
};
