#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QTcpServer>
#include <QUrl>
#include <chrono>
#include <optional>

#include "platform/CallbackListener.h"

class QTcpSocket;

// The one-shot HTTP listener that takes the browser's return from a sign-in (RFC 8252, 7.3): it
// listens on 127.0.0.1 only, on a port the system picks, and takes the first GET of the callback
// path. That request gets a fixed page that repeats nothing of what it carried (the address holds
// the authorisation code); every other request gets 404. Afterwards it listens no more.
//
// Whatever reaches the port is another local program or a web page the browser was sent to, so
// nothing is trusted: a request head is read up to maxHeadSize, a connection lives at most
// connectionTimeout, and at most maxConnections are open at once.
class LoopbackListener final : public CallbackListener {
    Q_OBJECT

public:
    static constexpr qsizetype maxHeadSize = 8192;
    static constexpr int maxConnections = 8;
    static constexpr std::chrono::milliseconds connectionTimeout{10000};
    static inline const QString callbackPath = QStringLiteral("/oauth2redirect");

    explicit LoopbackListener(QObject* parent = nullptr);
    ~LoopbackListener() override;

    // Starts listening; false when no port could be had.
    bool listen() override;
    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    // "http://127.0.0.1:PORT/oauth2redirect" once listening.
    QString redirectUri() const override;

    // The callback once it came; none before, and none when the listener was closed first.
    const std::optional<QUrl>& callback() const override { return m_callback; }
    // Whether it has taken its callback or been closed.
    bool isFinished() const override { return m_finished; }

    // Stops listening and drops every open connection; finished() follows unless it already did.
    // No callback comes afterwards.
    void close() override;

    // The request target of a request head that is the callback ("GET /oauth2redirect?..."); none
    // for any other request (another method or path, a malformed request line).
    static std::optional<QByteArray> callbackTarget(QByteArrayView head);
    // The bytes answered to the callback and to anything else.
    static QByteArray callbackAnswer();
    static QByteArray notFoundAnswer();

private:
    void stop();
    void accept();
    void read(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const QByteArray& bytes);
    void drop(QTcpSocket* socket);

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_heads;  // what each open connection has sent so far
    std::optional<QUrl> m_callback;
    bool m_finished = false;
};
