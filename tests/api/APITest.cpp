/*
 * Checks how an API value turns an address, path, token, body and entity tag into one request, and
 * how the answer becomes a value or an error. Apart from one test that uses the real transport,
 * requests end in a fake that records them and replies with answers prepared beforehand, either
 * queued for one use or bound to a method and path. Calls return tasks, which runTask completes
 * for a result and runTaskFailing for an expected error. A request refused before sending shows up
 * as an unchanged record.
 */
#include "api/API.h"
#include "api/Errors.h"
#include "api/Json.h"
#include "api/RecordsJson.h"

#include "support/FakeTransport.h"
#include "support/RunTask.h"

#include <QJsonObject>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Answer = FakeTransport::Answer;

// The two raw strings join into one JSON object. Its revision 43 is one above the 42 that the
// tests use as cached, so a state decoded from here cannot be mistaken for the cached one.
const QByteArray stateJson = R"({"rev":43,"now":"2024-05-01T10:00:00Z","today":"2024-05-01","tz":"Europe/Berlin",)"
                             R"("counts":{"today":1,"overdue":0,"inbox":3},"lists":[{"id":7,"name":"Work","open":2,"done":1}]})";

class APITest : public ::testing::Test {
protected:
    // Returns a new value on each call, tied to this test's fake. Passing std::nullopt leaves the
    // token out, which differs from passing an empty one.
    API api(std::optional<QString> token = QStringLiteral("secret")) const
    {
        return API{.server = QStringLiteral("https://tasks.example.com"), .token = token, .transport = fake.transport()};
    }

    FakeTransport fake;
};

// Spaces and tabs, and also no-break, em and ideographic spaces, go from both ends of the address;
// then "/api" and the path are appended as they stand. An address ending in "/" therefore gives
// "//api/state", and one of blanks only gives "/api/state".
TEST_F(APITest, AddressIsTrimmedOfSpacesOnlyAndGetsApiAndPath)
{
    struct Case {
        QString server;
        QString path;
        QByteArray url;  // empty: "Invalid server address"
    } cases[] = {
        {QStringLiteral("https://tasks.example.com"), QStringLiteral("/state"), "https://tasks.example.com/api/state"},
        {QStringLiteral("  https://tasks.example.com \t"), QStringLiteral("/state"), "https://tasks.example.com/api/state"},
        {QStringLiteral("\u00a0\u2003https://tasks.example.com\u3000\u00a0"), QStringLiteral("/state"), "https://tasks.example.com/api/state"},
        // Nothing strips a trailing slash.
        {QStringLiteral("https://tasks.example.com/"), QStringLiteral("/state"), "https://tasks.example.com//api/state"},
        {QStringLiteral("http://127.0.0.1:8765/base"), QStringLiteral("/lists/inbox/done"), "http://127.0.0.1:8765/base/api/lists/inbox/done"},
        {QStringLiteral("https://tasks.example.com"), QStringLiteral("/tasks?view=list&list_id=7&q=a%2Bb%20c"),
         "https://tasks.example.com/api/tasks?view=list&list_id=7&q=a%2Bb%20c"},
        // An empty address leaves a relative reference; the transport, not the builder, refuses it.
        {QString(), QStringLiteral("/state"), "/api/state"},
        {QStringLiteral(" \t "), QStringLiteral("/state"), "/api/state"},
        // Line breaks are kept, stand before "/api", and make the text no URL.
        {QStringLiteral("https://tasks.example.com\n"), QStringLiteral("/state"), ""},
        {QStringLiteral("https://tasks.example.com\r\n "), QStringLiteral("/state"), ""},
        {QStringLiteral("\nhttps://tasks.example.com"), QStringLiteral("/state"), ""},
        {QStringLiteral("https://tasks.example.com\u2028"), QStringLiteral("/state"), ""},
        {QStringLiteral("https://tasks example.com"), QStringLiteral("/state"), ""},
        {QStringLiteral("https://[::1"), QStringLiteral("/state"), ""},
        {QStringLiteral("https://tasks.example.com:99999"), QStringLiteral("/state"), ""},
        {QStringLiteral("https://tasks.example.com"), QStringLiteral("/tasks?q=100%"), ""},
    };
    for (const Case& c : cases) {
        // Only rows that reach the transport get an answer. One queued for a refused row would
        // stay in the queue and be handed to a later row.
        if (!c.url.isEmpty())
            fake.enqueue(Answer::ok());
        const std::string label = c.server.toStdString() + " + " + c.path.toStdString();
        const qsizetype sentBefore = fake.requests().size();
        const API builder{.server = c.server, .token = QStringLiteral("secret"), .transport = fake.transport()};
        QCoro::Task<API::Answer> task = builder.send(QStringLiteral("GET"), c.path);
        if (c.url.isEmpty()) {
            const APIError error = runTaskFailing<APIError>(std::move(task));
            // Status 0 marks an APIError that has no HTTP status behind it, here because nothing
            // was sent.
            EXPECT_EQ(error.status(), 0) << label;
            EXPECT_EQ(error.detail(), QStringLiteral("Invalid server address")) << label;
            EXPECT_EQ(fake.requests().size(), sentBefore) << label << ": nothing may be sent";
        } else {
            runTask(std::move(task));
            ASSERT_EQ(fake.requests().size(), sentBefore + 1) << label;
            // Compared as raw bytes, so that escapes must arrive unchanged: "q=a%2Bb%20c" may not
            // turn into "q=a+b c".
            EXPECT_EQ(fake.requests().last().rawUrl, c.url) << label;
        }
    }
}

