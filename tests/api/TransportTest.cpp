/*
 * Sends API requests through the real transport to a small HTTP server on the loopback address and
 * checks both ends: what the peer received and what the caller got back. Tests that expect an
 * exchange first install a handler on the peer, then run the task to its end with runTask, or with
 * runTaskFailing when an exception is the expected result. Afterwards they read the peer's list of
 * recorded requests, which keeps growing for the length of a test. Redirects to another origin use
 * additional peers, whose lists must stay empty.
 */
#include "api/API.h"
#include "api/Errors.h"
#include "api/Json.h"
#include "api/RecordsJson.h"
#include "platform/Transport.h"

#include "support/LoopbackHttpPeer.h"
#include "support/RunTask.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Compared byte for byte with the received body in the redirect test, so spacing and key order
// matter.
const QByteArray stateJson = R"({"rev":42,"now":"2024-05-01T10:00:00Z","today":"2024-05-01","tz":"Europe/Berlin",)"
                             R"("counts":{"today":1,"overdue":0,"inbox":3},"lists":[{"id":7,"name":"Work","open":2,"done":1}]})";

// Sets the two values that the expected If-None-Match tag is made of; the other fields keep their
// defaults.
State cachedState()
{
    State state;
    state.rev = 42;
    state.today = QStringLiteral("2024-05-01");
    return state;
}

// The real transport against a peer on the loopback address.
class TransportTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs against a peer
    // that is not listening.
    void SetUp() override { ASSERT_TRUE(peer.listening()); }

    // The origin carries no path. The /api prefix is added while sending: /tasks here reaches the
    // peer as /api/tasks.
    API api() const { return API{.server = peer.origin(), .token = QStringLiteral("secret")}; }

    // The handler copies the arguments, because they are gone by the time a request arrives. It
    // gives the same answer to every request until another handler replaces it.
    void answer(int status, QByteArray body = {}, QList<QPair<QByteArray, QByteArray>> headers = {})
    {
        peer.setHandler([=](const LoopbackHttpPeer::Request&) {
            return LoopbackHttpPeer::Response{status, body, headers};
        });
    }

    // Qt tears a connection down on its own network thread, in steps that end some time after the
    // reply has finished, and tells nobody when they are over; the peer closes every connection
    // after one answer, and a reply can be aborted or time out. A process that ends before the
    // teardown is over still holds the connection's objects, which LeakSanitizer then reports as
    // leaks of ours. Measured here under full load: once the peer has seen its connections closed
    // and the replies are gone, a quarter of a second more was always enough; without it about one
    // run in twenty of a test that aborts a request reported them, and now and then another test.
    void TearDown() override
    {
        // findChildren searches the whole object tree, so it also finds replies that hang below a
        // network manager owned by the application.
        runUntil([&] {
            return peer.openConnections() == 0 && QCoreApplication::instance()->findChildren<QNetworkReply*>().isEmpty();
        });
        // qWait keeps the event loop running during the pause; a plain sleep would hold up the
        // teardown events this waits for.
        QTest::qWait(250);
    }

    // GoogleTest builds a new fixture for each test, so the recorded requests start out empty and
    // tests can compare absolute counts.
    LoopbackHttpPeer peer;
};

TEST_F(TransportTest, HeadersArriveAsTheBuilderSetThem)
{
    // 304 means the cached state is still current, which state() reports as an empty optional
    // instead of an error.
    answer(304);
    EXPECT_FALSE(runTask(api().state(cachedState())).has_value());

    ASSERT_EQ(peer.requests().size(), 1);
    const LoopbackHttpPeer::Request& got = peer.requests().first();
    EXPECT_EQ(got.method, "GET");
    EXPECT_EQ(got.target, "/api/state");
    EXPECT_EQ(got.header("Authorization"), QByteArray("Bearer secret"));
    // The quotes belong to the header value. Inside them are the revision and the day of the
    // cached state: 42, a dot, 2024-05-01.
    EXPECT_EQ(got.header("If-None-Match"), QByteArray("\"42.2024-05-01\""));
    EXPECT_EQ(got.header("Content-Type"), std::nullopt);
    // Qt adds a no-cache header of its own when a request is set to always load from the network,
    // so this also guards the choice of load mode.
    EXPECT_EQ(got.header("Cache-Control"), std::nullopt);
}

