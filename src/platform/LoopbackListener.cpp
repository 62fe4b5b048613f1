/*
 * Serves one HTTP callback on a loopback port the system picks. Each accepted socket gets an entry
 * in m_heads that collects its request head; the entry also marks the socket as still ours. A
 * complete head is either answered with 404, leaving the listener open for further requests, or
 * taken as the callback, which stores the URL, sends the page and closes the listener. Answering,
 * dropping and stopping all remove the entry first, so later signals for that socket find nothing
 * to do.
 */
#include "platform/LoopbackListener.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

namespace {

QByteArray httpAnswer(QByteArrayView statusLine, QByteArrayView contentType, const QByteArray& body)
{
    QByteArray out;
    out += "HTTP/1.1 ";
    out += statusLine;
    out += "\r\nContent-Type: ";
    out += contentType;
    out += "\r\nContent-Length: " + QByteArray::number(body.size());
    // The page came from an address that holds the code: it must not be kept or passed on.
    out += "\r\nCache-Control: no-store\r\nReferrer-Policy: no-referrer\r\nConnection: close\r\n\r\n";
    out += body;
    return out;
}

}  // namespace

LoopbackListener::LoopbackListener(QObject* parent)
    : CallbackListener(parent)
{
    m_server.setMaxPendingConnections(maxConnections);
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackListener::accept);
}

LoopbackListener::~LoopbackListener()
{
    stop();
}

bool LoopbackListener::listen()
{
    // The IPv4 loopback address itself: never "any address", and not "localhost", which a resolver
    // may send elsewhere or to IPv6 (RFC 8252, 8.3).
    return m_server.listen(QHostAddress(QHostAddress::LocalHost), 0);
}

QString LoopbackListener::redirectUri() const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(callbackPath);
}

void LoopbackListener::close()
{
    stop();
    // A callback and a caller may both close the listener; finished() is emitted for the first
    // close alone.
    if (m_finished)
        return;
    m_finished = true;
    Q_EMIT finished();
}

void LoopbackListener::stop()
{
    m_server.close();
    // The map is emptied before the aborts because abort() can emit disconnected at once, and
    // drop() must then find no entry.
    const QList<QTcpSocket*> sockets = m_heads.keys();
    m_heads.clear();
    for (QTcpSocket* socket : sockets) {
        socket->abort();
        socket->deleteLater();
    }
}

std::optional<QByteArray> LoopbackListener::callbackTarget(QByteArrayView head)
{
    const qsizetype lineEnd = head.indexOf("\r\n");
    if (lineEnd < 0)
        return std::nullopt;
    const QList<QByteArray> parts = head.first(lineEnd).toByteArray().split(' ');
    if (parts.size() != 3 || parts[0] != "GET" || !parts[2].startsWith("HTTP/1."))
        return std::nullopt;
    const QByteArray& target = parts[1];
    const qsizetype query = target.indexOf('?');
    // Only the part before "?" is compared with the callback path, while the returned target keeps
    // its query.
    const QByteArray path = query < 0 ? target : target.left(query);
    if (path != callbackPath.toLatin1())
        return std::nullopt;
    return target;
}

QByteArray LoopbackListener::callbackAnswer()
{
    static const QByteArray page = httpAnswer(
        "200 OK", "text/html; charset=utf-8",
        QByteArrayLiteral("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Tessaline</title>"
                          "</head>\n<body style=\"font-family: sans-serif; text-align: center; margin-top: 20vh\">"
                          "<h1>Back to Tessaline</h1><p>You can close this tab and return to the app.</p>"
                          "</body></html>\n"));
    return page;
}

QByteArray LoopbackListener::notFoundAnswer()
{
    static const QByteArray answer = httpAnswer("404 Not Found", "text/plain; charset=utf-8", "Not Found\n");
    return answer;
}

void LoopbackListener::accept()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        if (m_finished || m_heads.size() >= maxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_heads.insert(socket, QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { drop(socket); });
        // A peer that sends nothing, or sends it slowly, does not hold a connection for ever.
        QTimer::singleShot(connectionTimeout, socket, [this, socket] { drop(socket); });
    }
}

void LoopbackListener::read(QTcpSocket* socket)
{
    const auto found = m_heads.find(socket);
    if (found == m_heads.end())
        return;
    QByteArray& head = *found;
    // Reads at most one byte past the limit, so an oversized head shows itself without being
    // buffered whole.
    head += socket->read(maxHeadSize + 1 - head.size());
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0 && head.size() <= maxHeadSize)
        return;  // more to come
    // The four bytes of the blank line count too: a head ending exactly at maxHeadSize is still
    // accepted.
    if (end < 0 || end + 4 > maxHeadSize) {
        answer(socket, notFoundAnswer());
        return;
    }
    // Keeps the line end that callbackTarget() looks for, even without header fields: for "GET /
    // HTTP/1.1" end is 14 and 16 bytes are passed. The target is a copy, so it outlives the head
    // that answer() removes.
    const std::optional<QByteArray> target = callbackTarget(QByteArrayView(head).first(end + 2));
    if (!target || m_finished) {
        answer(socket, notFoundAnswer());
        return;
    }
    m_callback = QUrl::fromEncoded(QStringLiteral("http://127.0.0.1:%1").arg(port()).toLatin1() + *target);
    answer(socket, callbackAnswer());
    // Comes after answer(), which took this socket out of the map, so stop() does not abort it
    // while the page is being sent.
    close();
}

void LoopbackListener::answer(QTcpSocket* socket, const QByteArray& bytes)
{
    m_heads.remove(socket);
    socket->disconnect(this);
    socket->write(bytes);
    // Written now, while the connection is ours: the listener may be gone by the next event.
    socket->flush();
    socket->disconnectFromHost();
    socket->deleteLater();
}

void LoopbackListener::drop(QTcpSocket* socket)
{
    // The timeout also fires for sockets already answered but not yet deleted; without an entry
    // they are left alone.
    if (!m_heads.remove(socket))
        return;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}
