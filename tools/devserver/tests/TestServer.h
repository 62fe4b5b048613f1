/*
 * Runs a real DevServer on a background thread of the test process and talks to it over loopback,
 * so tests see genuine HTTP answers. Setup loads, binds and only then starts the thread; teardown
 * reverses this. Requests go through an HTTP client, with helpers layered on top for control
 * calls, authorised calls and tasks, while a plain socket covers input the client would not
 * produce. The token from signing in is kept in the fixture and used by later authorised calls.
 */
#pragma once

#include "DevServer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>
#include <thread>

namespace devserver::testing {

struct Answer {
    int status = 0;  // 0: no answer at all
    std::string raw;
    httplib::Headers headers;

    // Parsing does not throw: a body that is not JSON gives a discarded value, so check for that
    // before indexing.
    Json json() const { return Json::parse(raw, nullptr, false); }
    // A missing header and an empty one both come back as an empty string.
    std::string header(const std::string& name) const
    {
        const auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

// A server on an ephemeral port in this process, and a client that sends targets exactly as written.
class TestServer : public ::testing::Test {
protected:
    void SetUp() override { start(); }

    void TearDown() override { stop(); }

    // A server on a fresh port; with m_dataFile set it first reads that file, as the binary does.
    void start()
    {
        // The server gets a pointer to m_mail, so mail text keeps accumulating across restarts
        // within one test.
        m_server = std::make_unique<DevServer>(DevServer::Options{defaultGoogleClientId, &m_mail, m_dataFile});
        const auto problem = m_server->load();
        ASSERT_FALSE(problem) << *problem;
        m_port = m_server->bind(0);
        // The port is known before the thread starts, so a client can connect as soon as start()
        // returns.
        ASSERT_GT(m_port, 0);
        m_thread = std::thread([this] { m_server->run(); });
    }

    // Does nothing when no server exists, so a test may stop early and TearDown stays harmless.
    // Call it before a second start(), because assigning to a still joinable thread terminates the
    // process.
    void stop()
    {
        if (!m_server)
            return;
        m_server->stop();
        // The thread uses m_server inside run(), so it must end before the object is destroyed.
        if (m_thread.joinable())
            m_thread.join();
        m_server.reset();
    }

    Answer send(const std::string& method, const std::string& target, const std::string& body = {},
                httplib::Headers headers = {}, const std::string& contentType = "application/json")
    {
        httplib::Client client("127.0.0.1", m_port);
        client.set_url_encode(false);
        client.set_keep_alive(false);
        httplib::Request request;
        request.method = method;
        request.path = target;
        request.headers = std::move(headers);
        // These three methods carry a Content-Type even with an empty body; pass an empty
        // contentType to leave the header out.
        if (!body.empty() || method == "POST" || method == "PUT" || method == "PATCH") {
            request.body = body;
            if (!contentType.empty())
                request.set_header("Content-Type", contentType);
        }
        const auto result = client.send(request);
        if (!result)
            return {};
        return Answer{result->status, result->body, result->headers};
    }

    // Bytes written to the server as they stand; the status of the answer, 0 for none.
    int raw(const std::string& request)
    {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(m_port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::string answer;
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
            && write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            ssize_t n = 0;
            // Reading stops at the first line end, since only the status line matters.
            while (answer.find("\r\n") == std::string::npos && (n = read(fd, buffer, sizeof buffer)) > 0)
                answer.append(buffer, static_cast<size_t>(n));
        }
        close(fd);
        // The prefix is nine characters long, so "HTTP/1.1 404 Not Found" yields 404.
        return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::stoi(answer.substr(9, 3)) : 0;
    }

    // A request of the signed-in account made by signIn().
    Answer api(const std::string& method, const std::string& path, const Json& body = nullptr)
    {
        // A null body is sent as no bytes, not as the text "null".
        return send(method, "/api" + path, body.is_null() ? std::string() : body.dump(),
                    {{"Authorization", "Bearer " + m_token}});
    }

    Json control(const std::string& method, const std::string& name, const Json& body = Json::object())
    {
        const Answer answer = send(method, "/_test/" + name, method == "GET" ? std::string() : body.dump());
        EXPECT_EQ(answer.status, 200) << name << ": " << answer.raw;
        return answer.json();
    }

    void signIn(const std::string& email = "ada@example.com")
    {
        m_token = control("POST", "accounts", {{"email", email}})["token"].get<std::string>();
    }

    int64_t rev() { return api("GET", "/state").json()["rev"].get<int64_t>(); }

    // Passes only on 201, and returns the id so that calls can be nested.
    std::string putTask(const std::string& id, const Json& body)
    {
        const Answer answer = api("PUT", "/tasks/" + id, body);
        EXPECT_EQ(answer.status, 201) << answer.raw;
        return id;
    }

    std::vector<std::string> titles(const std::string& query)
    {
        std::vector<std::string> out;
        const Json page = api("GET", "/tasks?" + query).json();
        for (const Json& task : page["tasks"])
            out.push_back(task["title"].get<std::string>());
        return out;
    }

    std::ostringstream m_mail;
    std::string m_dataFile;  // empty: the server keeps everything in memory
    std::unique_ptr<DevServer> m_server;
    std::thread m_thread;
    int m_port = 0;
    std::string m_token;
};

// Gives a repeatable id per number: 7 becomes 00000000-0000-4000-8000-000000000007, whose 36
// characters and terminator fit the buffer.
inline std::string uuid(int n)
{
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
    return text;
}

}  // namespace devserver::testing