TEST_F(APITest, AnAddressOfAnotherSchemeIsRefusedBeforeAnyRequest)
{
    const QString refused = QStringLiteral("The server address must begin with http:// or https://");
    struct Case {
        QString server;
        bool sent;
    } cases[] = {
        {QStringLiteral("file:///home/ann"), false},
        {QStringLiteral("data:application/json,%7B%7D"), false},
        {QStringLiteral("qrc:/tessaline"), false},
        {QStringLiteral("ftp://tasks.example.com"), false},
        // The scheme forgotten: "localhost" reads as one.
        {QStringLiteral("localhost:8765"), false},
        {QStringLiteral("HTTPS://tasks.example.com"), true},
        {QStringLiteral("http://127.0.0.1:8765"), true},
    };
    // Bound to the path instead of queued, so it can serve each row that is sent. A row sent by
    // mistake would succeed and so fail the check for an error.
    fake.on(QStringLiteral("GET"), QStringLiteral("/state"), Answer::ok(stateJson));
    for (const Case& c : cases) {
        const qsizetype sentBefore = fake.requests().size();
        const API builder{.server = c.server, .token = QStringLiteral("secret"), .transport = fake.transport()};
        QCoro::Task<API::Answer> task = builder.send(QStringLiteral("GET"), QStringLiteral("/state"));
        if (c.sent) {
            runTask(std::move(task));
        } else {
            const APIError error = runTaskFailing<APIError>(std::move(task));
            EXPECT_EQ(error.status(), 0) << c.server.toStdString();
            EXPECT_EQ(error.detail(), refused) << c.server.toStdString();
        }
        EXPECT_EQ(fake.requests().size(), sentBefore + (c.sent ? 1 : 0)) << c.server.toStdString();
    }
}

TEST_F(APITest, EmptyAddressFailsInTheRealTransportNotAsInvalidAddress)
{
    // Without a transport given, the API's default one is used. The text becomes "/api/state",
    // which has no scheme, and this must pass the scheme check and fail only in the transport.
    const API builder{.server = QString(), .token = QStringLiteral("secret")};

    EXPECT_THROW(runTask(builder.send(QStringLiteral("GET"), QStringLiteral("/state"))), TransportError);
}