TEST_F(TransportTest, MethodsAndBodiesArriveWhole)
{
    // An absent body and an empty one are different cases. PATCH with QByteArray() sends no bytes
    // but still has to declare application/json, while std::nullopt must leave the header out.
    struct Case {
        QString method;
        std::optional<QByteArray> body;
    } cases[] = {
        {QStringLiteral("POST"), QByteArray(R"({"name":"Work"})")},
        {QStringLiteral("POST"), std::nullopt},
        {QStringLiteral("PUT"), QByteArray(R"({"title":"x"})")},
        {QStringLiteral("PATCH"), QByteArray(R"({"done":true})")},
        {QStringLiteral("PATCH"), QByteArray()},
        {QStringLiteral("DELETE"), QByteArray(R"({"a":1})")},
        {QStringLiteral("DELETE"), std::nullopt},
    };
    answer(200, "{}");
    for (const Case& c : cases) {
        // The escaped plus sign has to arrive as %2B. Decoded on the way to a bare +, it could be
        // read as a space by a server that treats the query as form data.
        const API::Answer answer = runTask(api().send(c.method, QStringLiteral("/tasks/x?y=a%2Bb"), c.body));
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.body, "{}");

        const LoopbackHttpPeer::Request& got = peer.requests().last();
        const QString label = c.method + (c.body ? " with " + QString::fromUtf8(*c.body) : QStringLiteral(" without body"));
        EXPECT_EQ(got.method, c.method.toLatin1()) << label.toStdString();
        EXPECT_EQ(got.target, "/api/tasks/x?y=a%2Bb") << label.toStdString();
        EXPECT_EQ(got.body, c.body.value_or(QByteArray())) << label.toStdString();
        // A request without a body must not gain a Content-Type on the way.
        EXPECT_EQ(got.header("Content-Type"), c.body ? std::optional<QByteArray>("application/json") : std::nullopt)
            << label.toStdString();
    }
}

// The detail comes from the JSON body when it has one, otherwise from the reason phrase of the
// status: the HTML page under 500 gives "Internal Server Error", the empty body under 400 gives
// "Bad Request". The HTML is labelled as JSON too, so the content type alone cannot make the
// difference.
TEST_F(TransportTest, FailedStatusesReadTheirDetail)
{
    struct Case {
        int status;
        QByteArray body;
        QString detail;
    } cases[] = {
        {404, R"({"detail":"Task not found"})", QStringLiteral("Task not found")},
        {500, "<html><body>Internal error</body></html>", QStringLiteral("Internal Server Error")},
        {401, R"({"detail":"Not signed in"})", QStringLiteral("Not signed in")},
        {400, "", QStringLiteral("Bad Request")},
        {429, R"({"detail":"Slow down"})", QStringLiteral("Slow down")},
    };
    for (const Case& c : cases) {
        answer(c.status, c.body, {{"Content-Type", "application/json"}});
        const APIError error = runTaskFailing<APIError>(api().send(QStringLiteral("GET"), QStringLiteral("/tasks")));
        EXPECT_EQ(error.status(), c.status);
        EXPECT_EQ(error.detail(), c.detail) << c.status;
    }
}

