/*
 * Turns bytes from loopback connections into recorded requests and writes one answer to each.
 * accept() wires every new socket to read(), which gathers its bytes in a buffer of its own until
 * head and body are complete, records the request, asks the handler and closes the connection
 * after the answer. It all runs from socket signals, so nothing moves unless the test spins the
 * event loop.
 */
#include "LoopbackHttpPeer.h"

#include <QTcpSocket>

namespace {

QByteArray reasonOf(int status)
{
    switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// Parses the head of a request; none while it has not arrived whole.
std::optional<std::pair<LoopbackHttpPeer::Request, qsizetype>> parseHead(const QByteArray& buffer)
{
    // For "GET / HTTP/1.1\r\n\r\n" end is 14 and the body starts at 18, past the four bytes of the
    // blank line.
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return std::nullopt;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    LoopbackHttpPeer::Request request;
    // value() gives an empty array for a missing word, so a malformed request line is still
    // recorded.
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // The last header line has no '\r', because the cut at end falls just before it.
        const QByteArray line = lines[i].chopped(lines[i].endsWith('\r') ? 1 : 0);
        const qsizetype colon = line.indexOf(':');
        request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    return std::pair{request, end + 4};
}

}  // namespace

std::optional<QByteArray> LoopbackHttpPeer::Request::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

LoopbackHttpPeer::LoopbackHttpPeer(const QHostAddress& address, QObject* parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackHttpPeer::accept);
    m_server.listen(address, 0);
}

LoopbackHttpPeer::~LoopbackHttpPeer()
{
    // The server deletes its open sockets after our members are gone; they must not call back then.
    for (QTcpSocket* socket : m_server.findChildren<QTcpSocket*>())
        socket->disconnect(this);
}

QString LoopbackHttpPeer::origin() const
{
    return QStringLiteral("http://%1:%2").arg(m_server.serverAddress().toString()).arg(port());
}

void LoopbackHttpPeer::accept()
{
    // One signal can stand for several waiting connections, so all are taken.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        ++m_open;
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            --m_open;
            m_buffers.remove(socket);
            // Deleted later because the socket is still emitting this signal.
            socket->deleteLater();
        });
    }
}

void LoopbackHttpPeer::read(QTcpSocket* socket)
{
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    auto head = parseHead(buffer);
    if (!head)
        return;
    auto& [request, bodyStart] = *head;
    const qsizetype length = request.header("Content-Length").value_or("0").toLongLong();
    // The bytes stay buffered, and the next readyRead parses the head again from the start.
    if (buffer.size() < bodyStart + length)
        return;
    request.body = buffer.mid(bodyStart, length);
    buffer.clear();
    m_requests.append(request);

    const std::optional<Response> answer = m_handler ? m_handler(request) : Response{404, {}, {}};
    if (!answer)
        return;
    const Response& response = *answer;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonOf(response.status) + "\r\n";
    // HTTP allows these two statuses no body, so one given by the handler is dropped.
    const bool hasBody = response.status != 204 && response.status != 304;
    if (hasBody)
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "Connection: close\r\n";
    for (const auto& [name, value] : response.headers)
        out += name + ": " + value + "\r\n";
    out += "\r\n";
    if (hasBody)
        out += response.body;
    socket->write(out);
    // Closes only once the bytes queued by write() have gone out.
    socket->disconnectFromHost();
}
