#include "TestServer.h"

#include <csignal>
#include <cstdio>
#include <regex>
#include <sys/wait.h>
#include <unistd.h>

namespace devserver::testing {
namespace {

// The real binary, started as scripts and the client's tests start it.
class Process {
public:
    explicit Process(std::vector<std::string> args)
    {
        int pipeFds[2];
        if (pipe(pipeFds) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(pipeFds[1], STDOUT_FILENO);
            close(pipeFds[0]);
            close(pipeFds[1]);
            std::vector<char*> argv{const_cast<char*>(DEVSERVER_BINARY)};
            for (std::string& arg : args)
                argv.push_back(arg.data());
            argv.push_back(nullptr);
            execv(DEVSERVER_BINARY, argv.data());
            _exit(127);
        }
        close(pipeFds[1]);
        m_out = fdopen(pipeFds[0], "r");
    }
    ~Process()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out)
            fclose(m_out);
    }
    std::string line()
    {
        char buffer[512];
        if (!m_out || !fgets(buffer, sizeof buffer, m_out))
            return {};
        return buffer;
    }

private:
    pid_t m_pid = -1;
    FILE* m_out = nullptr;
};

int portOf(const std::string& line)
{
    std::smatch match;
    if (!std::regex_match(line, match, std::regex("listening on http://127\\.0\\.0\\.1:([0-9]+)\n")))
        return -1;
    return std::stoi(match[1]);
}

TEST(ProcessTest, PrintsItsAddressFirstAndSignsInTheGivenToken)
{
    Process server({"--port", "0", "--email", "ci@example.com", "--token", "secret-token"});
    const int port = portOf(server.line());
    ASSERT_GT(port, 0);
    EXPECT_EQ(server.line(), "account: ci@example.com\n");
    EXPECT_EQ(server.line(), "token: secret-token\n");
    httplib::Client client("127.0.0.1", port);
    const auto me = client.Get("/api/me", {{"Authorization", "Bearer secret-token"}});
    ASSERT_TRUE(me);
    EXPECT_EQ(me->status, 200);
    EXPECT_EQ(Json::parse(me->body)["email"], "ci@example.com");
}

TEST(ProcessTest, DemoAccountHasListsAndTasks)
{
    Process server({"--port", "0", "--demo"});
    const int port = portOf(server.line());
    ASSERT_GT(port, 0);
    EXPECT_EQ(server.line(), "account: demo@example.com\n");
    std::string token = server.line();
    ASSERT_EQ(token.rfind("token: ", 0), 0u);
    token = token.substr(7, token.size() - 8);
    httplib::Client client("127.0.0.1", port);
    const httplib::Headers auth{{"Authorization", "Bearer " + token}};
    const Json state = Json::parse(client.Get("/api/state", auth)->body);
    EXPECT_GE(state["lists"].size(), 2u);
    const Json all = Json::parse(client.Get("/api/tasks?view=all&limit=100", auth)->body);
    EXPECT_GE(all["tasks"].size(), 12u);
    const Json done = Json::parse(client.Get("/api/tasks?view=done", auth)->body)["tasks"];
    ASSERT_GE(done.size(), 2u);
    EXPECT_NE(done.front()["done_at"].get<std::string>().substr(0, 10), done.back()["done_at"].get<std::string>().substr(0, 10));
}

std::string tokenOf(const std::string& line)
{
    return line.rfind("token: ", 0) == 0 ? line.substr(7, line.size() - 8) : std::string();
}

TEST(ProcessTest, ADataFileKeepsTheDemoAccountAndItsTokensForTheNextRun)
{
    char folder[] = "/tmp/devserver-process-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/devserver.json";
    std::string first;
    size_t tasks = 0;
    {
        Process server({"--port", "0", "--demo", "--data", file});
        const int port = portOf(server.line());
        ASSERT_GT(port, 0);
        server.line();
        first = tokenOf(server.line());
        httplib::Client client("127.0.0.1", port);
        const httplib::Headers auth{{"Authorization", "Bearer " + first}};
        ASSERT_EQ(client.Post("/api/lists", auth, R"({"name": "Garden"})", "application/json")->status, 200);
        tasks = Json::parse(client.Get("/api/tasks?view=all&limit=100", auth)->body)["tasks"].size();
    }
    {
        Process server({"--port", "0", "--demo", "--data", file});
        const int port = portOf(server.line());
        ASSERT_GT(port, 0);
        EXPECT_EQ(server.line(), "account: demo@example.com\n");
        EXPECT_NE(tokenOf(server.line()), first);
        httplib::Client client("127.0.0.1", port);
        const httplib::Headers auth{{"Authorization", "Bearer " + first}};
        const Json state = Json::parse(client.Get("/api/state", auth)->body);
        EXPECT_EQ(state["lists"].back()["name"], "Garden");
        // The demo is seeded once, not again on every run.
        EXPECT_EQ(Json::parse(client.Get("/api/tasks?view=all&limit=100", auth)->body)["tasks"].size(), tasks);
    }
    {
        // A file that is not ours is left alone: the server does not start.
        std::FILE* out = std::fopen(file.c_str(), "w");
        std::fputs("not a data file", out);
        std::fclose(out);
        Process server({"--port", "0", "--data", file});
        EXPECT_EQ(server.line(), "");
    }
    std::remove(file.c_str());
    rmdir(folder);
}

TEST(ProcessTest, RefusesBadArguments)
{
    Process server({"--port", "99999"});
    EXPECT_EQ(server.line(), "");
}

}  // namespace
}  // namespace devserver::testing
