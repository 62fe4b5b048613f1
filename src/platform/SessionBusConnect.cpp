/*
 * Opens the session bus connection on a worker thread, joined before it is deleted.
 */
#include "platform/SessionBusConnect.h"

#include <QDBusConnection>
#include <QThread>

SessionBusConnect::SessionBusConnect()
    : m_thread(QThread::create([] { QDBusConnection::sessionBus(); }))
{
    m_thread->start();
}

SessionBusConnect::~SessionBusConnect()
{
    m_thread->wait();
}
