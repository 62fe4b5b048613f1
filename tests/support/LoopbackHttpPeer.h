#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QTcpServer>
#include <functional>
#include <optional>

class QTcpSocket;

// A small HTTP/1.1 peer on a loopback address, for tests of the real transport. It records every
// request as it arrived and answers each from a handler, one request per connection. It runs on the
// test's thread, driven by the event loop (runTask, runUntil).
class LoopbackHttpPeer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray target;  // as on the request line: path and query
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;

        std::optional<QByteArray> header(const QByteArray& name) const;  // name compared without case
    };

    struct Response {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;  // besides Content-Length and Connection
    };

    // None leaves the request unanswered, its connection open.
    using Handler = std::function<std::optional<Response>(const Request&)>;

    // Listens on an ephemeral port of address; check listening().
    explicit LoopbackHttpPeer(const QHostAddress& address = QHostAddress::LocalHost, QObject* parent = nullptr);
    ~LoopbackHttpPeer() override;

    bool listening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    QString origin() const;  // such as "http://127.0.0.1:40123"

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    const QList<Request>& requests() const { return m_requests; }
    // Connections accepted and not yet closed by the client.
    int openConnections() const { return m_open; }

private:
    void accept();
    void read(QTcpSocket* socket);

    QTcpServer m_server;
    Handler m_handler;
    QList<Request> m_requests;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    int m_open = 0;
};
