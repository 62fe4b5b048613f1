#pragma once

#include "Http.h"

#include <cstdint>
#include <optional>
#include <variant>
#include <string>
#include <vector>

namespace devserver {

// One injected fault: what happens to the next `remaining` requests that match it.
struct FaultRule {
    enum class Action { Answer, Drop, Hold, Delay };

    uint64_t id = 0;
    std::string method;  // empty: any method
    std::string path;    // lower-cased; a final "*" matches any rest
    int remaining = 1;
    Action action = Action::Answer;
    int status = 500;
    std::string body;
    std::string contentType;
    bool apply = false;  // handle the request first, then let the fault take the answer
    int64_t delayMs = 0;

    bool matches(const Request& request) const;
    Reply answer() const;
    Json toJson() const;
};

class Faults {
public:
    // A rule from its JSON description, or the reason it cannot be one.
    std::variant<FaultRule, std::string> parse(const Json& shape);
    uint64_t add(FaultRule rule);
    // The first rule that matches, used up by one; none when no rule matches.
    std::optional<FaultRule> take(const Request& request);
    Json toJson() const;
    void clear() { m_rules.clear(); }

private:
    std::vector<FaultRule> m_rules;
    uint64_t m_nextId = 1;
};

}  // namespace devserver
