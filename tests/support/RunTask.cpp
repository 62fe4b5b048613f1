#include "RunTask.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

void runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    // Wakes the wait below when nothing else happens before the deadline.
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(timeout);
    while (!done()) {
        if (deadline.hasExpired()) {
            ADD_FAILURE() << "gave up waiting after " << timeout.count() << " ms";
            throw TestGaveUp("gave up waiting");
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // Outside a running event loop deleteLater() would wait for one; tests have none.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
