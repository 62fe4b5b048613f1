#include "platform/ContinuousTimer.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <ctime>
#include <map>
#include <vector>
#include <sys/timerfd.h>
#include <unistd.h>

using namespace std::chrono;

// The application's one kernel timer, armed at the earliest deadline of the waiting timers.
class ContinuousClock final : public QObject {
public:
    // Made on first use as a child of the application, so that it goes before the event loop
    // does; none once the application is gone.
    static ContinuousClock* instance()
    {
        static QPointer<ContinuousClock> clock;
        if (!clock && QCoreApplication::instance())
            clock = new ContinuousClock(QCoreApplication::instance());
        return clock;
    }

    void add(ContinuousTimer* timer)
    {
        m_waiting.emplace(timer->m_deadline, Entry{timer, timer->m_armed});
        arm();
    }

    // The timer's deadline is still the one it was added with.
    void remove(ContinuousTimer* timer)
    {
        const auto [first, last] = m_waiting.equal_range(timer->m_deadline);
        for (auto it = first; it != last; ++it) {
            if (it->second.timer == timer) {
                m_waiting.erase(it);
                break;
            }
        }
        arm();
    }

private:
    struct Entry {
        QPointer<ContinuousTimer> timer;
        quint64 armed;
    };

    explicit ContinuousClock(QObject* parent)
        : QObject(parent)
    {
        m_fd = ::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
        if (m_fd >= 0) {
            m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
            connect(m_notifier, &QSocketNotifier::activated, this, &ContinuousClock::fire);
        } else {
            // Without timerfd (not on Linux as we know it) the monotonic clock has to do.
            m_fallback = new QTimer(this);
            m_fallback->setSingleShot(true);
            m_fallback->setTimerType(Qt::PreciseTimer);
            connect(m_fallback, &QTimer::timeout, this, &ContinuousClock::fire);
        }
    }

    ~ContinuousClock() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    void arm()
    {
        const nanoseconds next = m_waiting.empty() ? nanoseconds(0) : m_waiting.begin()->first;
        if (m_fallback) {
            if (m_waiting.empty())
                m_fallback->stop();
            else
                m_fallback->start(std::max(milliseconds(0), ceil<milliseconds>(next - ContinuousTimer::now())));
            return;
        }
        itimerspec setting{};
        if (!m_waiting.empty()) {
            // An absolute deadline already past fires at once; zero alone would disarm.
            const nanoseconds at = std::max(next, nanoseconds(1));
            setting.it_value.tv_sec = time_t(duration_cast<seconds>(at).count());
            setting.it_value.tv_nsec = long((at % seconds(1)).count());
        }
        ::timerfd_settime(m_fd, TFD_TIMER_ABSTIME, &setting, nullptr);
    }

    void fire()
    {
        if (m_fd >= 0) {
            quint64 expirations = 0;
            while (::read(m_fd, &expirations, sizeof expirations) < 0 && errno == EINTR) {
            }
        }
        // Taken out before any is told: a timeout may start or stop timers, this one included.
        const nanoseconds now = ContinuousTimer::now();
        std::vector<Entry> due;
        while (!m_waiting.empty() && m_waiting.begin()->first <= now) {
            due.push_back(m_waiting.begin()->second);
            m_waiting.erase(m_waiting.begin());
        }
        arm();
        for (const Entry& entry : due) {
            ContinuousTimer* timer = entry.timer;
            if (!timer || !timer->m_active || timer->m_armed != entry.armed)
                continue;
            timer->m_active = false;
            Q_EMIT timer->timeout();
        }
    }

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_fallback = nullptr;
    std::multimap<nanoseconds, Entry> m_waiting;
};

ContinuousTimer::ContinuousTimer(QObject* parent)
    : QObject(parent)
{
}

ContinuousTimer::~ContinuousTimer()
{
    stop();
}

void ContinuousTimer::start(milliseconds duration)
{
    stop();
    ContinuousClock* clock = ContinuousClock::instance();
    m_interval = duration;
    if (!clock)
        return;
    m_deadline = now() + duration_cast<nanoseconds>(std::max(duration, milliseconds(0)));
    m_active = true;
    ++m_armed;
    clock->add(this);
}

void ContinuousTimer::stop()
{
    if (!m_active)
        return;
    m_active = false;
    if (ContinuousClock* clock = ContinuousClock::instance())
        clock->remove(this);
}

nanoseconds ContinuousTimer::now()
{
    timespec reading{};
    ::clock_gettime(CLOCK_BOOTTIME, &reading);
    return seconds(reading.tv_sec) + nanoseconds(reading.tv_nsec);
}
