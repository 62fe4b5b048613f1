#pragma once

#include "Clock.h"
#include "Faults.h"
#include "GoogleFake.h"
#include "RequestLog.h"
#include "Service.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <iostream>
#include <memory>
#include <mutex>
#include <set>

namespace httplib {
class Server;
struct Request;
struct Response;
}

namespace devserver {

inline constexpr const char* defaultGoogleClientId = "1234567890-devserver.apps.googleusercontent.com";

// The HTTP side: binds 127.0.0.1 only, serves "/api" through the Service, the fake Google
// endpoints, and the test controls under "/_test/". All state sits behind one mutex; the HTTP
// library's worker threads take it for each request. With a data file, every request that
// changed the Service's state writes the file before it is answered.
class DevServer {
public:
    struct Options {
        std::string googleClientId = defaultGoogleClientId;
        std::ostream* out = &std::cout;
        // Where accounts, tokens and tasks outlive the process; empty: in memory only.
        std::string dataFile;
    };

    explicit DevServer(Options options);
    ~DevServer();

    // The bound port (an ephemeral one for 0), or -1 when the port cannot be had.
    int bind(int port);
    // Serves until stop(); call after bind().
    void run();
    void stop();

    // Reads the data file, when there is one; the problem when it cannot be read as a whole
    // (the file is then left as it is).
    std::optional<std::string> load();

    bool hasAccount(const std::string& email);
    std::optional<Service::Credentials> addAccount(const std::string& email, std::optional<std::string> token);
    void seedDemo(const std::string& email);

private:
    void handle(const httplib::Request& in, httplib::Response& out);
    Reply dispatch(const Request& request);
    Reply control(const Request& request, std::unique_lock<std::mutex>& lock);
    void waitForRelease(uint64_t seq, std::unique_lock<std::mutex>& lock);
    void releaseAll();
    // Writes the data file when what it holds has changed; callers hold the mutex.
    void persist();

    Options m_options;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    Clock m_clock;
    GoogleFake m_google;
    Service m_service;
    Faults m_faults;
    RequestLog m_log;
    std::deque<uint64_t> m_held;  // log numbers of held requests, oldest first
    std::set<uint64_t> m_released;
    std::string m_persisted;  // the data file's contents as last read or written
    bool m_stopping = false;
    std::atomic<bool> m_started = false;
    std::unique_ptr<httplib::Server> m_http;
};

}  // namespace devserver
