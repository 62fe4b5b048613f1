/*
 * Tests a loopback HTTP listener that waits for one OAuth redirect: first its request-line parser
 * on plain strings, then the whole listener over real TCP sockets. The socket tests go through
 * exchange, which keeps events running with runUntil until the connection is closed, so an answer
 * counts as complete at the close and an empty one means that nothing came back. A listener has to
 * be listening before its port is read. Requests that are not the callback get 404 and leave it
 * waiting; the first valid callback gets 200, is stored, and ends the listening.
 */
#include "platform/LoopbackListener.h"

#include "support/RunTask.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Sends bytes on a fresh connection and gives all that came back before the listener closed it.
QByteArray exchange(const QHostAddress& address, quint16 port, const QByteArray& request)
{
    QTcpSocket socket;
    socket.connectToHost(address, port);
    // A refused connection falls back to UnconnectedState, so waiting for ConnectedState alone
    // would miss it. connectToHost leaves the initial UnconnectedState at once, so that state does
    // not end the wait early.
    runUntil([&] { return socket.state() == QAbstractSocket::ConnectedState || socket.state() == QAbstractSocket::UnconnectedState; });
    if (socket.state() != QAbstractSocket::ConnectedState)
        return {};
    socket.write(request);
    QByteArray answer;
    // The answer may come in several pieces, so each check collects what has arrived. Its end is
    // the closing of the connection, not a Content-Length.
    runUntil([&] {
        answer += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    });
    return answer + socket.readAll();
}

QByteArray statusLine(const QByteArray& answer)
{
    // The empty answer of a failed connection gives an empty line here, so a comparison with an
    // expected status fails cleanly.
    return answer.left(answer.indexOf("\r\n"));
}