// Absent and empty are different things here. No token means no Authorization header, but an empty
// token sends "Bearer " with nothing after it; no body means no Content-Type, but an empty body
// still gets one. A token outside ASCII goes out as UTF-8, so "é" becomes the bytes c3 a9.
TEST_F(APITest, HeadersAreExactlyTokenEntityTagAndContentType)
{
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    struct Case {
        std::optional<QString> token;
        std::optional<QByteArray> body;
        std::optional<QString> entityTag;
        Headers headers;
    } cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, {}},
        {QString(), std::nullopt, std::nullopt, {{"Authorization", "Bearer "}}},
        {QStringLiteral("tok-123"), std::nullopt, std::nullopt, {{"Authorization", "Bearer tok-123"}}},
        {std::nullopt, QByteArray(), std::nullopt, {{"Content-Type", "application/json"}}},
        {std::nullopt, QByteArray(R"({"done":true})"), std::nullopt, {{"Content-Type", "application/json"}}},
        {std::nullopt, std::nullopt, QStringLiteral("\"42.2024-05-01\""), {{"If-None-Match", "\"42.2024-05-01\""}}},
        {std::nullopt, std::nullopt, QStringLiteral("W/\"x\""), {{"If-None-Match", "W/\"x\""}}},
        {QStringLiteral("t\u00e9"), QByteArray("{}"), QStringLiteral("\"1.2024-01-01\""),
         {{"Authorization", "Bearer t\xc3\xa9"}, {"Content-Type", "application/json"}, {"If-None-Match", "\"1.2024-01-01\""}}},
    };
    fake.on(QStringLiteral("PATCH"), QStringLiteral("/tasks/1"), Answer::ok());

    for (const Case& c : cases) {
        runTask(api(c.token).send(QStringLiteral("PATCH"), QStringLiteral("/tasks/1"), c.body, c.entityTag));

        const FakeTransport::Request& sent = fake.requests().last();
        Headers headers = sent.headers;
        // The order of sending is not part of the rule. Since the sent headers are sorted by name,
        // a row has to list its expected headers in that order too: Authorization, Content-Type,
        // If-None-Match.
        std::sort(headers.begin(), headers.end());
        EXPECT_EQ(headers, c.headers) << "token " << c.token.value_or("<none>").toStdString() << ", body "
                                      << c.body.value_or("<none>").toStdString();
        EXPECT_EQ(sent.method, QStringLiteral("PATCH"));
        // Both sides are optional, so an empty body does not count as equal to no body.
        EXPECT_EQ(sent.body, c.body);
        EXPECT_EQ(sent.timeoutMs, 30000);
    }
}

// Every transport gets requests whose header values cannot end a header early.
TEST_F(APITest, AHeaderValueWithALineBreakOrNullIsRefusedBeforeAnyTransport)
{
    // `header` is the name that the error message must contain, so that the user learns which
    // value was refused.
    struct Case {
        std::optional<QString> token;
        std::optional<QString> entityTag;
        const char* header;
    } cases[] = {
        {QStringLiteral("abc\r\nX-Injected: yes"), std::nullopt, "Authorization"},
        {QStringLiteral("abc\n"), std::nullopt, "Authorization"},
        {QStringLiteral("a\rb"), std::nullopt, "Authorization"},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), std::nullopt, "Authorization"},
        {std::nullopt, QStringLiteral("\"1.2024-05-01\"\r\nX-Injected: yes"), "If-None-Match"},
    };
    fake.on(QStringLiteral("GET"), QStringLiteral("/state"), Answer::ok(stateJson));
    for (const Case& c : cases) {
        const APIError error =
            runTaskFailing<APIError>(api(c.token).send(QStringLiteral("GET"), QStringLiteral("/state"), std::nullopt, c.entityTag));
        EXPECT_EQ(error.status(), 0);
        EXPECT_TRUE(error.detail().contains(QLatin1String(c.header))) << error.detail().toStdString();
        // "ab" begins the first two tokens, and it would also appear if "a\rb" or the token with
        // the null were shown with that character dropped.
        EXPECT_FALSE(error.detail().contains(QStringLiteral("ab"))) << "the token must not show";
    }
    // The prepared answer would have let any of these requests succeed, so the empty record shows
    // that each was stopped before the transport.
    EXPECT_TRUE(fake.requests().isEmpty());
}

// The day comes from the server: one that no header can carry must not stop every later refresh.
TEST_F(APITest, StateWithADayNoHeaderCanCarryIsAskedForWhole)
{
    // The entity tag is made from the revision and this day, so the line break would end up in
    // If-None-Match. A direct send() refuses such a tag, as the test above shows; state() has to
    // leave the tag out and fetch the whole state.
    State cached;
    cached.rev = 42;
    cached.today = QStringLiteral("2024-05-01\r\nX-Injected: yes");
    fake.on(QStringLiteral("GET"), QStringLiteral("/state"), Answer::ok(stateJson));

    const std::optional<State> state = runTask(api().state(cached));

    ASSERT_TRUE(state);
    EXPECT_EQ(state->today, QStringLiteral("2024-05-01"));
    ASSERT_EQ(fake.requests().size(), 1);
    // Without the header the server has no cached revision to compare with, so it cannot answer
    // 304 and the damaged day gets replaced.
    EXPECT_EQ(fake.requests().first().header("If-None-Match"), std::nullopt);
}

