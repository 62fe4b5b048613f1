/*
 * Serves the API, the sign-in endpoints and a set of test controls over HTTP on loopback. An
 * ordinary request is logged, meets at most one fault rule that may delay, hold, replace or drop
 * its answer, and goes through dispatch; paths under /_test skip the log and the faults and go to
 * control. One mutex guards the shared state and is given up during sleeps and waits, so a held
 * request lets others through. Changes are saved before the answer leaves. A successful bind must
 * come before run, which blocks until stop is called from another thread.
 */
#include "DevServer.h"

#include "DataFile.h"
#include "Text.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

namespace devserver {

namespace {

constexpr auto holdLimit = std::chrono::seconds(120);
// A held or delayed request keeps its thread for the whole wait, and so does a call that waits for
// held requests. The pool must have threads left for the requests that are to release them.
constexpr size_t workerThreads = 64;

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// Returns -1 for other address families, which equals no real port and so leaves other sockets
// alone.
int portOf(const sockaddr_storage& address)
{
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return -1;
}

// Closes the connection that carries a request without a byte of answer, as a crashed server or a
// broken network would. The HTTP library keeps its sockets to itself, so the socket is found by its
// two port numbers; on loopback they name exactly one connection.
void dropConnection(int localPort, int remotePort)
{
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return;
    while (const dirent* entry = readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // Skips "." and "..", which are not numbers, and the descriptor that this loop itself
        // reads from.
        if (*end != '\0' || fd == dirfd(dir))
            continue;
        struct stat info {};
        if (fstat(static_cast<int>(fd), &info) != 0 || !S_ISSOCK(info.st_mode))
            continue;
        sockaddr_storage local{}, peer{};
        socklen_t localLength = sizeof local, peerLength = sizeof peer;
        if (getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &localLength) != 0
            || getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
            continue;
        if (portOf(local) == localPort && portOf(peer) == remotePort) {
            // The socket is shut down but not closed, because the library still owns the
            // descriptor. If it were closed here, its number could be reused before the library
            // closes it again.
            shutdown(static_cast<int>(fd), SHUT_RDWR);
            break;
        }
    }
    closedir(dir);
}

Request fromHttp(const httplib::Request& in)
{
    Params headers;
    for (const auto& [name, value] : in.headers) {
        // The library adds the peer's and its own address as if they were headers.
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT")
            continue;
        headers.emplace_back(name, value);
    }
    return makeRequest(in.method, in.target, std::move(headers), in.body);
}

void toHttp(const Reply& reply, httplib::Response& out)
{
    out.status = reply.status;
    for (const auto& [name, value] : reply.headers)
        out.set_header(name, value);
    // A reply with a content type but no body still sends the type.
    if (!reply.body.empty() || !reply.contentType.empty())
        out.set_content(reply.body, reply.contentType.empty() ? "text/plain" : reply.contentType);
}

// An empty body counts as an empty object, so controls whose fields are optional can be called
// without one. Parsing does not throw: malformed text yields a discarded value, which fails the
// object check like an array or a number does. The failure reply is set only when nothing is
// returned.
std::optional<Json> controlBody(const Request& request, Reply& failure)
{
    if (request.body.empty())
        return Json::object();
    Json body = Json::parse(request.body, nullptr, false);
    if (!body.is_object()) {
        failure = Reply::error(422, "Body must be a JSON object");
        return std::nullopt;
    }
    return body;
}

std::optional<std::string> queryValue(const Request& request, std::string_view name)
{
    for (const auto& [key, value] : request.query) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

// An absent value gives the fallback and a malformed one gives nothing, so callers can answer 422
// for the second. A minus sign is refused too.
std::optional<int64_t> queryNumber(const Request& request, std::string_view name, int64_t fallback)
{
    const auto text = queryValue(request, name);
    if (!text)
        return fallback;
    // Twelve digits fit well within 64 bits, so the conversion below cannot overflow.
    if (text->empty() || text->size() > 12 || text->find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoll(*text);
}

}  // namespace

DevServer::DevServer(Options options)
    : m_options(std::move(options))
    , m_google(m_clock, m_options.googleClientId)
    , m_service(m_clock, m_google, *m_options.out)
    , m_http(std::make_unique<httplib::Server>())
{
    // A peer that goes away while we write must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    m_http->new_task_queue = [] { return new httplib::ThreadPool(workerThreads); };
    // Request bodies may have up to 1 MiB.
    m_http->set_payload_max_length(1 << 20);
    // Headers and body go out in separate writes; with Nagle on, the second waits for the
    // client's delayed acknowledgement, some 40 ms per answer on loopback.
    m_http->set_tcp_nodelay(true);
    m_http->set_exception_handler([](const httplib::Request&, httplib::Response& out, std::exception_ptr) {
        toHttp(Reply::error(500, "Internal Server Error"), out);
    });
    m_http->set_error_handler([](const httplib::Request&, httplib::Response& out) {
        // The library calls this for every error status, also for answers that handle has written.
        // The check keeps their bodies and fills in those the library produced itself.
        if (out.body.empty())
            toHttp(Reply::error(out.status, reasonPhrase(out.status)), out);
    });
    const auto handler = [this](const httplib::Request& in, httplib::Response& out) { handle(in, out); };
    // A request without Content-Length or chunked coding has no body (RFC 9112, 6.3), but the
    // library would wait for one until its read timeout and then answer 400 (Qt sends a POST
    // without data that way). Such requests are answered here, before the library reads.
    m_http->set_pre_routing_handler([this](const httplib::Request& in, httplib::Response& out) {
        const bool mayHaveBody = in.method == "POST" || in.method == "PUT" || in.method == "PATCH" || in.method == "DELETE";
        if (!mayHaveBody || in.has_header("Content-Length") || in.has_header("Transfer-Encoding"))
            return httplib::Server::HandlerResponse::Unhandled;
        // The body is empty by definition here, so handling the request before the read loses
        // nothing.
        handle(in, out);
        return httplib::Server::HandlerResponse::Handled;
    });
    // One handler takes each path and sorts it out itself, so that faults and the log see unknown
    // paths too. The library sends HEAD requests through the Get routes.
    m_http->Get(".*", handler);
    m_http->Post(".*", handler);
    m_http->Put(".*", handler);
    m_http->Patch(".*", handler);
    m_http->Delete(".*", handler);
    m_http->Options(".*", handler);
}

DevServer::~DevServer()
{
    stop();
}

// Port 0 takes any free port. Returns the port in use, or -1 when binding fails.
int DevServer::bind(int port)
{
    const int bound = port == 0 ? m_http->bind_to_any_port("127.0.0.1")
                                : (m_http->bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound > 0) {
        std::lock_guard lock(m_mutex);
        // The issuer contains the port, which is known only after binding.
        m_google.setIssuer("http://127.0.0.1:" + std::to_string(bound));
    }
    return bound;
}

void DevServer::run()
{
    {
        // A stop() that came first would otherwise be missed by an accept loop that starts later.
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        // Set under the lock that stop() takes to set m_stopping. Either this method sees the stop
        // and returns, or stop() sees the start and waits for the accept loop.
        m_started = true;
    }
    m_http->listen_after_bind();
    m_started = false;
}

void DevServer::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // Wakes the requests being held; otherwise the server could not finish until their time
        // limit ran out.
        releaseAll();
    }
    // The library ignores a stop that comes before its accept loop runs, which would then never end.
    while (m_started && !m_http->is_running())
        std::this_thread::yield();
    m_http->stop();
}

// No data file, or one that does not exist yet, counts as success and leaves the service as it
// was.
std::optional<std::string> DevServer::load()
{
    if (m_options.dataFile.empty())
        return std::nullopt;
    const DataFile::Contents contents = DataFile::read(m_options.dataFile);
    if (contents.problem)
        return contents.problem;
    if (!contents.text)
        return std::nullopt;
    const Json snapshot = Json::parse(*contents.text, nullptr, false);
    if (snapshot.is_discarded())
        return m_options.dataFile + " is not JSON";
    std::lock_guard lock(m_mutex);
    if (auto problem = m_service.restore(snapshot))
        return m_options.dataFile + ": " + *problem;
    // Remembered only after a successful restore, so that persist skips the write while the state
    // still dumps to the same text.
    m_persisted = *contents.text;
    return std::nullopt;
}

// The caller holds m_mutex, as the snapshot and m_persisted are shared.
void DevServer::persist()
{
    if (m_options.dataFile.empty())
        return;
    std::string text = dump(m_service.snapshot());
    if (text == m_persisted)
        return;
    // A failed write is reported on the error stream and does not fail the request. m_persisted
    // keeps its old value, so the next call tries again.
    if (const auto problem = DataFile::write(m_options.dataFile, text)) {
        std::cerr << "devserver: " << *problem << std::endl;
        return;
    }
    m_persisted = std::move(text);
}

bool DevServer::hasAccount(const std::string& email)
{
    std::lock_guard lock(m_mutex);
    return m_service.accountByEmail(email) != nullptr;
}

std::optional<Service::Credentials> DevServer::addAccount(const std::string& email, std::optional<std::string> token)
{
    std::lock_guard lock(m_mutex);
    auto credentials = m_service.addAccount(email, std::move(token));
    // Runs for a refused account as well, but writes only if the snapshot differs from what was
    // last saved.
    persist();
    return credentials;
}

void DevServer::seedDemo(const std::string& email)
{
    std::lock_guard lock(m_mutex);
    // An address without an account is ignored.
    if (Account* account = m_service.accountByEmail(email))
        m_service.seedDemo(*account);
    persist();
}

// Needs the lock. Each held number moves to m_released, which is what its waiting thread checks
// for when it wakes.
void DevServer::releaseAll()
{
    m_released.insert(m_held.begin(), m_held.end());
    m_held.clear();
    m_wake.notify_all();
}

// Parks a request until its number is released, the server stops or the time limit passes. The
// lock is given up while waiting and held again on return, so the state may have changed in
// between.
void DevServer::waitForRelease(uint64_t seq, std::unique_lock<std::mutex>& lock)
{
    m_held.push_back(seq);
    // The same condition variable serves held requests and the control call that waits for them,
    // so this wakes that call to count again. Waking just one thread could pick the wrong kind.
    m_wake.notify_all();
    // The limit keeps a forgotten hold from tying up a worker for ever.
    m_wake.wait_for(lock, holdLimit, [&] { return m_released.count(seq) > 0 || m_stopping; });
    // A released number has already left m_held, but after a timeout or a stop it is still there.
    // Clearing both places covers each way out.
    std::erase(m_held, seq);
    m_released.erase(seq);
}

void DevServer::handle(const httplib::Request& in, httplib::Response& out)
{
    const Request request = fromHttp(in);
    std::unique_lock lock(m_mutex);
    // The test for "/_test/" includes the slash, so a path such as "/_testing" is treated as an
    // ordinary one.
    if (request.path == "/_test" || startsWith(request.path, "/_test/")) {
        const Reply reply = control(request, lock);
        // Controls can add accounts or empty the service, so their effects are saved as well.
        persist();
        toHttp(reply, out);
        return;
    }

    // Logged before any delay or hold, so that tests can see a request that is still waiting. The
    // number also identifies it while it is held.
    const uint64_t seq = m_log.add(request);
    const std::optional<FaultRule> fault = m_faults.take(request);
    using Action = FaultRule::Action;
    // A delay with apply lets the answer wait once the request is handled: the change is made and
    // seen by other requests while the answer is still on its way.
    const bool delayAfter = fault && fault->apply && fault->action == Action::Delay && fault->delayMs > 0;
    // The delay comes first for the other actions too: a rule that answers with an error after 200
    // ms sleeps here and then answers. The lock is open meanwhile, so later requests may overtake
    // this one.
    if (fault && fault->delayMs > 0 && !delayAfter) {
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(fault->delayMs));
        lock.lock();
    }
    Reply reply;
    bool drop = false;
    // Without apply the service does not get to see the request. With apply, further down, the
    // change is made and just the answer is replaced or lost, as when a connection breaks after
    // the server has done its work.
    if (fault && !fault->apply && fault->action == Action::Answer) {
        reply = fault->answer();
    } else if (fault && !fault->apply && fault->action == Action::Drop) {
        drop = true;
    } else {
        // Held before it is handled, so its change is not visible until the release. The hold
        // after dispatch is the reverse: others see the change while this client still waits.
        if (fault && !fault->apply && fault->action == Action::Hold)
            waitForRelease(seq, lock);
        reply = dispatch(request);
        if (fault && fault->apply && fault->action == Action::Answer)
            reply = fault->answer();
        else if (fault && fault->apply && fault->action == Action::Drop)
            drop = true;
        else if (fault && fault->apply && fault->action == Action::Hold)
            waitForRelease(seq, lock);
    }
    // A dropped request is logged with status 0, as no status reached the client.
    m_log.finish(seq, drop ? 0 : reply.status, drop);
    // Saved before the answer goes out, so a client does not hear of a change before the attempt
    // to store it. Reads skip the comparison with the stored text.
    if (request.method != "GET" && request.method != "HEAD")
        persist();
    // From here on just local values are used, so a slow answer does not hold up other requests.
    lock.unlock();
    if (delayAfter)
        std::this_thread::sleep_for(std::chrono::milliseconds(fault->delayMs));
    if (drop) {
        dropConnection(in.local_port, in.remote_port);
        // The response stays unset. What the library still tries to write meets a closed
        // connection, which is why the constructor ignores SIGPIPE.
        return;
    }
    toHttp(reply, out);
}