// The method and path are matched by exact case, and the path must end at the space or at a '?':
// "/oauth2redirectx" and "/oauth2redirect/" both fail. The line needs one space between its three
// parts, an HTTP version and a closing CRLF; without the CRLF it may still be incomplete.
TEST(LoopbackListenerTest, OnlyTheFirstLineOfAGetOfTheCallbackPathCounts)
{
    const struct {
        const char* head;
        // The path and query just as sent, or nullopt when the head is no callback.
        std::optional<QByteArray> target;
    } cases[] = {
        {"GET /oauth2redirect?state=a&code=b HTTP/1.1\r\nHost: 127.0.0.1:1\r\n", "/oauth2redirect?state=a&code=b"},
        {"GET /oauth2redirect HTTP/1.0\r\n", "/oauth2redirect"},
        {"POST /oauth2redirect?code=b HTTP/1.1\r\n", std::nullopt},
        {"HEAD /oauth2redirect HTTP/1.1\r\n", std::nullopt},
        {"get /oauth2redirect HTTP/1.1\r\n", std::nullopt},
        {"GET /favicon.ico HTTP/1.1\r\n", std::nullopt},
        {"GET / HTTP/1.1\r\n", std::nullopt},
        {"GET /oauth2redirect/ HTTP/1.1\r\n", std::nullopt},
        {"GET /oauth2redirectx?code=b HTTP/1.1\r\n", std::nullopt},
        {"GET /OAUTH2REDIRECT HTTP/1.1\r\n", std::nullopt},
        {"GET http://127.0.0.1:1/oauth2redirect HTTP/1.1\r\n", std::nullopt},
        {"GET  /oauth2redirect HTTP/1.1\r\n", std::nullopt},
        {"GET /oauth2redirect HTTP/1.1 more\r\n", std::nullopt},
        {"GET /oauth2redirect SPDY/3\r\n", std::nullopt},
        {"GET /oauth2redirect HTTP/1.1", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoopbackListener::callbackTarget(c.head), c.target) << c.head;
}

TEST(LoopbackListenerTest, ListensOnTheIpv4LoopbackAddressAlone)
{
    LoopbackListener listener;
    ASSERT_TRUE(listener.listen());
    EXPECT_EQ(listener.redirectUri(), QStringLiteral("http://127.0.0.1:%1/oauth2redirect").arg(listener.port()));
    // A path other than the callback's is answered without ending the wait, so one listener can be
    // tried at three addresses.
    const QByteArray request = "GET /favicon.ico HTTP/1.1\r\n\r\n";
    EXPECT_EQ(statusLine(exchange(QHostAddress(QStringLiteral("127.0.0.1")), listener.port(), request)),
              "HTTP/1.1 404 Not Found");
    // Other loopback addresses reach this machine too, but not a socket bound to 127.0.0.1 alone.
    EXPECT_TRUE(exchange(QHostAddress(QStringLiteral("127.0.0.2")), listener.port(), request).isEmpty());
    EXPECT_TRUE(exchange(QHostAddress(QStringLiteral("::1")), listener.port(), request).isEmpty());
}

TEST(LoopbackListenerTest, TakesOneCallbackAndAnswersAPageThatRepeatsNothingOfIt)
{
    LoopbackListener listener;
    ASSERT_TRUE(listener.listen());
    // Connected before the first request, so that no emission is missed.
    QSignalSpy finished(&listener, &LoopbackListener::finished);
    const QHostAddress address(QStringLiteral("127.0.0.1"));
    // Read while the listener still listens; the checks after the callback need the number too.
    const quint16 port = listener.port();

    // The right path and a code are not enough: a POST must neither finish the listener nor use up
    // its one callback.
    EXPECT_EQ(statusLine(exchange(address, port, "POST /oauth2redirect?code=early HTTP/1.1\r\nContent-Length: 0\r\n\r\n")),
              "HTTP/1.1 404 Not Found");
    EXPECT_EQ(finished.size(), 0);

    const QByteArray answer =
        exchange(address, port, "GET /oauth2redirect?state=s3cr%2Bt&code=4%2F0A-code HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(statusLine(answer), "HTTP/1.1 200 OK");
    // callbackAnswer takes no argument, so equality with it shows that the page does not depend on
    // the request.
    EXPECT_EQ(answer, LoopbackListener::callbackAnswer());
    for (const char* secret : {"s3cr", "0A-code", "state", "code="})
        EXPECT_FALSE(answer.contains(secret)) << secret;
    EXPECT_TRUE(answer.contains("Cache-Control: no-store"));

    EXPECT_EQ(finished.size(), 1);
    ASSERT_TRUE(listener.callback());
    // The escapes must survive as sent. Were %2B decoded to a bare '+', a later reader of the
    // query could take it for a space.
    EXPECT_EQ(listener.callback()->toEncoded(),
              QStringLiteral("http://127.0.0.1:%1/oauth2redirect?state=s3cr%2Bt&code=4%2F0A-code").arg(port).toLatin1());
    EXPECT_FALSE(listener.isListening());
    EXPECT_TRUE(exchange(address, port, "GET /oauth2redirect?code=late HTTP/1.1\r\n\r\n").isEmpty());
    // Closing a listener that has already finished must not signal a second time.
    listener.close();
    EXPECT_EQ(finished.size(), 1);
}

TEST(LoopbackListenerTest, AnOversizedRequestGets404AndTheWaitGoesOn)
{
    LoopbackListener listener;
    ASSERT_TRUE(listener.listen());
    const QHostAddress address(QStringLiteral("127.0.0.1"));
    // The prefix and the maxHeadSize bytes after it exceed the limit with no line end, so the
    // answer has to come from the size check rather than from a finished head.
    const QByteArray endless = "GET /oauth2redirect?code=" + QByteArray(LoopbackListener::maxHeadSize, 'a');
    EXPECT_EQ(statusLine(exchange(address, listener.port(), endless)), "HTTP/1.1 404 Not Found");
    // The first line alone would be a valid callback; the 404 shows that the limit covers the
    // header lines as well.
    const QByteArray padded = "GET /oauth2redirect?code=b HTTP/1.1\r\nX-Padding: " + QByteArray(LoopbackListener::maxHeadSize, 'p')
        + "\r\n\r\n";
    EXPECT_EQ(statusLine(exchange(address, listener.port(), padded)), "HTTP/1.1 404 Not Found");
    EXPECT_FALSE(listener.isFinished());
    EXPECT_EQ(statusLine(exchange(address, listener.port(), "GET /oauth2redirect?code=b HTTP/1.1\r\n\r\n")), "HTTP/1.1 200 OK");
}

TEST(LoopbackListenerTest, HoldsAFewConnectionsAtOnceAndNoMore)
{
    LoopbackListener listener;
    ASSERT_TRUE(listener.listen());
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < LoopbackListener::maxConnections + 1; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), listener.port());
    }
    // The one over the limit is closed; the others stay open, waiting for their request.
    const auto closed = [&] {
        return std::count_if(idle.begin(), idle.end(),
                             [](const auto& socket) { return socket->state() == QAbstractSocket::UnconnectedState; });
    };
    runUntil([&] { return closed() == 1; });
    // The wait above ends at the first closed socket. This pause gives a wrongly closed second one
    // time to show.
    QTest::qWait(50);
    EXPECT_EQ(closed(), 1);
    // Closing the listener also drops the connections it was still holding, which each client sees
    // as a disconnect.
    listener.close();
    runUntil([&] {
        return std::all_of(idle.begin(), idle.end(),
                           [](const auto& socket) { return socket->state() == QAbstractSocket::UnconnectedState; });
    });
}

}  // namespace