// Statuses 200 to 299 and 304 are a success and keep their body; 199, 300 and the rest throw. An
// answer that is not HTTP counts as status 0, yet its body is still searched for a detail.
TEST_F(APITest, StatusDecidesBetweenSuccessAndAPIError)
{
    // The error text is the "detail" of a JSON object if that is a string, even an empty one: 409
    // with "" gives an empty text. Null, a number, a list, another JSON type or HTML fall back to
    // the status's standard phrase, so 400 with null gives "Bad Request". A status without a
    // phrase of its own gets its class, as 599 gives "Server Error".
    struct Case {
        Answer answer;
        int status;  // of the success or of the APIError
        std::optional<QString> detail;  // none: success
    } cases[] = {
        {Answer::status(199), 199, QStringLiteral("Informational")},
        {Answer::status(200, "body"), 200, std::nullopt},
        {Answer::status(204), 204, std::nullopt},
        {Answer::status(299, "x"), 299, std::nullopt},
        {Answer::status(300), 300, QStringLiteral("Multiple Choices")},
        {Answer::status(304, "ignored"), 304, std::nullopt},
        {Answer::status(404, R"({"detail":"Task not found"})"), 404, QStringLiteral("Task not found")},
        {Answer::status(422, R"({"detail":[{"loc":["body","name"],"msg":"field required"}]})"), 422,
         QStringLiteral("Unprocessable Content")},
        {Answer::status(500, "<html><body><h1>500</h1></body></html>"), 500, QStringLiteral("Internal Server Error")},
        {Answer::status(401), 401, QStringLiteral("Unauthorized")},
        {Answer::status(400, R"({"detail":null})"), 400, QStringLiteral("Bad Request")},
        {Answer::status(409, R"({"detail":""})"), 409, QString()},
        {Answer::status(403, R"({"error":"nope"})"), 403, QStringLiteral("Forbidden")},
        {Answer::status(418, R"({"detail":5})"), 418, QStringLiteral("Client Error")},
        {Answer::status(503, R"(["detail"])"), 503, QStringLiteral("Service Unavailable")},
        {Answer::status(502, R"("detail")"), 502, QStringLiteral("Bad Gateway")},
        {Answer::status(599, R"({"detail":"Überlastet"})"), 599, QStringLiteral("Überlastet")},
        {Answer::status(599), 599, QStringLiteral("Server Error")},
        {Answer::notHttp(R"({"detail":"not HTTP"})"), 0, QStringLiteral("not HTTP")},
        {Answer::notHttp(), 0, QStringLiteral("Not an HTTP response")},
    };

    for (const Case& c : cases) {
        fake.enqueue(c.answer);
        QCoro::Task<API::Answer> task = api().send(QStringLiteral("GET"), QStringLiteral("/state"));
        if (!c.detail) {
            const API::Answer answer = runTask(std::move(task));
            EXPECT_EQ(answer.status, c.status);
            // std::get throws if the prepared outcome is not an HTTP response, so a row without a
            // detail must be built from Answer::status. The 304 row shows that send() passes even
            // that body on untouched.
            EXPECT_EQ(answer.body, std::get<HttpResponse>(c.answer.outcome).body) << c.status;
        } else {
            const APIError error = runTaskFailing<APIError>(std::move(task));
            EXPECT_EQ(error.status(), c.status);
            EXPECT_EQ(error.detail(), *c.detail) << c.status;
        }
    }
}

// The status follows the detail in parentheses, but status 0 is left out, since there is no HTTP
// status to show.
TEST_F(APITest, DetailAndStatusMakeTheDescription)
{
    fake.enqueue(Answer::detail(404, QStringLiteral("Task not found")));
    fake.enqueue(Answer::notHttp());

    EXPECT_EQ(runTaskFailing<APIError>(api().send(QStringLiteral("GET"), QStringLiteral("/tasks/1"))).errorDescription(),
              QStringLiteral("Task not found (404)"));
    EXPECT_EQ(runTaskFailing<APIError>(api().send(QStringLiteral("GET"), QStringLiteral("/tasks/1"))).errorDescription(),
              QStringLiteral("Not an HTTP response"));
}

