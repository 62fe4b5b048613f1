#include "TestServer.h"

#include <chrono>
#include <future>
#include <thread>

namespace devserver::testing {
namespace {

class ControlsTest : public TestServer {
protected:
    void SetUp() override
    {
        TestServer::SetUp();
        signIn();
    }
    void fault(const Json& rule) { control("POST", "faults", rule); }
};

TEST_F(ControlsTest, FailsTheNextMatchingRequestsOnly)
{
    fault({{"method", "PUT"}, {"path", "/api/tasks/*"}, {"count", 2}, {"status", 503}, {"body", {{"detail", "busy"}}}});
    fault({{"method", "GET"}, {"path", "/api/state"}, {"status", 200}, {"body", "<html>oops</html>"}, {"content_type", "text/html"}});

    const Json body{{"title", "x"}};
    for (int i = 0; i < 2; ++i) {
        const Answer failed = api("PUT", "/tasks/" + uuid(1), body);
        EXPECT_EQ(failed.status, 503);
        EXPECT_EQ(failed.json()["detail"], "busy");
    }
    EXPECT_EQ(api("GET", "/tasks?view=all").json()["tasks"].size(), 0u);  // nothing was applied
    const Answer html = api("GET", "/state");
    EXPECT_EQ(html.status, 200);
    EXPECT_EQ(html.raw, "<html>oops</html>");
    EXPECT_EQ(html.header("Content-Type"), "text/html");
    EXPECT_EQ(api("PUT", "/tasks/" + uuid(1), body).status, 201);
    EXPECT_EQ(api("GET", "/state").status, 200);
    EXPECT_TRUE(control("GET", "faults")["faults"].empty());
}

TEST_F(ControlsTest, DropsTheConnectionBeforeOrAfterApplying)
{
    fault({{"method", "PUT"}, {"path", "/api/tasks/" + uuid(1)}, {"action", "drop"}});
    fault({{"method", "PUT"}, {"path", "/api/tasks/" + uuid(2)}, {"action", "drop"}, {"apply", true}});
    fault({{"method", "PATCH"}, {"path", "/api/tasks/*"}, {"status", 502}, {"apply", true}});

    EXPECT_EQ(api("PUT", "/tasks/" + uuid(1), {{"title", "lost"}}).status, 0);
    EXPECT_EQ(api("PUT", "/tasks/" + uuid(2), {{"title", "applied"}}).status, 0);
    EXPECT_EQ(api("PATCH", "/tasks/" + uuid(2), {{"done", true}}).status, 502);
    const Json tasks = api("GET", "/tasks?view=all").json()["tasks"];
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0]["title"], "applied");
    EXPECT_EQ(tasks[0]["done"], true);

    const Json log = control("GET", "log")["requests"];
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0]["dropped"], true);
    EXPECT_EQ(log[2]["status"], 502);
}

TEST_F(ControlsTest, HoldsAnswersUntilReleased)
{
    fault({{"method", "PATCH"}, {"path", "/api/tasks/*"}, {"action", "hold"}});
    putTask(uuid(1), {{"title", "t"}});
    auto held = std::async(std::launch::async, [&] { return api("PATCH", "/tasks/" + uuid(1), {{"title", "renamed"}}); });
    EXPECT_EQ(control("GET", "held?count=1")["held"], 1);
    EXPECT_EQ(api("GET", "/tasks?view=inbox").json()["tasks"][0]["title"], "t");  // not applied while held
    EXPECT_EQ(control("POST", "release")["released"], 1);
    EXPECT_EQ(held.get().status, 200);
    EXPECT_EQ(api("GET", "/tasks?view=inbox").json()["tasks"][0]["title"], "renamed");
}

// A delay waits before the request is handled, or with apply after it: then other requests see
// the change while its answer is still on its way.
TEST_F(ControlsTest, DelaysBeforeOrAfterApplying)
{
    for (const bool apply : {false, true}) {
        SCOPED_TRACE(apply ? "apply" : "no apply");
        const std::string title = apply ? "after" : "before";
        const std::string id = putTask(uuid(apply ? 2 : 1), {{"title", "t"}});
        fault({{"method", "PATCH"}, {"path", "/api/tasks/*"}, {"action", "delay"}, {"delay_ms", 1500}, {"apply", apply}});
        auto slow = std::async(std::launch::async, [&] { return api("PATCH", "/tasks/" + id, {{"title", title}}); });
        // The log shows the request on its arrival, and its status once it is handled.
        const auto seen = [&] {
            const Json log = control("GET", "log");
            for (const Json& entry : log["requests"]) {
                if (entry["method"] == "PATCH" && entry["path"] == "/api/tasks/" + id)
                    return !apply || entry["status"] == 200;
            }
            return false;
        };
        for (int wait = 0; wait < 100 && !seen(); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(seen());
        EXPECT_EQ(api("GET", "/tasks?view=inbox").json()["tasks"][0]["title"], apply ? title : "t");
        EXPECT_EQ(slow.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "answered before the delay";
        EXPECT_EQ(slow.get().status, 200);
        EXPECT_EQ(api("GET", "/tasks?view=inbox").json()["tasks"][0]["title"], title);
    }
}

TEST_F(ControlsTest, LogsRequestsAsTheyCame)
{
    send("PATCH", "/api/tasks/" + uuid(5) + "?x=a+b%2B", R"({"done":true})",
         {{"Authorization", "Bearer " + m_token}, {"If-None-Match", "\"1.2024-05-01\""}});
    const Json entry = control("GET", "log")["requests"].back();
    EXPECT_EQ(entry["method"], "PATCH");
    EXPECT_EQ(entry["target"], "/api/tasks/" + uuid(5) + "?x=a+b%2B");
    EXPECT_EQ(entry["query"], "x=a+b%2B");
    EXPECT_EQ(entry["headers"]["authorization"], "Bearer " + m_token);
    EXPECT_EQ(entry["headers"]["if-none-match"], "\"1.2024-05-01\"");
    EXPECT_EQ(entry["headers"]["content-type"], "application/json");
    EXPECT_FALSE(entry["headers"].contains("remote_addr"));
    EXPECT_EQ(entry["body"], R"({"done":true})");
    EXPECT_EQ(entry["status"], 404);
    const int64_t seq = entry["seq"];
    EXPECT_TRUE(control("GET", "log?since=" + std::to_string(seq))["requests"].empty());

    control("POST", "reset");
    EXPECT_TRUE(control("GET", "log")["requests"].empty());
    EXPECT_EQ(api("GET", "/me").status, 401);
}

}  // namespace
}  // namespace devserver::testing