// Followed as Qt's own policies follow: 307 and 308 repeat the method and body, the others ask with GET.
TEST_F(TransportTest, SameOriginRedirectIsFollowed)
{
    // The locations cover an absolute path, a full URL and a relative name: "state" resolved
    // against /api/old gives /api/state. An empty sentBody also means that no Content-Type is
    // expected after the redirect.
    struct Case {
        int status;
        QString location;
        QString method;
        QByteArray sentMethod;
        QByteArray sentBody;
    } cases[] = {
        {302, QStringLiteral("/api/state"), QStringLiteral("GET"), "GET", {}},
        {301, peer.origin() + QStringLiteral("/api/state"), QStringLiteral("GET"), "GET", {}},
        {303, QStringLiteral("/api/state"), QStringLiteral("POST"), "GET", {}},
        {307, QStringLiteral("/api/state"), QStringLiteral("PATCH"), "PATCH", R"({"done":true})"},
        {308, QStringLiteral("state"), QStringLiteral("PUT"), "PUT", R"({"done":true})"},
    };
    for (const Case& c : cases) {
        // Only the old path redirects, so the followed request ends with 200. The reference to c
        // is good for the whole exchange, since the task finishes within this iteration.
        peer.setHandler([&c](const LoopbackHttpPeer::Request& request) {
            if (request.target == "/api/old")
                return LoopbackHttpPeer::Response{c.status, {}, {{"Location", c.location.toUtf8()}}};
            return LoopbackHttpPeer::Response{200, stateJson, {}};
        });
        // Requests from earlier cases are still in the list, so each case counts from here: one
        // for the original and one for the followed request.
        const qsizetype before = peer.requests().size();
        const std::optional<QByteArray> body =
            c.method == QLatin1String("GET") ? std::nullopt : std::optional<QByteArray>(R"({"done":true})");

        EXPECT_EQ(runTask(api().send(c.method, QStringLiteral("/old"), body)).body, stateJson) << c.status;

        ASSERT_EQ(peer.requests().size(), before + 2) << c.status;
        const LoopbackHttpPeer::Request& followed = peer.requests().last();
        EXPECT_EQ(followed.target, "/api/state") << c.status;
        EXPECT_EQ(followed.method, c.sentMethod) << c.status;
        EXPECT_EQ(followed.body, c.sentBody) << c.status;
        // When the switch to GET drops the body, its Content-Type has to go as well. The token
        // stays, because the origin has not changed.
        EXPECT_EQ(followed.header("Content-Type").has_value(), !c.sentBody.isEmpty()) << c.status;
        EXPECT_EQ(followed.header("Authorization"), QByteArray("Bearer secret")) << c.status;
    }
}

TEST_F(TransportTest, ARedirectLoopEndsAsATransportError)
{
    answer(302, {}, {{"Location", "/api/state"}});

    const TransportError error = runTaskFailing<TransportError>(api().send(QStringLiteral("GET"), QStringLiteral("/state")));

    EXPECT_EQ(error.kind(), TransportError::Kind::Other);
    // Qt allows 50 redirects by default: the first request plus 50 followed ones makes 51.
    EXPECT_EQ(peer.requests().size(), 51);
}

TEST_F(TransportTest, TokenNeverFollowsARedirectToAnotherHost)
{
    // Linux lets a program bind any address of the loopback block; macOS needs this one configured
    // first, and without it the assertion below ends the test.
    LoopbackHttpPeer otherIp(QHostAddress(QStringLiteral("127.0.0.2")));
    LoopbackHttpPeer otherName;
    ASSERT_TRUE(otherIp.listening());
    ASSERT_TRUE(otherName.listening());
    const QString targets[] = {
        otherIp.origin() + QStringLiteral("/api/state"),
        QStringLiteral("http://localhost:%1/api/state").arg(otherName.port()),
        // Same host, other port: another origin as well.
        QStringLiteral("http://127.0.0.1:%1/api/state").arg(otherName.port()),
    };
    // The other peers would answer with success, so a followed redirect fails the test twice: no
    // exception is thrown, and the request shows up in their lists.
    for (LoopbackHttpPeer* other : {&otherIp, &otherName})
        other->setHandler([](const LoopbackHttpPeer::Request&) { return LoopbackHttpPeer::Response{200, stateJson, {}}; });

    // The answer is the 3xx it is, with the body's detail when it has one.
    for (const QString& target : targets) {
        // 307 would repeat the PATCH and its body at the new address, so this covers the request
        // content as well as the token.
        answer(307, R"({"detail":"moved elsewhere"})", {{"Location", target.toUtf8()}, {"Content-Type", "application/json"}});
        const APIError error = runTaskFailing<APIError>(api().send(QStringLiteral("PATCH"), QStringLiteral("/state"), "{}"));
        EXPECT_EQ(error.status(), 307) << target.toStdString();
        EXPECT_EQ(error.detail(), QStringLiteral("moved elsewhere")) << target.toStdString();
    }
    // Without a body the detail falls back to the reason phrase of 302.
    answer(302, {}, {{"Location", targets[0].toUtf8()}});
    const APIError bare = runTaskFailing<APIError>(api().send(QStringLiteral("GET"), QStringLiteral("/state")));
    EXPECT_EQ(bare.status(), 302);
    EXPECT_EQ(bare.detail(), QStringLiteral("Found"));
    // Three targets and the bare 302 make four requests, one each, with none repeated.
    EXPECT_EQ(peer.requests().size(), 4);
    EXPECT_TRUE(otherIp.requests().isEmpty());
    EXPECT_TRUE(otherName.requests().isEmpty());
}