// Neither error is wrapped in an APIError, so callers can tell a refused connection and a
// cancelled operation from an answer of the server.
TEST_F(APITest, TransportFailuresPassUnchanged)
{
    fake.enqueue(Answer::failure(TransportError::Kind::Refused));
    fake.enqueue(Answer::cancelled());

    const TransportError failure = runTaskFailing<TransportError>(api().send(QStringLiteral("GET"), QStringLiteral("/state")));
    EXPECT_EQ(failure.kind(), TransportError::Kind::Refused);
    runTaskFailing<CancellationError>(api().send(QStringLiteral("GET"), QStringLiteral("/state")));
}

// Each endpoint must send its own method, path and body, and return the state decoded from the
// answer. The id 1234567890123 does not fit in 32 bits, so it would come out wrong if a narrower
// type were used on the way.
TEST_F(APITest, EndpointsSendTheirMethodPathAndBody)
{
    struct Case {
        const char* name;
        // Takes the API as an argument so that the table can be built once, while each row gets a
        // new API value when it runs.
        std::function<QCoro::Task<State>(const API&)> call;
        QString method;
        QString path;
        std::optional<QByteArray> body;
    } cases[] = {
        {"createList", [](const API& a) { return a.createList(QStringLiteral("Groceries \"& more\"")); },
         QStringLiteral("POST"), QStringLiteral("/lists"), QByteArray(R"({"name":"Groceries \"& more\""})")},
        {"createList empty", [](const API& a) { return a.createList(QString()); }, QStringLiteral("POST"),
         QStringLiteral("/lists"), QByteArray(R"({"name":""})")},
        {"deleteList", [](const API& a) { return a.deleteList(7); }, QStringLiteral("DELETE"), QStringLiteral("/lists/7"),
         std::nullopt},
        {"deleteList 0", [](const API& a) { return a.deleteList(0); }, QStringLiteral("DELETE"), QStringLiteral("/lists/0"),
         std::nullopt},
        {"moveListToInbox", [](const API& a) { return a.moveListToInbox(1234567890123); }, QStringLiteral("POST"),
         QStringLiteral("/lists/1234567890123/move-to-inbox"), std::nullopt},
        {"clearDone inbox", [](const API& a) { return a.clearDone(QStringLiteral("inbox")); }, QStringLiteral("DELETE"),
         QStringLiteral("/lists/inbox/done"), std::nullopt},
        {"clearDone list", [](const API& a) { return a.clearDone(QStringLiteral("12")); }, QStringLiteral("DELETE"),
         QStringLiteral("/lists/12/done"), std::nullopt},
    };

    for (const Case& c : cases) {
        fake.enqueue(Answer::ok(stateJson));
        // The temporary from api() lives until the end of this statement, so it outlasts the run
        // here. Tasks that outlive their API value are tested further down.
        const State state = runTask(c.call(api()));
        EXPECT_EQ(state.rev, 43) << c.name;
        ASSERT_EQ(state.lists.size(), 1) << c.name;
        EXPECT_EQ(state.lists.first().name, QStringLiteral("Work")) << c.name;

        const FakeTransport::Request& sent = fake.requests().last();
        EXPECT_EQ(sent.method, c.method) << c.name;
        // apiPath() is compared without the "/api" prefix, so the rows hold the paths just as the
        // endpoints name them.
        EXPECT_EQ(sent.apiPath(), c.path) << c.name;
        EXPECT_EQ(sent.body, c.body) << c.name;
        // Calls without a body, such as deleteList, must not announce a content type.
        EXPECT_EQ(sent.header("Content-Type"), c.body ? std::optional<QByteArray>("application/json") : std::nullopt) << c.name;
        EXPECT_EQ(sent.header("If-None-Match"), std::nullopt) << c.name;
    }
}

// The answers are used in the order queued: valid JSON with fields missing, text that is no JSON,
// and an empty body. With status 200 none of them is an APIError; the failure comes from decoding,
// after the status has been accepted.
TEST_F(APITest, EndpointAnswerThatIsNoStateFailsToDecode)
{
    fake.enqueue(Answer::ok(R"({"rev":1})"));
    fake.enqueue(Answer::ok("not json"));
    fake.enqueue(Answer::status(200));

    EXPECT_THROW(runTask(api().deleteList(7)), json::DecodingError);
    EXPECT_THROW(runTask(api().createList(QStringLiteral("x"))), json::DecodingError);
    EXPECT_THROW(runTask(api().state(std::nullopt)), json::DecodingError);
}

