/*
 * Answers the API of a task list server from memory: sign-in by mailed code or Google ID token,
 * then tasks, lists and account data. handle matches the path against a route table, lets the
 * sign-in routes through, and has a bearer token resolved to an account before it calls the other
 * handlers. Those validate their whole input first, then alter the account and call changed, which
 * raises the revision that state uses for its ETag. All tasks of an account stand in one sequence,
 * top first, and the order within a list is the order of its tasks there.
 */
#include "Service.h"

#include "Crypto.h"
#include "Demo.h"
#include "Text.h"

#include <algorithm>
#include <limits>
#include <set>

namespace devserver {

namespace {

// In seconds, as the clock counts here: a code made at 1000 expires at 1600 and is refused from
// 1600 on.
constexpr int64_t codeLifetime = 600;
// The fifth wrong guess removes the code; the four before it get the ordinary answer for a wrong
// code.
constexpr int maxCodeFailures = 5;
constexpr size_t maxCodesPerHour = 10;
// The text limits count code points, not bytes. The refusal messages spell out these numbers, and
// the one for maxLimit too, so change both together.
constexpr size_t maxTitle = 5000;
constexpr size_t maxNote = 10000;
constexpr size_t maxListName = 200;
constexpr int64_t maxLimit = 5000;

// What a handler found wrong with its input: the status and detail of the answer.
struct Refusal {
    int status;
    std::string detail;
};

// Handlers that hold a Refusal answer through this, so that a 401 carries the challenge header
// HTTP asks for.
Reply refuse(const Refusal& refusal)
{
    Reply reply = Reply::error(refusal.status, refusal.detail);
    if (refusal.status == 401)
        reply.headers.emplace_back("WWW-Authenticate", "Bearer");
    return reply;
}

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The canonical 8-4-4-4-12 form in either case; answered in lower case.
std::optional<std::string> readUuid(std::string_view text)
{
    if (text.size() != 36)
        return std::nullopt;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // Positions 8, 13, 18 and 23 must be dashes and the other 32 hex digits. Lower-casing the
        // result lets ids be compared as plain strings later on.
        if (dash ? text[i] != '-' : !isHex(text[i]))
            return std::nullopt;
    }
    return lowerAscii(text);
}

// Decimal digits without sign or leading zeros, as the client writes ids, limits and offsets.
std::optional<int64_t> readDecimal(std::string_view text)
{
    // With at most 18 digits the value stays below 10^18, so the sum in the loop cannot overflow
    // an int64_t. "0" passes, while "007", "-1" and the empty text do not.
    if (text.empty() || text.size() > 18 || (text.size() > 1 && text[0] == '0'))
        return std::nullopt;
    int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<int64_t> readInteger(const Json& value)
{
    // The unsigned test must come first, because is_number_integer is true for unsigned values
    // too. A number such as 9223372036854775808, one above the int64_t maximum, would otherwise
    // turn negative. Fractions, including 1.0, are floats to the parser and yield nothing.
    if (value.is_number_unsigned()) {
        if (value.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return std::nullopt;
        return static_cast<int64_t>(value.get<uint64_t>());
    }
    if (value.is_number_integer())
        return value.get<int64_t>();
    return std::nullopt;
}

// A modest check of form: exactly one "@" with text on both sides, no spaces or control
// characters, no empty label in the domain. A domain without a dot passes, as do bytes above 0x7F.
bool isEmailAddress(std::string_view text)
{
    if (text.size() > 254)
        return false;
    const size_t at = text.find('@');
    if (at == std::string_view::npos || at == 0 || at + 1 == text.size() || text.find('@', at + 1) != std::string_view::npos)
        return false;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F)
            return false;
    }
    // The domain is not empty here, since an "@" at the end was refused above, so front() and
    // back() are valid.
    const std::string_view domain = text.substr(at + 1);
    return domain.front() != '.' && domain.back() != '.' && domain.find("..") == std::string_view::npos;
}

// Printable ASCII without spaces, so that a chosen token comes through the split and trimming of
// the Authorization header unchanged.
bool isTokenText(std::string_view text)
{
    if (text.empty() || text.size() > 512)
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

// Gives a JSON object, or nothing with refusal set. Each path that returns nothing fills refusal
// first, which is why callers may dereference it without a test.
std::optional<Json> readBody(const Request& request, std::optional<Refusal>& refusal)
{
    const std::string header = request.header("content-type").value_or("");
    // Parameters after ";" are ignored, so "application/json; charset=utf-8" passes. A missing
    // header counts as an empty type and is refused.
    const std::string type = lowerAscii(trimmed(std::string_view(header).substr(0, header.find(';'))));
    if (type != "application/json") {
        refusal = Refusal{415, "Content-Type must be application/json"};
        return std::nullopt;
    }
    // The last argument turns exceptions off: bad input comes back as a discarded value, tested
    // next.
    Json body = Json::parse(request.body, nullptr, false);
    if (body.is_discarded()) {
        refusal = Refusal{422, "Body is not valid JSON"};
        return std::nullopt;
    }
    if (!body.is_object()) {
        refusal = Refusal{422, "Body must be a JSON object"};
        return std::nullopt;
    }
    return body;
}

// Tells a missing key (null pointer) from a key whose value is JSON null (pointer to a null
// value); PATCH depends on the difference. The pointer leads into body and is good only while body
// lives unchanged.
const Json* field(const Json& body, const char* key)
{
    const auto it = body.find(key);
    return it == body.end() ? nullptr : &*it;
}

// A text field: the refusal when it is not a string; null is refused unless nullable.
std::optional<Refusal> readText(const Json& body, const char* key, bool nullable, std::optional<std::string>& out,
                                bool& present)
{
    // Three outcomes matter to callers: key missing (present is false), key set to null (present
    // is true, out empty) and key with text (present is true, out filled).
    const Json* value = field(body, key);
    present = value != nullptr;
    if (!value)
        return std::nullopt;
    if (value->is_null() && nullable) {
        out.reset();
        return std::nullopt;
    }
    if (!value->is_string())
        return Refusal{422, std::string(key) + (nullable ? " must be a string or null" : " must be a string")};
    out = value->get<std::string>();
    return std::nullopt;
}

// The input of PUT and PATCH after checking. A has flag says that the key was sent; the value
// beside it may still be empty, which then means "clear it". For example, "due": null gives hasDue
// true with due empty, while no due key gives hasDue false and leaves the day alone.
struct TaskFields {
    bool hasTitle = false, hasNote = false, hasDue = false, hasList = false, hasDone = false, hasAfter = false;
    std::optional<std::string> title, note, due, after;
    std::optional<int64_t> listId;
    bool done = false;
};

// Checks everything that can be judged without the account; whether a list or an anchor task
// exists is left to the caller. With patch false the title is required and after is not read at
// all.
std::optional<Refusal> readTaskFields(const Json& body, bool patch, TaskFields& fields)
{
    if (auto refusal = readText(body, "title", false, fields.title, fields.hasTitle))
        return refusal;
    if (fields.hasTitle) {
        // Trimming serves the emptiness test alone; the title is kept with its outer spaces.
        if (trimmed(*fields.title).empty())
            return Refusal{422, "title must not be empty"};
        if (codePoints(*fields.title) > maxTitle)
            return Refusal{422, "title is too long (at most 5000 characters)"};
    } else if (!patch) {
        return Refusal{422, "title is required"};
    }
    if (auto refusal = readText(body, "note", true, fields.note, fields.hasNote))
        return refusal;
    if (fields.note && codePoints(*fields.note) > maxNote)
        return Refusal{422, "note is too long (at most 10000 characters)"};
    // An empty note and a null note end up the same, so a task has either a note with text or
    // none, and a PATCH with "" removes the note.
    if (fields.note && fields.note->empty())
        fields.note.reset();
    const Json* due = field(body, "due");
    fields.hasDue = due != nullptr;
    if (due && !due->is_null()) {
        if (!due->is_string() || !isDay(due->get<std::string>()))
            return Refusal{422, "due must be a day (YYYY-MM-DD) or null"};
        fields.due = due->get<std::string>();
    }
    const Json* list = field(body, "list_id");
    fields.hasList = list != nullptr;
    if (list && !list->is_null()) {
        fields.listId = readInteger(*list);
        if (!fields.listId)
            return Refusal{422, "list_id must be a whole number or null"};
    }
    const Json* done = field(body, "done");
    fields.hasDone = done != nullptr;
    if (done) {
        if (!done->is_boolean())
            return Refusal{422, "done must be true or false"};
        fields.done = done->get<bool>();
    }
    if (patch) {
        const Json* after = field(body, "after");
        fields.hasAfter = after != nullptr;
        if (after && !after->is_null()) {
            // An id that is not a string and one that is malformed both come out empty here and
            // share one refusal. A null never gets this far: it means the top of the list.
            fields.after = after->is_string() ? readUuid(after->get<std::string>()) : std::nullopt;
            if (!fields.after)
                return Refusal{422, "after must be a task id or null"};
        }
    }
    return std::nullopt;
}

// Checks the type alone; the value has no effect on the sign-in handlers that call this.
std::optional<Refusal> readNative(const Json& body)
{
    const Json* native = field(body, "native");
    if (native && !native->is_boolean())
        return Refusal{422, "native must be true or false"};
    return std::nullopt;
}

// If-None-Match holds "*" or a list of tags, weak or strong; either kind matches for a GET.
bool noneMatch(const std::string& header, const std::string& tag)
{
    if (trimmed(header) == "*")
        return true;
    size_t start = 0;
    while (start <= header.size()) {
        size_t end = header.find(',', start);
        if (end == std::string::npos)
            end = header.size();
        std::string candidate = trimmed(std::string_view(header).substr(start, end - start));
        // Drops the weak marker, so that W/"7.x" and "7.x" are the same tag for this comparison.
        if (candidate.rfind("W/", 0) == 0)
            candidate = candidate.substr(2);
        if (candidate == tag)
            return true;
        start = end + 1;
    }
    return false;
}

// Empty pieces are kept: "tasks/" gives "tasks" and "", and an empty path gives one empty piece.
// The result therefore has at least one element, and a trailing slash makes a different route.
std::vector<std::string> segments(std::string_view path)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        out.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

struct Route {
    std::vector<std::string> pattern;  // "*" stands for one id segment
    std::vector<std::string> methods;
};

// Patterns and methods stand apart so that handle can tell an unknown path (404) from a known path
// with a wrong method (405). A new row needs a matching branch in handle, whose last lines take
// whatever is left as a list request.
const std::vector<Route>& routes()
{
    static const std::vector<Route> table{
        {{"auth", "email", "start"}, {"POST"}},
        {{"auth", "email", "verify"}, {"POST"}},
        {{"auth", "google"}, {"POST"}},
        {{"auth", "logout"}, {"POST"}},
        {{"me"}, {"GET", "PATCH", "DELETE"}},
        {{"state"}, {"GET"}},
        {{"tasks"}, {"GET"}},
        {{"tasks", "*"}, {"PUT", "PATCH", "DELETE"}},
        {{"lists"}, {"POST"}},
        {{"lists", "*"}, {"PATCH", "DELETE"}},
        {{"lists", "*", "move-to-inbox"}, {"POST"}},
        {{"lists", "*", "done"}, {"DELETE"}},
    };
    return table;
}

const Route* findRoute(const std::vector<std::string>& parts)
{
    for (const Route& route : routes()) {
        if (route.pattern.size() != parts.size())
            continue;
        bool same = true;
        // A "*" takes any non-empty segment, so "tasks/" matches nothing. Whether the segment is a
        // proper id is decided in handle, which answers 422 for a bad one.
        for (size_t i = 0; i < parts.size() && same; ++i)
            same = route.pattern[i] == "*" ? !parts[i].empty() : route.pattern[i] == parts[i];
        if (same)
            return &route;
    }
    return nullptr;
}

// Gives npos when there is no such task. The index is a position in the account's whole sequence
// and goes stale with the next insert or erase.
size_t indexOf(const Account& account, const std::string& id)
{
    for (size_t i = 0; i < account.tasks.size(); ++i) {
        if (account.tasks[i].id == id)
            return i;
    }
    return std::string::npos;
}

const ListRecord* findList(const Account& account, int64_t id)
{
    for (const ListRecord& list : account.lists) {
        if (list.id == id)
            return &list;
    }
    return nullptr;
}

// The id of the task standing before the given one in its own list (or the Inbox).
std::optional<std::string> predecessor(const Account& account, size_t index)
{
    // Walks upwards and skips tasks of other lists. With A in list 1, B in list 2 and C in list 1,
    // the predecessor of C is A. The test comes before the decrement, so index 0 ends the loop at
    // once.
    for (size_t i = index; i-- > 0;) {
        if (account.tasks[i].listId == account.tasks[index].listId)
            return account.tasks[i].id;
    }
    return std::nullopt;
}

}  // namespace

// The mail stream is held by reference, as a std::ostream cannot be copied, and so must outlive
// the service.
Service::Service(const Clock& clock, const GoogleFake& google, std::ostream& mail)
    : m_clock(clock)
    , m_google(google)
    , m_mail(mail)
{
}

// Checks run in a fixed order: path (404), method (405), token (401), then the id in the path
// (422). A handler that takes an id can rely on its form, but not on the thing existing.
Reply Service::handle(const Request& request)
{
    // HEAD takes the route of GET; the request itself keeps its own method name.
    const std::string method = request.method == "HEAD" ? "GET" : request.method;
    // The first five characters are a prefix dropped unread, so the path must be at least that
    // long or substr throws. The path is already decoded, so an escaped slash separates segments
    // too.
    const std::vector<std::string> parts = segments(std::string_view(request.path).substr(5));
    const Route* route = findRoute(parts);
    if (!route)
        return Reply::error(404, "Not Found");
    if (std::find(route->methods.begin(), route->methods.end(), method) == route->methods.end()) {
        Reply reply = Reply::error(405, "Method Not Allowed");
        std::string allow;
        for (const std::string& m : route->methods)
            allow += (allow.empty() ? "" : ", ") + m;
        // A 405 must name the permitted methods; for a single task this gives "PUT, PATCH,
        // DELETE".
        reply.headers.emplace_back("Allow", allow);
        return reply;
    }

    // The auth routes come before the token check, because a client signing in has no token yet.
    // logout does its own check. The indexes into parts are valid because a route with that many
    // segments matched.
    const std::string& head = parts[0];
    if (head == "auth" && parts[1] == "email")
        return parts[2] == "start" ? startEmail(request) : verifyEmail(request);
    if (head == "auth" && parts[1] == "google")
        return signInWithGoogle(request);
    if (head == "auth")
        return logout(request);

    Reply failure;
    Account* account = authenticate(request, failure);
    if (!account)
        return failure;

    if (head == "me")
        return me(request, *account);
    if (head == "state")
        return state(request, *account);
    if (head == "tasks" && parts.size() == 1)
        return listTasks(request, *account);
    if (head == "tasks") {
        const auto id = readUuid(parts[1]);
        if (!id)
            return Reply::error(422, "Invalid task id");
        if (method == "PUT")
            return putTask(request, *account, *id);
        if (method == "PATCH")
            return patchTask(request, *account, *id);
        return deleteTask(*account, *id);
    }
    // From here on the path starts with "lists", the one head left in the table.
    if (parts.size() == 1)
        return createList(request, *account);
    // Must come before the number is read, since "inbox" is no decimal id. The empty optional
    // stands for the Inbox, as it does in a task's listId.
    if (parts.size() == 3 && parts[2] == "done" && parts[1] == "inbox")
        return clearDone(*account, std::nullopt);
    const auto id = readDecimal(parts[1]);
    if (!id)
        return Reply::error(422, "Invalid list id");
    if (parts.size() == 3 && parts[2] == "done")
        return clearDone(*account, *id);
    if (parts.size() == 3)
        return moveListToInbox(*account, *id);
    if (method == "PATCH")
        return patchList(request, *account, *id);
    return deleteList(*account, *id);
}

// Returns the account the bearer token belongs to, or null with failure filled in for the caller
// to send. The scheme is matched in any case, the token exactly.
Account* Service::authenticate(const Request& request, Reply& failure)
{
    const std::string header = request.header("authorization").value_or("");
    const size_t space = header.find(' ');
    const std::string scheme = lowerAscii(header.substr(0, space));
    const std::string token = space == std::string::npos ? std::string() : trimmed(header.substr(space + 1));
    if (scheme != "bearer" || token.empty()) {
        failure = refuse({401, "Not authenticated"});
        return nullptr;
    }
    // Tokens are looked up by digest, the form in which issueToken and addAccount store them; all
    // places must hash the same trimmed text.
    const auto found = m_tokens.find(hex(sha256(token)));
    if (found == m_tokens.end() || !m_accounts.count(found->second)) {
        failure = refuse({401, "Invalid token"});
        return nullptr;
    }
    return &m_accounts.at(found->second);
}

// Adds a token and leaves earlier ones of the account valid, so several devices can be signed in
// at once.
std::string Service::issueToken(const Account& account)
{
    // Only a digest of each token is kept: the token itself exists only in the answer.
    const std::string token = "tsl_" + base64Url(randomBytes(32));
    m_tokens[hex(sha256(token))] = account.id;
    return token;
}

// The address is kept as written, while lookups compare in lower case. This does not look for an
// existing account with the same address; callers try accountByEmail first.
Account& Service::createAccount(const std::string& email)
{
    Account account;
    account.id = m_nextAccountId++;
    account.email = email;
    return m_accounts.emplace(account.id, std::move(account)).first->second;
}

Account* Service::accountByEmail(const std::string& email)
{
    const std::string key = lowerAscii(email);
    for (auto& [id, account] : m_accounts) {
        if (lowerAscii(account.email) == key)
            return &account;
    }
    return nullptr;
}

// The id comes by value, which matters because the account it was read from is destroyed at the
// end. The address is needed as the key for pending codes, so it is read before the account goes.
void Service::deleteAccount(int64_t id)
{
    // erase returns the next iterator, so the loop steps forward exactly once per token whether or
    // not it removes one.
    for (auto it = m_tokens.begin(); it != m_tokens.end();)
        it = it->second == id ? m_tokens.erase(it) : std::next(it);
    const std::string key = lowerAscii(m_accounts.at(id).email);
    m_codes.erase(key);
    m_codesSent.erase(key);
    m_accounts.erase(id);
}

// Call this after any change that state would show. Without it the ETag stays the same and a
// client with a cached copy keeps getting 304.
void Service::changed(Account& account)
{
    ++account.rev;
}

// The day depends on the account's time zone, so two accounts can have different days at the same
// moment.
std::string Service::today(const Account& account) const
{
    return dayIn(m_clock.now(), account.tz);
}

// Finds or creates the account and gives it a token, either the one asked for or a fresh one.
// Nothing comes back for a malformed address or token, or for a token that already belongs to
// another account.
std::optional<Service::Credentials> Service::addAccount(const std::string& email, std::optional<std::string> token)
{
    if (!isEmailAddress(email) || (token && !isTokenText(*token)))
        return std::nullopt;
    Account* account = accountByEmail(email);
    if (!account)
        account = &createAccount(email);
    if (!token)
        return Credentials{account->id, account->email, issueToken(*account)};
    const std::string digest = hex(sha256(*token));
    // Giving the same account its own token again is allowed and changes nothing.
    if (const auto taken = m_tokens.find(digest); taken != m_tokens.end() && taken->second != account->id)
        return std::nullopt;
    m_tokens[digest] = account->id;
    return Credentials{account->id, account->email, *token};
}

bool Service::setTimeZone(Account& account, const std::string& tz)
{
    if (!isTimeZone(tz))
        return false;
    // Setting the zone already in use does not raise the revision, so cached states stay valid.
    if (account.tz != tz) {
        account.tz = tz;
        changed(account);
    }
    return true;
}

// Looks the code up without using it up or counting a failure. The expiry test is the same as in
// verifyEmail, so a code given here would not be refused there as expired at that moment.
std::optional<std::string> Service::latestCode(const std::string& email) const
{
    const auto found = m_codes.find(lowerAscii(email));
    if (found == m_codes.end() || found->second.expires <= m_clock.now())
        return std::nullopt;
    return found->second.code;
}

// Counters go back to 1 along with the data, so a run after a reset hands out the same account and
// list ids again.
void Service::reset()
{
    m_accounts.clear();
    m_tokens.clear();
    m_codes.clear();
    m_codesSent.clear();
    m_nextAccountId = 1;
    m_nextListId = 1;
    m_nextDoneOrder = 1;
    m_pageSize = 50;
}

Reply Service::startEmail(const Request& request)
{
    std::optional<Refusal> refusal;
    const auto body = readBody(request, refusal);
    if (!body)
        return refuse(*refusal);
    const Json* email = field(*body, "email");
    if (!email || !email->is_string())
        return Reply::error(422, "email must be a string");
    const std::string address = email->get<std::string>();
    if (!isEmailAddress(address))
        return Reply::error(422, "Invalid e-mail address");

    const std::string key = lowerAscii(address);
    const int64_t now = m_clock.now();
    auto& sent = m_codesSent[key];
    // Keeps the send times of the last hour: at time 4600 an entry from 1000 falls out, as 1000 <=
    // 4600 - 3600, while one from 1001 stays. Ten entries left mean a refusal, which is not
    // recorded itself and leaves the current code in place.
    sent.erase(std::remove_if(sent.begin(), sent.end(), [&](int64_t at) { return at <= now - 3600; }), sent.end());
    if (sent.size() >= maxCodesPerHour)
        return Reply::error(429, "Too many codes requested; try again later");
    sent.push_back(now);

    char code[8];
    // Padded to six digits, so 42 becomes "000042"; the code is compared as text and the zeros
    // count.
    std::snprintf(code, sizeof code, "%06u", randomBelow(1000000));
    // Replaces an earlier code for this address and starts the failure count at 0, so just the
    // newest code works.
    m_codes[key] = EmailCode{address, code, now + codeLifetime, 0};
    // This server's mail: the address was checked above, so it cannot break the line.
    m_mail << "code for " << address << ": " << code << std::endl;
    return Reply::empty(204);
}

Reply Service::verifyEmail(const Request& request)
{
    std::optional<Refusal> refusal;
    const auto body = readBody(request, refusal);
    if (!body)
        return refuse(*refusal);
    const Json* email = field(*body, "email");
    const Json* code = field(*body, "code");
    if (!email || !email->is_string())
        return Reply::error(422, "email must be a string");
    if (!code || !code->is_string())
        return Reply::error(422, "code must be a string");
    if (auto bad = readNative(*body))
        return refuse(*bad);

    const std::string address = email->get<std::string>();
    // Unknown and expired codes share one answer with a wrong code below, so the reply does not
    // tell which it was.
    const auto found = m_codes.find(lowerAscii(address));
    if (found == m_codes.end() || found->second.expires <= m_clock.now()) {
        if (found != m_codes.end())
            m_codes.erase(found);
        return Reply::error(400, "Invalid or expired code");
    }
    if (!constantTimeEqual(found->second.code, code->get<std::string>())) {
        // Counts up before comparing: failures 1 to 4 answer 400, the fifth erases the code and
        // answers 429. After that even the right code is refused until a new one is requested.
        if (++found->second.failures >= maxCodeFailures) {
            m_codes.erase(found);
            return Reply::error(429, "Too many wrong codes; request a new one");
        }
        return Reply::error(400, "Invalid or expired code");
    }
    // Copied first, because erase invalidates found. The code is gone before the token is issued
    // and works just once. A new account gets the address as typed when the code was requested,
    // not as typed now.
    const std::string firstAddress = found->second.address;
    m_codes.erase(found);
    Account* account = accountByEmail(address);
    if (!account)
        account = &createAccount(firstAddress);
    return Reply::json(200, Json{{"token", issueToken(*account)}});
}

Reply Service::signInWithGoogle(const Request& request)
{
    std::optional<Refusal> refusal;
    const auto body = readBody(request, refusal);
    if (!body)
        return refuse(*refusal);
    const Json* credential = field(*body, "credential");
    if (!credential || !credential->is_string())
        return Reply::error(422, "credential must be a string");
    if (auto bad = readNative(*body))
        return refuse(*bad);
    const auto identity = m_google.verify(credential->get<std::string>());
    // 400, not 401: the client treats a 401 here as the end of a session and would show nothing.
    if (!identity)
        return Reply::error(400, "Invalid Google credential");

    // Searches by Google's sub first, since it stays the same when the user's address changes. The
    // address is the second choice and links an account that began with a mailed code; a new
    // account is the last.
    Account* account = nullptr;
    for (auto& [id, candidate] : m_accounts) {
        if (candidate.googleSub == identity->sub)
            account = &candidate;
    }
    if (!account)
        account = accountByEmail(identity->email);
    if (!account)
        account = &createAccount(identity->email);
    account->googleSub = identity->sub;
    // Fills gaps only: a name or picture the account already has is left as it is.
    if (!account->name && !identity->name.empty())
        account->name = identity->name;
    if (!account->picture && !identity->picture.empty())
        account->picture = identity->picture;
    return Reply::json(200, Json{{"token", issueToken(*account)}});
}

Reply Service::logout(const Request& request)
{
    Reply failure;
    if (!authenticate(request, failure))
        return failure;
    const std::string header = request.header("authorization").value_or("");
    // authenticate has just accepted this header, so it has a space and a token after it. Cutting
    // and trimming must match authenticate, or the digest would miss the stored one. Other tokens
    // of the account stay valid.
    m_tokens.erase(hex(sha256(trimmed(header.substr(header.find(' ') + 1)))));
    return Reply::empty(204);
}

Reply Service::me(const Request& request, Account& account)
{
    // The account reference is dangling once deleteAccount returns, so the answer must not use it.
    if (request.method == "DELETE") {
        deleteAccount(account.id);
        return Reply::empty(204);
    }
    if (request.method == "PATCH") {
        std::optional<Refusal> refusal;
        const auto body = readBody(request, refusal);
        if (!body)
            return refuse(*refusal);
        const Json* tz = field(*body, "tz");
        if (!tz || !tz->is_string())
            return Reply::error(422, "tz must be a string");
        if (!setTimeZone(account, tz->get<std::string>()))
            return Reply::error(422, "Unknown time zone");
    }
    // GET and HEAD come straight here; PATCH arrives after the change and so answers with the new
    // zone.
    return Reply::json(200, meJson(account));
}

Reply Service::state(const Request& request, Account& account)
{
    // The day belongs in the tag because the counts of due and overdue tasks change at midnight
    // although nobody touched the account. With revision 7 the tag is "7." and the day, in quotes.
    // The current time in the body is not covered by it.
    const std::string tag = "\"" + std::to_string(account.rev) + "." + today(account) + "\"";
    Reply reply;
    if (const auto header = request.header("if-none-match"); header && noneMatch(*header, tag))
        reply = Reply::empty(304);
    else
        reply = Reply::json(200, stateJson(account));
    // Set on both answers, so a 304 also tells the client which tag is current.
    reply.headers.emplace_back("ETag", tag);
    reply.headers.emplace_back("Cache-Control", "private, no-cache");
    return reply;
}

// Works in stages: read the parameters, put open and done tasks in order, choose by view, narrow
// by the search text, then cut out one page. Search comes before paging, so offsets count matching
// tasks.
Reply Service::listTasks(const Request& request, Account& account)
{
    std::map<std::string, std::string> params;
    for (const auto& [name, value] : request.query) {
        if (name != "view" && name != "list_id" && name != "q" && name != "limit" && name != "offset")
            continue;
        // emplace refuses a second value for the same name, which makes a repeated parameter an
        // error. Unknown names were skipped above and may repeat.
        if (!params.emplace(name, value).second)
            return Reply::error(422, name + " given more than once");
    }
    const auto param = [&](const char* name) -> const std::string* {
        const auto it = params.find(name);
        return it == params.end() ? nullptr : &it->second;
    };

    const std::string* view = param("view");
    if (!view)
        return Reply::error(422, "view is required");
    static const std::set<std::string> views{"inbox", "list", "open", "today", "done", "all"};
    if (!views.count(*view))
        return Reply::error(422, "Unknown view");

    // Which tasks of which list: for "list" a list id, for "done" a list id or "inbox".
    std::optional<std::optional<int64_t>> container;
    if (const std::string* listId = param("list_id")) {
        if (*view != "list" && *view != "done")
            return Reply::error(422, "list_id is allowed only with the views list and done");
        if (*view == "done" && *listId == "inbox") {
            // The outer optional says whether a list was named, the inner one which, with empty
            // for the Inbox. Assigning std::nullopt directly would clear the outer one and mean
            // "no filter".
            container = std::optional<int64_t>();
        } else {
            const auto id = readDecimal(*listId);
            if (!id)
                return Reply::error(422, "list_id must be a list id" + std::string(*view == "done" ? " or inbox" : ""));
            if (!findList(account, *id))
                return Reply::error(404, "List not found");
            container = std::optional<int64_t>(*id);
        }
    } else if (*view == "list") {
        return Reply::error(422, "list_id is required with the view list");
    }

    int64_t limit = m_pageSize;
    if (const std::string* text = param("limit")) {
        const auto value = readDecimal(*text);
        if (!value || *value < 1 || *value > maxLimit)
            return Reply::error(422, "limit must be a whole number from 1 to 5000");
        limit = *value;
    }
    int64_t offset = 0;
    if (const std::string* text = param("offset")) {
        const auto value = readDecimal(*text);
        if (!value)
            return Reply::error(422, "offset must be a whole number of 0 or more");
        // Like limit this comes from readDecimal, so it is below 10^18 and offset + limit further
        // down cannot overflow.
        offset = *value;
    }

    // Open tasks: the Inbox first, then each list in its order, each in its own order.
    std::vector<const TaskRecord*> open;
    std::vector<std::optional<int64_t>> containers{std::nullopt};
    for (const ListRecord& list : account.lists)
        containers.emplace_back(list.id);
    // One pass per container groups the tasks while each group keeps its order. Tasks c(list 1),
    // a(Inbox), b(list 1) come out as a, c, b. An empty key equals the empty listId of an Inbox
    // task.
    for (const auto& key : containers) {
        for (const TaskRecord& task : account.tasks) {
            if (!task.done && task.listId == key)
                open.push_back(&task);
        }
    }
    std::vector<const TaskRecord*> done;
    for (const TaskRecord& task : account.tasks) {
        if (task.done)
            done.push_back(&task);
    }
    // Latest first. Tasks finished in the same second are told apart by doneOrder, which grows
    // with each completion, so pages stay consistent from one request to the next.
    std::sort(done.begin(), done.end(), [](const TaskRecord* a, const TaskRecord* b) {
        if (a->doneAt != b->doneAt)
            return a->doneAt.value_or(0) > b->doneAt.value_or(0);
        return a->doneOrder > b->doneOrder;
    });

    std::vector<const TaskRecord*> chosen;
    const std::string day = today(account);
    if (*view == "inbox" || *view == "list") {
        std::copy_if(open.begin(), open.end(), std::back_inserter(chosen),
                     [&](auto* t) { return container ? t->listId == *container : !t->listId; });
    } else if (*view == "open") {
        chosen = open;
    } else if (*view == "today") {
        // Includes overdue tasks. Days in YYYY-MM-DD form have a fixed width with the year first,
        // so comparing them as strings compares them in time. The stable sort keeps the list order
        // among tasks due on the same day.
        std::copy_if(open.begin(), open.end(), std::back_inserter(chosen), [&](auto* t) { return t->due && *t->due <= day; });
        std::stable_sort(chosen.begin(), chosen.end(), [](auto* a, auto* b) { return *a->due < *b->due; });
    } else if (*view == "done") {
        std::copy_if(done.begin(), done.end(), std::back_inserter(chosen),
                     [&](auto* t) { return !container || t->listId == *container; });
    } else {
        chosen = open;
        chosen.insert(chosen.end(), done.begin(), done.end());
    }

    if (const std::string* q = param("q"); q && !q->empty()) {
        // The needle is folded once, then searched in title and note; a task stays if either
        // contains it. An empty q filters nothing.
        const std::u32string needle = foldCase(*q);
        std::erase_if(chosen, [&](auto* t) {
            return !containsFolded(t->title, needle) && !(t->note && containsFolded(*t->note, needle));
        });
    }

    Json page{{"tasks", Json::array()}, {"rev", account.rev}};
    const auto total = static_cast<int64_t>(chosen.size());
    for (int64_t i = offset; i < total && i < offset + limit; ++i)
        page["tasks"].push_back(taskJson(account, *chosen[static_cast<size_t>(i)]));
    // next_offset appears just when more is left. With 120 tasks and a limit of 50, offset 50
    // gives next_offset 100, and offset 100 returns the last 20 without one. An offset past the
    // end gives an empty page.
    if (offset + limit < total)
        page["next_offset"] = offset + limit;
    return Reply::json(200, page);
}

Reply Service::putTask(const Request& request, Account& account, const std::string& id)
{
    std::optional<Refusal> refusal;
    const auto body = readBody(request, refusal);
    if (!body)
        return refuse(*refusal);
    TaskFields fields;
    if (auto bad = readTaskFields(*body, false, fields))
        return refuse(*bad);
    // Creating is idempotent: a repeated PUT (its first answer lost) finds the task and changes nothing.
    if (const size_t index = indexOf(account, id); index != std::string::npos)
        return Reply::json(200, taskJson(account, account.tasks[index]));
    // Checked after the lookup above, so a repeated PUT is answered from the stored task whatever
    // list it names.
    if (fields.listId && !findList(account, *fields.listId))
        return Reply::error(404, "List not found");

    const int64_t now = m_clock.now();
    TaskRecord task;
    task.id = id;
    task.title = *fields.title;
    task.note = fields.note;
    task.due = fields.due;
    task.listId = fields.listId;
    task.createdAt = now;
    task.updatedAt = now;
    if (fields.done) {
        task.done = true;
        task.doneAt = now;
        task.doneOrder = m_nextDoneOrder++;
    }
    // The front of the whole sequence is also the top of the task's own list, whichever that is,
    // so no position has to be searched.
    account.tasks.insert(account.tasks.begin(), task);
    changed(account);
    return Reply::json(201, taskJson(account, account.tasks.front()));
}

// Checks everything before the first write, so a refused patch leaves the task as it was. Each
// step then notes whether it altered something, and the revision rises at most once.
Reply Service::patchTask(const Request& request, Account& account, const std::string& id)
{
    std::optional<Refusal> refusal;
    const auto body = readBody(request, refusal);
    if (!body)
        return refuse(*refusal);
    TaskFields fields;
    if (auto bad = readTaskFields(*body, true, fields))
        return refuse(*bad);
    size_t index = indexOf(account, id);
    if (index == std::string::npos)
        return Reply::error(404, "Task not found");
    if (fields.hasList && fields.listId && !findList(account, *fields.listId))
        return Reply::error(404, "List not found");
    if (fields.after) {
        if (*fields.after == id)
            return Reply::error(422, "A task cannot follow itself");
        const size_t anchor = indexOf(account, *fields.after);
        if (anchor == std::string::npos)
            return Reply::error(404, "Task named by after not found");
        // The anchor must be in the list where the task will be after this patch: the new one if
        // list_id was sent, else the present one.
        const auto home = fields.hasList ? fields.listId : account.tasks[index].listId;
        if (account.tasks[anchor].listId != home)
            return Reply::error(422, "after must name a task of the same list");
    }

    bool change = false;
    TaskRecord& task = account.tasks[index];
    if (fields.hasTitle && *fields.title != task.title) {
        task.title = *fields.title;
        change = true;
    }
    if (fields.hasNote && fields.note != task.note) {
        task.note = fields.note;
        change = true;
    }
    if (fields.hasDue && fields.due != task.due) {
        task.due = fields.due;
        change = true;
    }
    if (fields.hasDone && fields.done != task.done) {
        task.done = fields.done;
        task.doneAt = fields.done ? std::optional<int64_t>(m_clock.now()) : std::nullopt;
        // Reopening clears both the time and the order, so finishing the task again later puts it
        // among the newest.
        task.doneOrder = fields.done ? m_nextDoneOrder++ : 0;
        change = true;
    }
    // A task moved to another list goes to the top of it, where the client shows it.
    if (fields.hasList && fields.listId != task.listId) {
        // A copy is needed, as task is a reference into the vector and refers to other contents
        // after the erase. From here on the task is reached through index, which both moves keep
        // up to date.
        TaskRecord moved = task;
        moved.listId = fields.listId;
        account.tasks.erase(account.tasks.begin() + static_cast<std::ptrdiff_t>(index));
        account.tasks.insert(account.tasks.begin(), moved);
        index = 0;
        change = true;
    }
    // Does nothing when the task already stands right after the anchor within its list, or is
    // already first and after is null. Tasks of other lists in between do not count.
    if (fields.hasAfter && predecessor(account, index) != fields.after) {
        TaskRecord moved = account.tasks[index];
        account.tasks.erase(account.tasks.begin() + static_cast<std::ptrdiff_t>(index));
        // The anchor is looked up after the erase, because it may have shifted. Moving A behind C
        // in A B C D leaves B C D, finds C at 1, and inserts at 2 for B C A D. A null after means
        // the front.
        index = fields.after ? indexOf(account, *fields.after) + 1 : 0;
        account.tasks.insert(account.tasks.begin() + static_cast<std::ptrdiff_t>(index), moved);
        change = true;
    }
    // A patch that repeats the present values keeps updatedAt and the revision, so cached copies
    // stay valid.
    if (change) {
        account.tasks[index].updatedAt = m_clock.now();
        changed(account);
    }
    return Reply::json(200, taskJson(account, account.tasks[index]));
}

Reply Service::deleteTask(Account& account, const std::string& id)
{
    const size_t index = indexOf(account, id);
    if (index == std::string::npos)
        return Reply::error(404, "Task not found");
    account.tasks.erase(account.tasks.begin() + static_cast<std::ptrdiff_t>(index));
    changed(account);
    return Reply::empty(204);
}

// Puts the new list last. Names need not be unique; lists are told apart by id. Like the other
// list handlers it answers with the whole state, which spares the client a second request.
Reply Service::createList(const Request& request, Account& account)
{
    std::optional<Refusal> refusal;
    const auto body = readBody(request, refusal);
    if (!body)
        return refuse(*refusal);
    const Json* name = field(*body, "name");
    if (!name || !name->is_string())
        return Reply::error(422, "name must be a string");
    const std::string text = trimmed(name->get<std::string>());
    if (text.empty())
        return Reply::error(422, "name must not be empty");
    if (codePoints(text) > maxListName)
        return Reply::error(422, "name is too long (at most 200 characters)");
    account.lists.push_back(ListRecord{m_nextListId++, text});
    changed(account);
    return Reply::json(200, stateJson(account));
}

Reply Service::patchList(const Request& request, Account& account, int64_t id)
{
    std::optional<Refusal> refusal;
    const auto body = readBody(request, refusal);
    if (!body)
        return refuse(*refusal);
    const Json* name = field(*body, "name");
    const Json* after = field(*body, "after");
    if (!name && !after)
        return Reply::error(422, "Send name or after");
    std::string text;
    if (name) {
        if (!name->is_string())
            return Reply::error(422, "name must be a string");
        text = trimmed(name->get<std::string>());
        if (text.empty())
            return Reply::error(422, "name must not be empty");
        if (codePoints(text) > maxListName)
            return Reply::error(422, "name is too long (at most 200 characters)");
    }
    // Empty here can mean two things: after was not sent, or it was null for the first place. Code
    // below therefore tests after itself before it moves anything.
    std::optional<int64_t> anchor;
    if (after && !after->is_null()) {
        anchor = readInteger(*after);
        if (!anchor)
            return Reply::error(422, "after must be a list id or null");
    }
    // Gives lists.size() for an unknown id. It searches the vector as it is at the time of the
    // call, so it may be used again after the erase below.
    const auto position = [&](int64_t listId) {
        return static_cast<size_t>(std::find_if(account.lists.begin(), account.lists.end(),
                                                [&](const ListRecord& l) { return l.id == listId; })
                                   - account.lists.begin());
    };
    size_t index = position(id);
    if (index == account.lists.size())
        return Reply::error(404, "List not found");
    if (anchor && *anchor == id)
        return Reply::error(422, "A list cannot follow itself");
    if (anchor && !findList(account, *anchor))
        return Reply::error(404, "List named by after not found");

    bool change = false;
    if (name && text != account.lists[index].name) {
        account.lists[index].name = text;
        change = true;
    }
    if (after) {
        // The list now standing before this one, or nothing if it is first. If that is already
        // what the client asks for, no move takes place.
        const std::optional<int64_t> before = index == 0 ? std::nullopt : std::optional(account.lists[index - 1].id);
        if (before != anchor) {
            const ListRecord moved = account.lists[index];
            account.lists.erase(account.lists.begin() + static_cast<std::ptrdiff_t>(index));
            // For lists 1 2 3, moving 1 behind 3 leaves 2 3, finds 3 at position 1 and inserts at
            // 2, giving 2 3 1.
            index = anchor ? position(*anchor) + 1 : 0;
            account.lists.insert(account.lists.begin() + static_cast<std::ptrdiff_t>(index), moved);
            change = true;
        }
    }
    if (change)
        changed(account);
    return Reply::json(200, stateJson(account));
}

Reply Service::deleteList(Account& account, int64_t id)
{
    if (!findList(account, id))
        return Reply::error(404, "List not found");
    std::erase_if(account.lists, [&](const ListRecord& l) { return l.id == id; });
    // Tasks go with their list, open and done alike, so no task is left naming a list that is
    // gone. Inbox tasks have an empty listId and never equal id.
    std::erase_if(account.tasks, [&](const TaskRecord& t) { return t.listId == id; });
    changed(account);
    return Reply::json(200, stateJson(account));
}

Reply Service::moveListToInbox(Account& account, int64_t id)
{
    if (!findList(account, id))
        return Reply::error(404, "List not found");
    // The list's tasks, open and done, go to the top of the Inbox in their order.
    const auto firstOther = std::stable_partition(account.tasks.begin(), account.tasks.end(),
                                                  [&](const TaskRecord& t) { return t.listId == id; });
    // stable_partition moves the list's tasks to the front and keeps the order in both groups: x1
    // a x2 b becomes x1 x2 a b. An iterator still at the beginning means the list had no tasks,
    // and nothing is marked as changed. The list itself stays, now empty.
    if (firstOther != account.tasks.begin()) {
        const int64_t now = m_clock.now();
        for (auto it = account.tasks.begin(); it != firstOther; ++it) {
            it->listId.reset();
            it->updatedAt = now;
        }
        changed(account);
    }
    return Reply::json(200, stateJson(account));
}

// An empty id means the Inbox: two empty optionals compare equal, so a single comparison serves
// both cases. The revision rises only if a task was removed.
Reply Service::clearDone(Account& account, std::optional<int64_t> id)
{
    if (id && !findList(account, *id))
        return Reply::error(404, "List not found");
    if (std::erase_if(account.tasks, [&](const TaskRecord& t) { return t.done && t.listId == id; }) > 0)
        changed(account);
    return Reply::json(200, stateJson(account));
}

// Optional values are left out rather than sent as null, so a reader must test whether the key is
// there.
Json Service::taskJson(const Account& account, const TaskRecord& task) const
{
    Json out{{"id", task.id}, {"title", task.title}, {"done", task.done}};
    if (task.note)
        out["note"] = *task.note;
    if (task.due)
        out["due"] = *task.due;
    if (task.listId) {
        out["list_id"] = *task.listId;
        if (const ListRecord* list = findList(account, *task.listId))
            out["list"] = list->name;
    }
    if (task.doneAt)
        out["done_at"] = formatDateTime(*task.doneAt);
    out["created_at"] = formatDateTime(task.createdAt);
    out["updated_at"] = formatDateTime(task.updatedAt);
    return out;
}

Json Service::stateJson(const Account& account) const
{
    const std::string day = today(account);
    int64_t dueToday = 0, overdue = 0, inbox = 0, inboxDone = 0;
    // Open count first, done count second, per list id. operator[] starts a missing entry at 0 and
    // 0.
    std::map<int64_t, std::pair<int64_t, int64_t>> perList;
    for (const TaskRecord& task : account.tasks) {
        if (!task.done && task.due) {
            // The comparisons add 0 or 1. A task due today is not overdue, so the two counts do
            // not overlap; their sum is the length of the "today" view.
            dueToday += *task.due == day;
            overdue += *task.due < day;
        }
        if (!task.listId)
            (task.done ? inboxDone : inbox) += 1;
        else
            (task.done ? perList[*task.listId].second : perList[*task.listId].first) += 1;
    }
    Json lists = Json::array();
    for (const ListRecord& list : account.lists) {
        // A list without tasks has no entry yet; operator[] creates one here, so the list is still
        // reported with zeros.
        const auto counts = perList[list.id];
        lists.push_back(Json{{"id", list.id}, {"name", list.name}, {"open", counts.first}, {"done", counts.second}});
    }
    return Json{{"rev", account.rev},
                {"now", formatDateTime(m_clock.now())},
                {"today", day},
                {"tz", account.tz},
                {"counts", Json{{"today", dueToday}, {"overdue", overdue}, {"inbox", inbox}, {"inbox_done", inboxDone}}},
                {"lists", lists}};
}

Json Service::meJson(const Account& account) const
{
    Json out{{"account_id", account.id}, {"email", account.email}, {"tz", account.tz}, {"week_start", account.weekStart}};
    if (account.name)
        out["name"] = *account.name;
    if (account.picture)
        out["picture"] = *account.picture;
    return out;
}

// Adds the demo lists and tasks to what the account already has and raises the revision once at
// the end. Days and times are set relative to now, so the demo looks current whenever it is made.
void Service::seedDemo(Account& account)
{
    const int64_t now = m_clock.now();
    const std::string day = today(account);
    std::map<std::string, int64_t> listIds;
    for (const std::string& name : demoLists()) {
        account.lists.push_back(ListRecord{m_nextListId++, name});
        listIds[name] = account.lists.back().id;
    }
    // The table lists tasks top first; each insert goes to the top, so insert from the bottom.
    const std::vector<DemoTask>& tasks = demoTasks();
    for (auto it = tasks.rbegin(); it != tasks.rend(); ++it) {
        TaskRecord task;
        task.id = newUuid();
        task.title = it->title;
        if (!it->note.empty())
            task.note = it->note;
        if (it->dueInDays)
            task.due = addDays(day, *it->dueInDays);
        // The table must name lists that demoLists contains, otherwise at() throws.
        if (!it->list.empty())
            task.listId = listIds.at(it->list);
        task.createdAt = now - 14 * 86400;
        task.updatedAt = task.createdAt;
        if (it->doneDaysAgo) {
            task.done = true;
            task.doneAt = now - *it->doneDaysAgo * 86400;
            task.updatedAt = *task.doneAt;
            // Because the loop runs from the bottom, a task higher in the table gets a higher
            // number. Of two tasks done the same number of days ago, the higher one is thus listed
            // first in the done view.
            task.doneOrder = m_nextDoneOrder++;
        }
        account.tasks.insert(account.tasks.begin(), task);
    }
    changed(account);
}

}  // namespace devserver
