#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

// What a web-authentication session needs of the listener that takes the browser's return: the
// loopback listener is its one kind, kept behind this so that the session does not pull in Qt
// Network where the network code is loaded apart (NetworkModule).
class CallbackListener : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Starts listening; false when no port could be had.
    virtual bool listen() = 0;
    // The address the browser is sent back to, once listening.
    virtual QString redirectUri() const = 0;
    // The callback once it came; none before, and none when the listener was closed first.
    virtual const std::optional<QUrl>& callback() const = 0;
    // Whether it has taken its callback or been closed.
    virtual bool isFinished() const = 0;
    // Stops listening; finished() follows unless it already did. No callback comes afterwards.
    virtual void close() = 0;

Q_SIGNALS:
    // Once: the callback came (callback() holds it), or the listener was closed.
    void finished();
};

// A new loopback listener; none when the network code could not be loaded.
std::unique_ptr<CallbackListener> makeCallbackListener();
