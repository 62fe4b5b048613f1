#pragma once

#include <memory>

class QThread;

// Qt's own connection to the session bus, made on a thread of its own. The first of Qt's parts to
// use it (its accessibility bridge, as soon as the text of a widget is set) would otherwise make it
// on the main thread and wait some milliseconds for the bus; begun as soon as the application
// object stands (Qt connects no sooner), it is usually there by then. The destructor waits for it.
class SessionBusConnect {
public:
    SessionBusConnect();
    ~SessionBusConnect();

    SessionBusConnect(const SessionBusConnect&) = delete;
    SessionBusConnect& operator=(const SessionBusConnect&) = delete;

private:
    std::unique_ptr<QThread> m_thread;
};
