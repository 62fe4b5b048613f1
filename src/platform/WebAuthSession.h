#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <chrono>
#include <exception>
#include <functional>

#include "platform/CallbackListener.h"

// The web-authentication session of this desktop: the sign-in page opens in the user's browser
// (through UrlOpener), and a one-shot loopback listener takes the browser's return (RFC 8252). There
// is no sheet to close in a browser, so the one who started the session ends a wait the user gave
// up on with cancel(), and five minutes end it too; both fail as Cancelled, as a user's cancel does.
class WebAuthSession final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultTimeout = std::chrono::minutes(5);

    // The user gave up: cancel(), the time-out, or the session went away.
    class Cancelled : public std::exception {
    public:
        const char* what() const noexcept override { return "The sign-in was cancelled."; }
    };
    // The session could not run: no loopback port to listen on, or no browser took the address.
    class Failure : public std::exception {
    public:
        explicit Failure(QString description);
        const QString& description() const { return m_description; }
        const char* what() const noexcept override { return m_what.constData(); }

    private:
        QString m_description;
        QByteArray m_what;
    };

    explicit WebAuthSession(QObject* parent = nullptr);
    ~WebAuthSession() override;

    // Listens for the return, opens the address that makeUrl builds around the redirect address
    // ("http://127.0.0.1:PORT/oauth2redirect") in the browser, and gives the address the browser
    // came back with. Fails with Failure or Cancelled. One at a time: a second call cancels the first.
    QCoro::Task<QUrl> authenticate(std::function<QUrl(const QString& redirectUri)> makeUrl);

    // Ends a running wait with Cancelled; nothing when none runs.
    void cancel();
    bool isRunning() const { return m_listener && !m_listener->isFinished(); }

    // For tests: how long a wait may last.
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

private:
    std::chrono::milliseconds m_timeout = defaultTimeout;
    QPointer<CallbackListener> m_listener;  // of the running wait
};
