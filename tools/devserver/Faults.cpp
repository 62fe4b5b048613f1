/*
 * Turns JSON descriptions into fault rules and picks the rule that decides what happens to a
 * request. A description goes through parse, which checks it without storing anything; add then
 * stores the rule and gives it an id, and take hands out a copy for a matching request while
 * counting the stored one down. The rules sit in a vector in the order they were added, which is
 * also the order in which they are tried. There is no locking here, so callers must serialise the
 * calls.
 */
#include "Faults.h"

#include "Text.h"

#include <cctype>

namespace devserver {

namespace {

const char* actionName(FaultRule::Action action)
{
    switch (action) {
    case FaultRule::Action::Answer: return "status";
    case FaultRule::Action::Drop: return "drop";
    case FaultRule::Action::Hold: return "hold";
    case FaultRule::Action::Delay: return "delay";
    }
    return "status";
}

}  // namespace

// Expects the form parse produces: an upper-case method, or empty for any, and a lower-case path.
// The request's path is lowered here to match, while its method is compared as it stands.
bool FaultRule::matches(const Request& request) const
{
    if (!method.empty() && method != request.method)
        return false;
    const std::string path = lowerAscii(request.path);
    if (!this->path.empty() && this->path.back() == '*')
        return path.compare(0, this->path.size() - 1, this->path, 0, this->path.size() - 1) == 0;
    return path == this->path;
}

Reply FaultRule::answer() const
{
    Reply reply;
    reply.status = status;
    reply.body = body;
    reply.contentType = contentType;
    return reply;
}

Json FaultRule::toJson() const
{
    Json out{{"id", id},           {"method", method.empty() ? "*" : method}, {"path", path},
             {"count", remaining}, {"action", actionName(action)},           {"apply", apply}};
    if (action == Action::Answer) {
        out["status"] = status;
        out["body"] = body;
        out["content_type"] = contentType;
    }
    if (delayMs > 0)
        out["delay_ms"] = delayMs;
    return out;
}

std::variant<FaultRule, std::string> Faults::parse(const Json& shape)
{
    if (!shape.is_object())
        return std::string("Body must be a JSON object");
    FaultRule rule;
    // Null means the key is absent. A key holding a JSON null still yields a pointer, so "method":
    // null is refused rather than taken as the default.
    const auto text = [&](const char* key) -> const Json* {
        const auto it = shape.find(key);
        return it == shape.end() ? nullptr : &*it;
    };
    if (const Json* method = text("method")) {
        if (!method->is_string())
            return std::string("method must be a string");
        rule.method = method->get<std::string>();
        for (char& c : rule.method)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (rule.method == "*")
            rule.method.clear();
    }
    const Json* path = text("path");
    if (!path || !path->is_string() || path->get<std::string>().empty() || path->get<std::string>()[0] != '/')
        return std::string("path must be a string starting with /");
    rule.path = lowerAscii(path->get<std::string>());
    if (const Json* count = text("count")) {
        // The range is checked at 64 bits before the value is narrowed to int, so a huge number is
        // refused instead of wrapping into a valid count.
        if (!count->is_number_integer() || count->get<int64_t>() < 1 || count->get<int64_t>() > 1000000)
            return std::string("count must be a whole number of 1 or more");
        rule.remaining = count->get<int>();
    }
    const Json* action = text("action");
    const std::string name = action && action->is_string() ? action->get<std::string>() : "status";
    if (action && !action->is_string())
        return std::string("action must be a string");
    if (name == "status")
        rule.action = FaultRule::Action::Answer;
    else if (name == "drop")
        rule.action = FaultRule::Action::Drop;
    else if (name == "hold")
        rule.action = FaultRule::Action::Hold;
    else if (name == "delay")
        rule.action = FaultRule::Action::Delay;
    else
        return std::string("action must be status, drop, hold or delay");
    if (const Json* status = text("status")) {
        if (!status->is_number_integer() || status->get<int64_t>() < 100 || status->get<int64_t>() > 599)
            return std::string("status must be a whole number from 100 to 599");
        rule.status = status->get<int>();
    }
    // The default body is built from the status, so status has to be read first. A string body is
    // sent as plain text; other JSON, even null, is dumped as JSON.
    const Json* body = text("body");
    if (!body) {
        rule.body = dump(Json{{"detail", std::string(reasonPhrase(rule.status))}});
        rule.contentType = "application/json";
    } else if (body->is_string()) {
        rule.body = body->get<std::string>();
        rule.contentType = "text/plain; charset=utf-8";
    } else {
        rule.body = dump(*body);
        rule.contentType = "application/json";
    }
    // Read after the body so that an explicit type replaces the one the body implied. Line breaks
    // are refused because they would end the header line early.
    if (const Json* type = text("content_type")) {
        if (!type->is_string() || type->get<std::string>().find_first_of("\r\n") != std::string::npos)
            return std::string("content_type must be a string");
        rule.contentType = type->get<std::string>();
    }
    if (const Json* apply = text("apply")) {
        if (!apply->is_boolean())
            return std::string("apply must be true or false");
        rule.apply = apply->get<bool>();
    }
    if (const Json* delay = text("delay_ms")) {
        if (!delay->is_number_integer() || delay->get<int64_t>() < 0 || delay->get<int64_t>() > 60000)
            return std::string("delay_ms must be a whole number from 0 to 60000");
        rule.delayMs = delay->get<int64_t>();
    }
    return rule;
}

uint64_t Faults::add(FaultRule rule)
{
    // Ids come from a counter that clear() leaves alone, so a rule added after a clear does not
    // reuse an earlier id.
    rule.id = m_nextId++;
    m_rules.push_back(std::move(rule));
    return m_rules.back().id;
}

std::optional<FaultRule> Faults::take(const Request& request)
{
    for (auto it = m_rules.begin(); it != m_rules.end(); ++it) {
        if (!it->matches(request))
            continue;
        // Copied before the countdown because erase destroys the stored rule. With a count of 2,
        // the first call returns a copy showing 2 and leaves 1; the second returns a copy showing
        // 1 and removes the rule.
        FaultRule rule = *it;
        if (--it->remaining <= 0)
            m_rules.erase(it);
        return rule;
    }
    return std::nullopt;
}

Json Faults::toJson() const
{
    Json out = Json::array();
    for (const FaultRule& rule : m_rules)
        out.push_back(rule.toJson());
    return out;
}

}  // namespace devserver
