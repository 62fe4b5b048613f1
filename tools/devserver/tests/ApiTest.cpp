/*
 * Exercises the HTTP API from the outside: tests send requests, compare status codes and JSON, and
 * read the state back to see what changed. Most requests go through api; send and raw serve where
 * headers, content type or the exact bytes matter, and control sets up conditions such as the
 * clock, the page size and extra accounts. The fixture pins the clock and signs in before a test
 * begins, so timestamps can be compared literally. Within a test the order of requests matters,
 * since later expectations build on what earlier ones left behind.
 */
#include "TestServer.h"

namespace devserver::testing {
namespace {

// Starts at 20:00 UTC, late enough that four more hours begin a new UTC day and that zones far
// enough east already have the next date.
class ApiTest : public TestServer {
protected:
    void SetUp() override
    {
        TestServer::SetUp();
        // The clock is set before signIn, so nothing the sign-in records depends on the real time.
        control("POST", "clock", {{"now", "2024-05-01T20:00:00Z"}});
        signIn();
    }
};

// The tag joins revision and day, so revision 3 gives "3.2024-05-01" with the quotes included. The
// day is needed because today's date and the counts derived from it move on at midnight without
// any write to raise the revision.
TEST_F(ApiTest, StateCarriesEntityTagOfRevisionAndDay)
{
    const Answer first = api("GET", "/state");
    ASSERT_EQ(first.status, 200);
    const Json state = first.json();
    const std::string tag = "\"" + std::to_string(state["rev"].get<int64_t>()) + ".2024-05-01\"";
    EXPECT_EQ(first.header("ETag"), tag);
    EXPECT_EQ(state["today"], "2024-05-01");
    EXPECT_EQ(state["now"], "2024-05-01T20:00:00Z");

    struct Case {
        std::string ifNoneMatch;
        int status;
    };
    // The weak form, a list holding the tag and the star count as matches. The next revision, the
    // previous day and the tag stripped of its quotes do not, and get the full answer.
    const std::vector<Case> cases{
        {tag, 304},
        {"W/" + tag, 304},
        {"\"0.2024-05-01\", " + tag, 304},
        {"*", 304},
        {"\"" + std::to_string(state["rev"].get<int64_t>() + 1) + ".2024-05-01\"", 200},
        {"\"" + std::to_string(state["rev"].get<int64_t>()) + ".2024-04-30\"", 200},
        {tag.substr(1, tag.size() - 2), 200},
    };
    for (const Case& c : cases) {
        // Goes through send because the request needs an If-None-Match header of its own, so the
        // /api prefix and the bearer token are spelled out here.
        const Answer answer = send("GET", "/api/state", {}, {{"Authorization", "Bearer " + m_token}, {"If-None-Match", c.ifNoneMatch}});
        EXPECT_EQ(answer.status, c.status) << c.ifNoneMatch;
        if (c.status == 304) {
            // A 304 has no body but still repeats the tag, so the client can go on using its copy.
            EXPECT_TRUE(answer.raw.empty());
            EXPECT_EQ(answer.header("ETag"), tag);
        }
    }

    // A change and a new day each make the old tag stale.
    ASSERT_EQ(api("POST", "/lists", {{"name", "Work"}}).status, 200);
    const auto afterChange = send("GET", "/api/state", {}, {{"Authorization", "Bearer " + m_token}, {"If-None-Match", tag}});
    EXPECT_EQ(afterChange.status, 200);
    const std::string changedTag = afterChange.header("ETag");
    // Four hours from 20:00 land exactly on midnight. The revision stays as it was, so the day
    // alone must make changedTag stale.
    control("POST", "clock", {{"advance", 4 * 3600}});
    const auto nextDay = send("GET", "/api/state", {}, {{"Authorization", "Bearer " + m_token}, {"If-None-Match", changedTag}});
    EXPECT_EQ(nextDay.status, 200);
    EXPECT_EQ(nextDay.json()["today"], "2024-05-02");
    EXPECT_EQ(nextDay.json()["rev"], afterChange.json()["rev"]);
}

TEST_F(ApiTest, TodayFollowsTheAccountsTimeZone)
{
    // Taken before the patch to show that a new time zone counts as exactly one change.
    const int64_t before = rev();
    const Answer patched = api("PATCH", "/me", {{"tz", "Pacific/Auckland"}});
    ASSERT_EQ(patched.status, 200) << patched.raw;
    EXPECT_EQ(patched.json()["tz"], "Pacific/Auckland");
    const Json state = api("GET", "/state").json();
    EXPECT_EQ(state["today"], "2024-05-02");  // 20:00 UTC is 08:00 the next morning there
    EXPECT_EQ(state["tz"], "Pacific/Auckland");
    EXPECT_EQ(state["rev"], before + 1);

    // Zone names must be refused when unknown, empty or shaped like a path. The last one would
    // lead to a real zone if its dots were resolved, so a check that the target exists is not
    // enough.
    for (const char* zone : {"Mars/Olympus", "../etc/passwd", "", "Europe/../UTC"})
        EXPECT_EQ(api("PATCH", "/me", {{"tz", zone}}).status, 422) << zone;
}

TEST_F(ApiTest, DonePagesAreNewestFirstWithNextOffset)
{
    // Sets the size used when a query has no limit; the cases with their own limit show that it
    // overrides this one.
    control("POST", "page-size", {{"size", 2}});
    for (int i = 1; i <= 5; ++i) {
        putTask(uuid(i), {{"title", "t" + std::to_string(i)}, {"done", true}});
        // A minute between tasks gives them distinct completion times. Without it newest first
        // would be a tie, and the expected order would rest on some other rule.
        control("POST", "clock", {{"advance", 60}});
    }
    struct Case {
        std::string query;
        std::vector<std::string> titles;
        std::optional<int64_t> nextOffset;
    };
    // The next offset is the offset plus the tasks returned, given while more remain: 2 + 2 = 4 is
    // below the five tasks, while 4 + 1 = 5 ends the list. An offset past the end yields an empty
    // page, not an error.
    const std::vector<Case> cases{
        {"view=done", {"t5", "t4"}, 2},
        {"view=done&offset=2", {"t3", "t2"}, 4},
        {"view=done&offset=4", {"t1"}, std::nullopt},
        {"view=done&offset=9", {}, std::nullopt},
        {"view=done&limit=5", {"t5", "t4", "t3", "t2", "t1"}, std::nullopt},
        {"view=done&list_id=inbox&limit=4", {"t5", "t4", "t3", "t2"}, 4},
    };
    for (const Case& c : cases) {
        const Json page = api("GET", "/tasks?" + c.query).json();
        std::vector<std::string> got;
        for (const Json& task : page["tasks"])
            got.push_back(task["title"]);
        EXPECT_EQ(got, c.titles) << c.query;
        // A missing next_offset is turned into nullopt, so the last page has to leave the field
        // out; a null there would fail in get.
        EXPECT_EQ(page.contains("next_offset") ? std::optional(page["next_offset"].get<int64_t>()) : std::nullopt, c.nextOffset)
            << c.query;
        EXPECT_EQ(page["rev"], rev()) << c.query;
    }
}

TEST_F(ApiTest, PlusInQueryIsPlusOnlyWhenEscaped)
{
    putTask(uuid(1), {{"title", "a+b"}});
    putTask(uuid(2), {{"title", "a b"}});
    putTask(uuid(3), {{"title", "Äpfel kaufen"}, {"done", true}});
    putTask(uuid(4), {{"title", "milk"}, {"note", "Ask about the SALE"}});
    struct Case {
        std::string query;
        std::vector<std::string> titles;
    };
    // A bare plus in a query stands for a space, so q=a+b looks for "a b", and a literal plus has
    // to be sent as %2B. Each query must find its one task and leave the similar title out.
    const std::vector<Case> cases{
        {"view=all&q=a%2Bb", {"a+b"}},
        {"view=all&q=a+b", {"a b"}},
        {"view=all&q=A%2BB", {"a+b"}},
        {"view=all&q=%C3%A4PFEL", {"Äpfel kaufen"}},  // open and done, case folded beyond ASCII
        {"view=all&q=sale", {"milk"}},                // notes are searched too
        {"view=inbox&q=a%2B", {"a+b"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(titles(c.query), c.titles) << c.query;
}

// The client picks the id, so it can resend a PUT whose answer was lost. The first request creates
// with 201; later ones return the stored task with 200 and ignore their body, even when it
// differs.
TEST_F(ApiTest, PutCreatesOnceAndRepeatsChangeNothing)
{
    const Json body{{"title", "Buy milk"}, {"done", false}};
    const Answer created = api("PUT", "/tasks/" + uuid(7), body);
    ASSERT_EQ(created.status, 201) << created.raw;
    const int64_t after = rev();
    // Moves time on so that a repeat which touched a timestamp would show up in the comparison
    // with the first answer.
    control("POST", "clock", {{"advance", 60}});

    // The same id in capitals must reach the same task instead of creating a second one.
    std::string upper = uuid(7);
    // The cast to unsigned char matters because std::toupper is undefined for negative values
    // other than EOF.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const auto& [id, again] : std::vector<std::pair<std::string, Json>>{
             {uuid(7), body}, {upper, body}, {uuid(7), {{"title", "Something else"}, {"done", true}}}}) {
        const Answer repeat = api("PUT", "/tasks/" + id, again);
        EXPECT_EQ(repeat.status, 200) << id;
        EXPECT_EQ(repeat.json(), created.json()) << id;
    }
    EXPECT_EQ(rev(), after);
    EXPECT_EQ(titles("view=inbox"), std::vector<std::string>{"Buy milk"});
    // The answer holds the id as it was first sent, which the capital spelling above did not
    // alter.
    EXPECT_EQ(created.json()["id"], uuid(7));
}

TEST_F(ApiTest, RevisionRisesWithEveryChangeAndOnlyThen)
{
    const int64_t list = api("POST", "/lists", {{"name", "Work"}}).json()["lists"][0]["id"].get<int64_t>();
    const std::string l = std::to_string(list);
    struct Case {
        std::string method, path;
        Json body;
        bool changes;
    };
    // The rows run in order and depend on each other, so moving one can change its outcome. Task 2
    // starts above task 1, so placing it after task 1 is a change the first time and none the
    // second. Clearing done tasks changes nothing because task 1 was reopened and then moved into
    // the list. The list is already first when it is asked to go first, and moving to the inbox
    // counts because task 1 is still there.
    const std::vector<Case> cases{
        {"PUT", "/tasks/" + uuid(1), {{"title", "one"}}, true},
        {"PUT", "/tasks/" + uuid(2), {{"title", "two"}}, true},
        {"PUT", "/tasks/" + uuid(1), {{"title", "one"}}, false},
        {"PATCH", "/tasks/" + uuid(1), {{"done", true}}, true},
        {"PATCH", "/tasks/" + uuid(1), {{"done", true}}, false},
        {"PATCH", "/tasks/" + uuid(1), {{"done", false}}, true},
        {"PATCH", "/tasks/" + uuid(1), {{"title", "uno"}}, true},
        {"PATCH", "/tasks/" + uuid(1), {{"note", "n"}}, true},
        {"PATCH", "/tasks/" + uuid(1), {{"note", nullptr}}, true},
        {"PATCH", "/tasks/" + uuid(1), {{"due", "2024-05-03"}}, true},
        {"PATCH", "/tasks/" + uuid(2), {{"after", uuid(1)}}, true},
        {"PATCH", "/tasks/" + uuid(2), {{"after", uuid(1)}}, false},
        {"PATCH", "/tasks/" + uuid(1), {{"list_id", list}}, true},
        {"PATCH", "/tasks/" + uuid(1), {{"list_id", list}}, false},
        {"PATCH", "/me", {{"tz", "Europe/Berlin"}}, true},
        {"PATCH", "/me", {{"tz", "Europe/Berlin"}}, false},
        {"POST", "/lists", {{"name", "Home"}}, true},
        {"PATCH", "/lists/" + l, {{"name", "Job"}}, true},
        {"PATCH", "/lists/" + l, {{"after", nullptr}}, false},
        {"DELETE", "/lists/" + l + "/done", nullptr, false},
        {"POST", "/lists/" + l + "/move-to-inbox", nullptr, true},
        {"DELETE", "/lists/" + l, nullptr, true},
        {"DELETE", "/tasks/" + uuid(2), nullptr, true},
    };
    for (const Case& c : cases) {
        const int64_t before = rev();
        const Answer answer = api(c.method, c.path, c.body);
        // Requests that change nothing must succeed as well; what sets them apart is the revision.
        EXPECT_LT(answer.status, 300) << c.method << " " << c.path << " " << c.body << ": " << answer.raw;
        // Checks for a step of exactly one, so a request that raised the revision twice would fail
        // too.
        EXPECT_EQ(rev(), before + (c.changes ? 1 : 0)) << c.method << " " << c.path << " " << c.body;
    }
}

TEST_F(ApiTest, UnauthorizedWithoutValidToken)
{
    // Two more accounts supply tokens that were valid once: one is ended by logging out, the other
    // by deleting its account.
    const std::string second = control("POST", "accounts", {{"email", "bob@example.com"}})["token"];
    ASSERT_EQ(send("POST", "/api/auth/logout", {}, {{"Authorization", "Bearer " + second}}).status, 204);
    const std::string third = control("POST", "accounts", {{"email", "eve@example.com"}})["token"];
    ASSERT_EQ(send("DELETE", "/api/me", {}, {{"Authorization", "Bearer " + third}}).status, 204);

    struct Case {
        httplib::Headers headers;
        std::string detail;
    };
    // A missing header, another scheme or a bare "Bearer" means that no token was presented. A
    // token that is presented but unknown, altered or retired gets the other message.
    const std::vector<Case> cases{
        {{}, "Not authenticated"},
        {{{"Authorization", "Basic YTpi"}}, "Not authenticated"},
        {{{"Authorization", "Bearer"}}, "Not authenticated"},
        {{{"Authorization", "Bearer nope"}}, "Invalid token"},
        {{{"Authorization", "Bearer " + m_token + "x"}}, "Invalid token"},
        {{{"Authorization", "Bearer " + second}}, "Invalid token"},  // logged out
        {{{"Authorization", "Bearer " + third}}, "Invalid token"},   // account deleted
    };
    for (const Case& c : cases) {
        // Some of these would fail for other reasons as well, such as deleting a task that does
        // not exist or creating a list from an empty body. Expecting 401 pins down that the token
        // is checked first.
        for (const auto& [method, path] : std::vector<std::pair<std::string, std::string>>{
                 {"GET", "/api/state"}, {"GET", "/api/me"}, {"GET", "/api/tasks?view=inbox"}, {"DELETE", "/api/tasks/" + uuid(1)},
                 {"POST", "/api/lists"}, {"POST", "/api/auth/logout"}}) {
            const Answer answer = send(method, path, {}, c.headers);
            EXPECT_EQ(answer.status, 401) << method << " " << path;
            EXPECT_EQ(answer.json()["detail"], c.detail) << method << " " << path;
            EXPECT_EQ(answer.header("WWW-Authenticate"), "Bearer");
        }
    }
    // The signed-in account must be untouched by the other two being closed and by the refused
    // logout requests.
    EXPECT_EQ(api("GET", "/me").status, 200);
    EXPECT_EQ(api("GET", "/me").json()["email"], "ada@example.com");
}

TEST_F(ApiTest, MalformedInputIsRefusedAndTheServerCarriesOn)
{
    putTask(uuid(1), {{"title", "kept"}});
    // 200000 nested arrays would exhaust the stack of a parser that recurses without a limit, so
    // the server has to refuse them and stay up.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    // The body is a plain string, not Json, because many cases are not valid JSON or not valid
    // UTF-8.
    struct Case {
        std::string method, path, body;
        int status;
        // The default lets the rows leave this out; the one sent as text/plain overrides it.
        std::string contentType = "application/json";
    };
    // Badly formed input gets 422, a well-formed reference to something absent gets 404, a wrong
    // content type 415 and a wrong method 405. So list_id 42 is a 404, while 1.5 and a number too
    // large for 64 bits are 422. Ids in paths are strict as well: 007 is refused for its leading
    // zeros, though list 1 is merely not found. A bare plus decodes to a space, so limit=+5 is not
    // a number, and a task cannot be placed after itself.
    const std::vector<Case> cases{
        {"PUT", "/tasks/" + uuid(2), "{\"title\": ", 422},
        {"PUT", "/tasks/" + uuid(2), "[1, 2]", 422},
        {"PUT", "/tasks/" + uuid(2), "\"title\"", 422},
        {"PUT", "/tasks/" + uuid(2), "", 422},
        {"PUT", "/tasks/" + uuid(2), "{\"title\": \"\\ud800\"}", 422},
        {"PUT", "/tasks/" + uuid(2), std::string("{\"title\": \"\xff\"}"), 422},
        {"PUT", "/tasks/" + uuid(2), "{\"title\": " + deep + "}", 422},
        {"PUT", "/tasks/" + uuid(2), "{}", 422},
        {"PUT", "/tasks/" + uuid(2), "{\"title\": \"  \"}", 422},
        {"PUT", "/tasks/" + uuid(2), "{\"title\": 5}", 422},
        {"PUT", "/tasks/" + uuid(2), "{\"title\": \"x\", \"list_id\": 1.5}", 422},
        {"PUT", "/tasks/" + uuid(2), "{\"title\": \"x\", \"list_id\": 99999999999999999999}", 422},
        {"PUT", "/tasks/" + uuid(2), "{\"title\": \"x\", \"list_id\": 42}", 404},
        {"PUT", "/tasks/" + uuid(2), "{\"title\": \"x\"}", 415, "text/plain"},
        {"PUT", "/tasks/not-a-uuid", "{\"title\": \"x\"}", 422},
        {"PUT", "/tasks/{" + uuid(2).substr(1) + "}", "{\"title\": \"x\"}", 422},
        {"PATCH", "/tasks/" + uuid(1), "{\"done\": \"yes\"}", 422},
        {"PATCH", "/tasks/" + uuid(1), "{\"done\": null}", 422},
        {"PATCH", "/tasks/" + uuid(1), "{\"title\": null}", 422},
        {"PATCH", "/tasks/" + uuid(1), "{\"due\": \"2024-02-30\"}", 422},
        {"PATCH", "/tasks/" + uuid(1), "{\"due\": \"tomorrow\"}", 422},
        {"PATCH", "/tasks/" + uuid(1), "{\"note\": 5}", 422},
        {"PATCH", "/tasks/" + uuid(1), "{\"note\": \"" + std::string(10001, 'n') + "\"}", 422},
        {"PATCH", "/tasks/" + uuid(1), "{\"after\": \"nope\"}", 422},
        {"PATCH", "/tasks/" + uuid(1), "{\"after\": \"" + uuid(1) + "\"}", 422},
        {"PATCH", "/tasks/" + uuid(9), "{\"done\": true}", 404},
        {"DELETE", "/tasks/" + uuid(9), "", 404},
        {"POST", "/lists", "{\"name\": \" \\n \"}", 422},
        {"POST", "/lists", "{\"name\": [\"a\"]}", 422},
        {"PATCH", "/lists/1", "{\"name\": \"x\"}", 404},
        {"PATCH", "/lists/x1", "{\"name\": \"x\"}", 422},
        {"DELETE", "/lists/007", "", 422},
        {"DELETE", "/lists/1/done", "", 404},
        {"PATCH", "/me", "{\"tz\": 1}", 422},
        {"GET", "/tasks", "", 422},
        {"GET", "/tasks?view=later", "", 422},
        {"GET", "/tasks?view=inbox&view=done", "", 422},
        {"GET", "/tasks?view=list", "", 422},
        {"GET", "/tasks?view=list&list_id=abc", "", 422},
        {"GET", "/tasks?view=list&list_id=", "", 422},
        {"GET", "/tasks?view=done&list_id=", "", 422},
        {"GET", "/tasks?view=inbox&list_id=1", "", 422},
        {"GET", "/tasks?view=list&list_id=3", "", 404},
        {"GET", "/tasks?view=inbox&limit=0", "", 422},
        {"GET", "/tasks?view=inbox&limit=5001", "", 422},
        {"GET", "/tasks?view=inbox&limit=+5", "", 422},
        {"GET", "/tasks?view=inbox&offset=-1", "", 422},
        {"GET", "/tasks?view=inbox&offset=%zz", "", 422},
        {"GET", "/nowhere", "", 404},
        {"POST", "/state", "{}", 405},
    };
    for (const Case& c : cases) {
        const Answer answer = send(c.method, "/api" + c.path, c.body, {{"Authorization", "Bearer " + m_token}}, c.contentType);
        // The body is cut to 60 characters because the nested one would flood the failure message
        // with 400000 brackets.
        EXPECT_EQ(answer.status, c.status) << c.method << " " << c.path << " " << c.body.substr(0, 60);
        const Json body = answer.json();
        // Errors share one shape, an object with a string under detail, so a client can show the
        // reason whatever the status.
        EXPECT_TRUE(body.is_object() && body["detail"].is_string()) << answer.raw;
    }
    // Proves that no refused request left a trace: task 2 was not created and task 1 kept its
    // title.
    EXPECT_EQ(titles("view=all"), std::vector<std::string>{"kept"});
}

TEST_F(ApiTest, TaskChangesFollowTheirFields)
{
    const Json state = api("POST", "/lists", {{"name", "Work"}}).json();
    const int64_t work = state["lists"][0]["id"];
    for (int i = 1; i <= 3; ++i)
        putTask(uuid(i), {{"title", "t" + std::to_string(i)}});
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(titles("view=inbox"), (std::vector<std::string>{"t3", "t2", "t1"}));  // new tasks go on top

    // after names the task to sit directly below, and null means the top. From t3, t2, t1 the
    // first patch gives t2, t1, t3 and the second restores the start.
    EXPECT_EQ(api("PATCH", "/tasks/" + uuid(3), {{"after", uuid(1)}}).status, 200);
    EXPECT_EQ(titles("view=inbox"), (std::vector<std::string>{"t2", "t1", "t3"}));
    EXPECT_EQ(api("PATCH", "/tasks/" + uuid(3), {{"after", nullptr}}).status, 200);
    EXPECT_EQ(titles("view=inbox"), (std::vector<std::string>{"t3", "t2", "t1"}));

    const Json done = api("PATCH", "/tasks/" + uuid(2), {{"done", true}}).json();
    EXPECT_EQ(done["done_at"], "2024-05-01T20:00:00Z");
    control("POST", "clock", {{"advance", 60}});
    // Marking a done task as done again keeps the first completion time, although the clock has
    // moved on by a minute.
    EXPECT_EQ(api("PATCH", "/tasks/" + uuid(2), {{"done", true}}).json()["done_at"], "2024-05-01T20:00:00Z");
    EXPECT_EQ(titles("view=inbox"), (std::vector<std::string>{"t3", "t1"}));
    const Json reopened = api("PATCH", "/tasks/" + uuid(2), {{"done", false}}).json();
    EXPECT_FALSE(reopened.contains("done_at"));
    EXPECT_EQ(reopened["updated_at"], "2024-05-01T20:01:00Z");
    EXPECT_EQ(titles("view=inbox"), (std::vector<std::string>{"t3", "t2", "t1"}));  // back in its place

    // Several fields go in one request and must all take effect. The move to Work takes t1 out of
    // the inbox, and the due date puts it in the today view.
    const Json moved = api("PATCH", "/tasks/" + uuid(1), {{"list_id", work}, {"note", "n"}, {"due", "2024-05-01"}}).json();
    EXPECT_EQ(moved["list_id"], work);
    EXPECT_EQ(moved["list"], "Work");
    EXPECT_EQ(moved["note"], "n");
    EXPECT_EQ(titles("view=list&list_id=" + std::to_string(work)), std::vector<std::string>{"t1"});
    EXPECT_EQ(titles("view=today"), std::vector<std::string>{"t1"});
    EXPECT_EQ(api("PATCH", "/tasks/" + uuid(2), {{"after", uuid(1)}}).status, 422);  // not in the same list
    // Null clears a field, and a task without a list belongs to the inbox. It returns at the top,
    // not in its old place at the bottom.
    const Json cleared = api("PATCH", "/tasks/" + uuid(1), {{"note", nullptr}, {"list_id", nullptr}}).json();
    EXPECT_FALSE(cleared.contains("note"));
    EXPECT_FALSE(cleared.contains("list_id"));
    EXPECT_EQ(titles("view=inbox"), (std::vector<std::string>{"t1", "t3", "t2"}));
    EXPECT_EQ(titles("view=open"), (std::vector<std::string>{"t1", "t3", "t2"}));

    const Json counts = api("GET", "/state").json()["counts"];
    // The due date was not cleared, so t1 still counts for today. The whole object is compared, so
    // an additional counter would fail here.
    EXPECT_EQ(counts, (Json{{"today", 1}, {"overdue", 0}, {"inbox", 3}, {"inbox_done", 0}}));
    // A day later the same due date lies in the past, and the task becomes overdue without being
    // edited.
    control("POST", "clock", {{"advance", 86400}});
    EXPECT_EQ(api("GET", "/state").json()["counts"]["overdue"], 1);
}

TEST_F(ApiTest, ListCommandsAnswerTheWholeState)
{
    // Collects the list ids in the order of the answer, so the checks below cover position as well
    // as presence.
    const auto ids = [](const Json& state) {
        std::vector<int64_t> out;
        for (const Json& list : state["lists"])
            out.push_back(list["id"]);
        return out;
    };
    // The blanks around the name are stripped before it is stored, as the check for "Work" shows.
    api("POST", "/lists", {{"name", "  Work  "}});
    api("POST", "/lists", {{"name", "Home"}});
    const Json three = api("POST", "/lists", {{"name", "Reading"}}).json();
    const std::vector<int64_t> order = ids(three);
    // Stops the test here if a list is missing, since the lines below index three elements.
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(three["lists"][0]["name"], "Work");
    const int64_t work = order[0], home = order[1], reading = order[2];
    const std::string w = std::to_string(work), h = std::to_string(home);

    EXPECT_EQ(ids(api("PATCH", "/lists/" + std::to_string(reading), {{"after", nullptr}}).json()),
              (std::vector<int64_t>{reading, work, home}));
    EXPECT_EQ(ids(api("PATCH", "/lists/" + std::to_string(reading), {{"after", home}}).json()),
              (std::vector<int64_t>{work, home, reading}));
    EXPECT_EQ(api("PATCH", "/lists/" + w, {{"name", ""}}).status, 422);
    EXPECT_EQ(api("PATCH", "/lists/" + w, {{"name", "Job"}}).json()["lists"][0]["name"], "Job");

    // One open and one done task in Work, one task in Home and a done one in the inbox give each
    // of the commands below something to act on and something to leave alone.
    putTask(uuid(1), {{"title", "open"}, {"list_id", work}});
    putTask(uuid(2), {{"title", "done"}, {"list_id", work}, {"done", true}});
    putTask(uuid(3), {{"title", "gone with home"}, {"list_id", home}});
    putTask(uuid(4), {{"title", "inbox done"}, {"done", true}});
    Json state = api("GET", "/state").json();
    EXPECT_EQ(state["lists"][0]["open"], 1);
    EXPECT_EQ(state["lists"][0]["done"], 1);
    EXPECT_EQ(state["counts"]["inbox_done"], 1);

    state = api("DELETE", "/lists/" + w + "/done").json();
    EXPECT_EQ(state["lists"][0]["done"], 0);
    // The word inbox takes the place of a list id here, as the inbox is not among the numbered
    // lists.
    state = api("DELETE", "/lists/inbox/done").json();
    EXPECT_EQ(state["counts"]["inbox_done"], 0);
    // Moving tasks out leaves the list itself in place, now empty; the inbox gains the one open
    // task.
    state = api("POST", "/lists/" + w + "/move-to-inbox").json();
    EXPECT_EQ(state["lists"][0]["open"], 0);
    EXPECT_EQ(state["counts"]["inbox"], 1);
    // Deleting a list deletes the tasks in it, unlike the move above, so task 3 is gone for good
    // and patching it gives 404.
    state = api("DELETE", "/lists/" + h).json();
    EXPECT_EQ(ids(state), (std::vector<int64_t>{work, reading}));
    EXPECT_EQ(titles("view=all"), std::vector<std::string>{"open"});
    EXPECT_EQ(api("PATCH", "/tasks/" + uuid(3), {{"done", true}}).status, 404);
}

// HTTP treats a request with neither Content-Length nor Transfer-Encoding as having no body. The
// server must answer at once instead of waiting for more bytes, so the requests are written out by
// hand to leave the length header out.
TEST_F(ApiTest, RequestWithoutLengthHasAnEmptyBody)
{
    api("POST", "/lists", {{"name", "Work"}});
    const std::string auth = "Authorization: Bearer " + m_token + "\r\n";
    // Relies on the first list of a new account having id 1. The last line break closes the
    // headers, as auth already ends its own line.
    EXPECT_EQ(raw("POST /api/lists/1/move-to-inbox HTTP/1.1\r\nHost: x\r\n" + auth + "\r\n"), 200);
    EXPECT_EQ(raw("DELETE /api/lists/inbox/done HTTP/1.1\r\nHost: x\r\n" + auth + "\r\n"), 200);
    // This command needs a JSON object, so the empty body is a 422, while the two above do without
    // one.
    EXPECT_EQ(raw("PATCH /api/me HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n" + auth + "\r\n"), 422);
    // Logging out comes last because it retires the token the other requests use; the 401 below
    // confirms that it took effect.
    EXPECT_EQ(raw("POST /api/auth/logout HTTP/1.1\r\nHost: x\r\n" + auth + "\r\n"), 204);
    EXPECT_EQ(api("GET", "/me").status, 401);
}

TEST_F(ApiTest, DeletingTheAccountRemovesItsData)
{
    putTask(uuid(1), {{"title", "mine"}});
    ASSERT_EQ(api("DELETE", "/me").status, 204);
    EXPECT_EQ(api("GET", "/me").status, 401);
    signIn();  // same address: a new, empty account
    EXPECT_TRUE(titles("view=all").empty());
    // 201 shows that the id is free again; a task left over from the deleted account would have
    // answered 200.
    EXPECT_EQ(api("PUT", "/tasks/" + uuid(1), {{"title", "again"}}).status, 201);
}

}  // namespace
}  // namespace devserver::testing