Reply DevServer::dispatch(const Request& request)
{
    // Exceptions stop here and become a 500 answer, so that handle still finishes the log entry
    // and saves.
    try {
        if (startsWith(request.path, "/api/"))
            return m_service.handle(request);
        const bool get = request.method == "GET" || request.method == "HEAD";
        if (request.path == "/o/oauth2/v2/auth")
            return get ? m_google.authorize(request) : Reply::error(405, "Method Not Allowed");
        if (request.path == "/token")
            return request.method == "POST" ? m_google.token(request) : Reply::error(405, "Method Not Allowed");
        return Reply::error(404, "Not Found");
    } catch (const std::exception& error) {
        std::cerr << "devserver: " << request.method << " " << request.target << ": " << error.what() << std::endl;
        return Reply::error(500, "Internal Server Error");
    }
}

// Called with the lock held, which it passes on to the one control that has to wait. The fields of
// a body are checked one by one, and problems are answered with 422 and a text.
Reply DevServer::control(const Request& request, std::unique_lock<std::mutex>& lock)
{
    // Cuts off the seven characters of "/_test/", so "/_test/clock" gives "clock". A bare "/_test"
    // gives an empty name and ends in the 404 below.
    const std::string name = request.path.size() > 7 ? request.path.substr(7) : std::string();
    const std::string& method = request.method;
    Reply failure;

    if (name == "reset" && method == "POST") {
        m_service.reset();
        m_google.reset();
        m_faults.clear();
        m_log.clear();
        m_clock.thaw();
        // The freed requests need the lock before they can go on, so those held ahead of dispatch
        // are handled against the emptied service.
        releaseAll();
        return Reply::json(200, Json{{"ok", true}});
    }
    if (name == "accounts" && method == "POST") {
        const auto body = controlBody(request, failure);
        if (!body)
            return failure;
        const auto email = body->find("email");
        const auto token = body->find("token");
        if (email == body->end() || !email->is_string())
            return Reply::error(422, "email must be a string");
        if (token != body->end() && !token->is_string())
            return Reply::error(422, "token must be a string");
        const auto created = m_service.addAccount(
            email->get<std::string>(), token == body->end() ? std::nullopt : std::optional(token->get<std::string>()));
        // The service refuses by returning nothing, without saying which of the two values was at
        // fault.
        if (!created)
            return Reply::error(422, "Invalid e-mail address, or a token that is malformed or taken");
        if (const auto tz = body->find("tz"); tz != body->end()) {
            if (!tz->is_string() || !m_service.setTimeZone(*m_service.accountByEmail(created->email), tz->get<std::string>()))
                return Reply::error(422, "Unknown time zone");
        }
        return Reply::json(200, Json{{"account_id", created->accountId}, {"email", created->email}, {"token", created->token}});
    }
    if (name == "clock" && (method == "POST" || method == "GET")) {
        if (method == "POST") {
            const auto body = controlBody(request, failure);
            if (!body)
                return failure;
            // The order matters when a body has both fields: now is applied first and advance
            // moves on from it. With now at 2024-01-01T00:00:00Z and advance at 60, the clock
            // stands frozen at 00:01:00.
            if (const auto now = body->find("now"); now != body->end()) {
                // A null returns to system time, while leaving the field out keeps the clock as it
                // is.
                if (now->is_null()) {
                    m_clock.thaw();
                } else {
                    const auto seconds = now->is_string() ? parseDateTime(now->get<std::string>()) : std::nullopt;
                    if (!seconds)
                        return Reply::error(422, "now must be an RFC 3339 date-time or null");
                    m_clock.freeze(*seconds);
                }
            }
            if (const auto advance = body->find("advance"); advance != body->end()) {
                if (!advance->is_number_integer())
                    return Reply::error(422, "advance must be a whole number of seconds");
                // Negative numbers move the clock back.
                m_clock.advance(advance->get<int64_t>());
            }
        }
        return Reply::json(200, Json{{"now", formatDateTime(m_clock.now())}, {"frozen", m_clock.frozen()}});
    }
    if (name == "tz" && method == "POST") {
        const auto body = controlBody(request, failure);
        if (!body)
            return failure;
        const auto email = body->find("email");
        const auto tz = body->find("tz");
        // A missing or non-text address leads to the same 404 as an unknown one.
        Account* account = email != body->end() && email->is_string() ? m_service.accountByEmail(email->get<std::string>())
                                                                       : nullptr;
        if (!account)
            return Reply::error(404, "No account with that e-mail address");
        if (tz == body->end() || !tz->is_string() || !m_service.setTimeZone(*account, tz->get<std::string>()))
            return Reply::error(422, "Unknown time zone");
        return Reply::json(200, Json{{"tz", account->tz}, {"rev", account->rev}});
    }
    if (name == "page-size" && method == "POST") {
        const auto body = controlBody(request, failure);
        if (!body)
            return failure;
        const auto size = body->find("size");
        // The type is checked first, so 2.5 is refused, and the upper limit makes the conversion
        // to int exact.
        if (size == body->end() || !size->is_number_integer() || *size < 1 || *size > 5000)
            return Reply::error(422, "size must be a whole number from 1 to 5000");
        m_service.setPageSize(size->get<int>());
        return Reply::json(200, Json{{"size", *size}});
    }
    if (name == "code" && method == "GET") {
        // Without an address the lookup uses an empty one.
        const auto code = m_service.latestCode(queryValue(request, "email").value_or(""));
        if (!code)
            return Reply::error(404, "No code for that e-mail address");
        return Reply::json(200, Json{{"code", *code}});
    }
    if (name == "google-user" && method == "POST") {
        const auto body = controlBody(request, failure);
        if (!body)
            return failure;
        const auto email = body->find("email");
        if (email == body->end() || !email->is_string() || email->get<std::string>().find('@') == std::string::npos)
            return Reply::error(422, "email must be an e-mail address");
        GoogleFake::Identity user = GoogleFake::identityFor(email->get<std::string>());
        // The identity starts with values derived from the address, and each field given in the
        // body overwrites its own through the pointer.
        for (const auto& [key, target] : {std::pair{"sub", &user.sub}, {"name", &user.name}, {"picture", &user.picture}}) {
            if (const auto value = body->find(key); value != body->end()) {
                if (!value->is_string())
                    return Reply::error(422, std::string(key) + " must be a string");
                *target = value->get<std::string>();
            }
        }
        // Set after the checks, so a refused body leaves the earlier user in place.
        m_google.setUser(user);
        return Reply::json(200, Json{{"sub", user.sub}, {"email", user.email}, {"name", user.name}});
    }
    if (name == "faults" && method == "POST") {
        const auto body = controlBody(request, failure);
        if (!body)
            return failure;
        auto rule = m_faults.parse(*body);
        // The parser returns either a rule or the text of what is wrong with it.
        if (const auto* problem = std::get_if<std::string>(&rule))
            return Reply::error(422, *problem);
        return Reply::json(200, Json{{"id", m_faults.add(std::get<FaultRule>(std::move(rule)))}});
    }
    if (name == "faults" && method == "GET")
        return Reply::json(200, Json{{"faults", m_faults.toJson()}});
    if (name == "faults" && method == "DELETE") {
        // Removes the rules alone. Requests they already hold stay held until released or timed
        // out.
        m_faults.clear();
        return Reply::json(200, Json{{"ok", true}});
    }
    // Lets a test wait until enough requests are being held, instead of sleeping and hoping.
    if (name == "held" && method == "GET") {
        const auto count = queryNumber(request, "count", 1);
        const auto timeout = queryNumber(request, "timeout_ms", 5000);
        if (!count || !timeout || *timeout > 60000)
            return Reply::error(422, "count and timeout_ms must be whole numbers (timeout_ms at most 60000)");
        // The wait gives up the lock, without which no request could get as far as being held. A
        // count of 0 returns at once, and a server that stops ends the wait as if the count were
        // reached.
        const bool reached = m_wake.wait_for(lock, std::chrono::milliseconds(*timeout), [&] {
            return m_held.size() >= static_cast<size_t>(*count) || m_stopping;
        });
        // The number held is sent with the 408 too, so a test can report how far it got.
        return Reply::json(reached ? 200 : 408, Json{{"held", m_held.size()}});
    }
    if (name == "release" && method == "POST") {
        const auto body = controlBody(request, failure);
        if (!body)
            return failure;
        size_t count = m_held.size();
        if (const auto value = body->find("count"); value != body->end()) {
            // A negative number has to be refused before the conversion to an unsigned type, where
            // it would turn into a huge count.
            if (!value->is_number_integer() || *value < 0)
                return Reply::error(422, "count must be a whole number of 0 or more");
            // Asking for 5 with 3 held releases 3. Without the field all of them go.
            count = std::min(count, value->get<size_t>());
        }
        for (size_t i = 0; i < count; ++i) {
            // Requests are held at the back and released from the front, so the one that has
            // waited longest goes first.
            m_released.insert(m_held.front());
            m_held.pop_front();
        }
        m_wake.notify_all();
        return Reply::json(200, Json{{"released", count}, {"held", m_held.size()}});
    }
    if (name == "log" && method == "GET") {
        const auto since = queryNumber(request, "since", 0);
        if (!since)
            return Reply::error(422, "since must be a whole number");
        return Reply::json(200, Json{{"requests", m_log.since(static_cast<uint64_t>(*since))}});
    }
    if (name == "log" && method == "DELETE") {
        m_log.clear();
        return Reply::json(200, Json{{"ok", true}});
    }
    // A known name with the wrong method also ends here, as 404 and not 405.
    return Reply::error(404, "Not Found");
}

}  // namespace devserver
