#pragma once

#include "platform/CallbackListener.h"
#include "platform/Transport.h"

#include <QCoroTask>
#include <QLibrary>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>

class QEvent;

// The application's network code (the transport over QNetworkAccessManager and the sign-in's
// loopback listener) lives in a library of its own beside the executable. Qt Network and what it
// pulls in (proxy resolution, Kerberos) then load when the network is first needed, not before
// main(); with a hold, only once the first window is on screen, since a start needs the network
// only for the sync that follows it. The application's defaultTransport() and
// makeCallbackListener() go through instance().
class NetworkModule final : public QObject {
    Q_OBJECT

public:
    // The library beside the executable.
    static NetworkModule& instance();
    static QString defaultPath();

    explicit NetworkModule(QString path, QObject* parent = nullptr);

    // Until the first window has been exposed and painted, or until the time-out, requests wait
    // and the library stays unloaded. Called before the first window is shown.
    void holdUntilFirstFrame(std::chrono::milliseconds timeout);
    bool isHeld() const { return m_held; }

    // Loads the library now, hold or not; once.
    void load();
    // Loads the library unless held; waits for the load when held.
    QCoro::Task<> ready();

    // After a load: the library's transport, none when it could not be loaded.
    const Transport& transport() const { return m_transport; }
    // Loads the library if need be; none when it could not be loaded.
    std::unique_ptr<CallbackListener> listener();
    // Why the load failed, for the user; empty when it did not.
    const QString& error() const { return m_error; }

Q_SIGNALS:
    // Once, when a load has been tried (transport() and error() tell how it went).
    void loaded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void release();

    QLibrary m_library;
    bool m_held = false;
    bool m_exposed = false;  // the held-for frame has come; the load follows when the loop idles
    bool m_tried = false;
    Transport m_transport;
    CallbackListener* (*m_listener)() = nullptr;
    QString m_error;
};