// The tag is the revision, a dot and the day, within quotes that belong to the value: revision 42
// and 2024-05-01 give "42.2024-05-01". A 304 yields no state, which tells the caller to keep the
// cached one.
TEST_F(APITest, StateSendsTheCachedEntityTagAndGivesNoneOn304)
{
    State cached;
    cached.rev = 42;
    cached.today = QStringLiteral("2024-05-01");
    fake.enqueue(Answer::ok(stateJson));
    fake.enqueue(Answer::status(304, "not json, never read"));
    fake.enqueue(Answer::ok(stateJson));

    const std::optional<State> fresh = runTask(api().state(std::nullopt));
    ASSERT_TRUE(fresh.has_value());
    EXPECT_EQ(fresh->rev, 43);
    EXPECT_EQ(fresh->today, QStringLiteral("2024-05-01"));
    EXPECT_EQ(fake.requests()[0].header("If-None-Match"), std::nullopt);

    EXPECT_FALSE(runTask(api().state(cached)).has_value());
    EXPECT_EQ(fake.requests()[1].header("If-None-Match"), QByteArray("\"42.2024-05-01\""));

    // Sending a tag does not by itself mean an empty result: a 200 to the same cached state still
    // gives the new one.
    EXPECT_TRUE(runTask(api().state(cached)).has_value());
    for (const FakeTransport::Request& sent : fake.requests()) {
        EXPECT_EQ(sent.method, QStringLiteral("GET"));
        EXPECT_EQ(sent.apiPath(), QStringLiteral("/state"));
        EXPECT_EQ(sent.body, std::nullopt);
    }
}

// Callers make API values as temporaries and may await their tasks later.
TEST_F(APITest, TemporaryAPIValueMayGoBeforeTheAnswerComes)
{
    // Held requests stay unanswered until release(), which lets the API values below vanish while
    // their tasks are still waiting.
    fake.setHolding(true);
    // The API value is gone at the end of this statement. The task must therefore hold its own
    // copies of the address, token and transport, or it would go on with destroyed data.
    QCoro::Task<std::optional<State>> state = api().state(std::nullopt);
    QCoro::Task<State> created = API{.server = QStringLiteral("https://tasks.example.com"),
                                     .token = QStringLiteral("secret"),
                                     .transport = fake.transport()}
                                     .createList(QStringLiteral("Later"));
    QCoro::Task<API::Answer> sent = api().send(QStringLiteral("PUT"), QStringLiteral("/tasks/1"), QByteArray("{}"));
    // Three held requests before any task is awaited show that each call runs up to its transport
    // at once, not only when someone waits for it.
    ASSERT_EQ(fake.held().size(), 3);

    // The numbers follow the order of the calls: 0 is the state, 1 the new list and 2 the PUT, and
    // only the last gets an error.
    fake.release(0, Answer::ok(stateJson));
    fake.release(1, Answer::ok(stateJson));
    fake.release(2, Answer::detail(409, QStringLiteral("Conflict here")));

    EXPECT_EQ(runTask(std::move(state))->rev, 43);
    EXPECT_EQ(runTask(std::move(created)).rev, 43);
    EXPECT_EQ(runTaskFailing<APIError>(std::move(sent)).detail(), QStringLiteral("Conflict here"));
    EXPECT_EQ(fake.requests()[1].json().toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Later"));
    EXPECT_EQ(fake.requests()[2].header("Authorization"), QByteArray("Bearer secret"));
}

TEST_F(APITest, CancellingFailsTheHeldRequestWithCancellation)
{
    fake.setHolding(true);
    // The API keeps only a pointer to this object, so it is declared first and outlives both the
    // API value and the task.
    Cancellation cancellation;
    API cancellable = api();
    cancellable.cancellation = &cancellation;

    QCoro::Task<std::optional<State>> task = cancellable.state(std::nullopt);
    ASSERT_EQ(fake.held().size(), 1);
    // Cancelling takes the request out of the held ones by itself; no answer has to be released
    // for the task to end.
    cancellation.cancel();

    runTaskFailing<CancellationError>(std::move(task));
    EXPECT_TRUE(fake.held().isEmpty());
    // The cancellation stays set, so a new call with the same API value fails as well, before it
    // reaches the transport.
    runTaskFailing<CancellationError>(cancellable.state(std::nullopt));
    EXPECT_EQ(fake.requests().size(), 1) << "a cancelled operation sends nothing more";
}

}  // namespace