TEST_F(TransportTest, RefusedConnectionIsATransportError)
{
    // Port 0 lets the system pick a free port. Leaving the inner scope closes the probe, so the
    // number then belongs to a port where nothing listens.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    const API refused{.server = QStringLiteral("http://127.0.0.1:%1").arg(closedPort), .token = QStringLiteral("secret")};

    const TransportError error = runTaskFailing<TransportError>(refused.send(QStringLiteral("GET"), QStringLiteral("/state")));
    EXPECT_EQ(error.kind(), TransportError::Kind::Refused);
}

// With an empty server the URL has neither scheme nor host, so it has to fail as unsupported
// without a connection.
TEST_F(TransportTest, RelativeAddressFailsInTheTransport)
{
    const API empty{.server = QString(), .token = QStringLiteral("secret")};

    const TransportError error = runTaskFailing<TransportError>(empty.send(QStringLiteral("GET"), QStringLiteral("/state")));
    EXPECT_EQ(error.kind(), TransportError::Kind::UnsupportedURL);
}

TEST_F(TransportTest, CancellingAbortsTheRequestInFlight)
{
    // A handler that returns nothing leaves the request unanswered, so it is still in flight when
    // it is cancelled.
    peer.setHandler([](const LoopbackHttpPeer::Request&) { return std::nullopt; });
    Cancellation cancellation;
    API cancellable = api();
    // The API holds a plain pointer, so the Cancellation has to outlive the task.
    cancellable.cancellation = &cancellation;

    // The task starts running as soon as it is created. Waiting until the peer has the request
    // makes sure the cancel hits a running transfer and not one that has yet to be sent.
    QCoro::Task<API::Answer> task = cancellable.send(QStringLiteral("GET"), QStringLiteral("/state"));
    runUntil([&] { return peer.requests().size() == 1; });
    cancellation.cancel();

    runTaskFailing<CancellationError>(std::move(task));
}

TEST_F(TransportTest, CancelledBeforehandSendsNothing)
{
    // A working answer is ready, so a request that slipped out would succeed and be noticed.
    answer(200, stateJson);
    Cancellation cancellation;
    cancellation.cancel();
    API cancellable = api();
    cancellable.cancellation = &cancellation;

    runTaskFailing<CancellationError>(cancellable.send(QStringLiteral("GET"), QStringLiteral("/state")));
    EXPECT_TRUE(peer.requests().isEmpty());
}

// The one test that waits on a clock: the transfer timeout is the thing under test.
TEST_F(TransportTest, SilentPeerTimesOutAsTransportError)
{
    // Calls the transport directly, without API, to set a timeout of 200 ms and keep the wait
    // short.
    peer.setHandler([](const LoopbackHttpPeer::Request&) { return std::nullopt; });
    HttpRequest request;
    request.method = QStringLiteral("GET");
    request.url = QUrl(peer.origin() + QStringLiteral("/api/state"));
    request.timeoutMs = 200;

    const TransportError error = runTaskFailing<TransportError>(defaultTransport()(request));
    EXPECT_EQ(error.kind(), TransportError::Kind::TimedOut);
}

}  // namespace
