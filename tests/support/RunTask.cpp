#include "RunTask.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QNetworkReply>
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

void runUntilRequestsEnd(std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    QTimer wake;
    wake.start(50);
    // The application's replies are children of its network manager, itself a child of the
    // application; one that finishes is deleted later, after any request it leads to has started.
    while (!QCoreApplication::instance()->findChildren<QNetworkReply*>().isEmpty() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
