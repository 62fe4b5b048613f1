#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace devserver {

using Json = nlohmann::json;
using Params = std::vector<std::pair<std::string, std::string>>;

// One request as the handlers see it, independent of the HTTP library.
struct Request {
    std::string method;
    std::string target;          // exactly as it came on the request line
    std::string path;            // the target before "?", percent-decoded
    Params query;                // form-decoded items of the target's query, in order
    Params headers;              // names lower-cased, in arrival order
    std::string body;

    std::optional<std::string> header(std::string_view name) const;
};

struct Reply {
    int status = 200;
    std::string body;
    std::string contentType;
    Params headers;

    static Reply json(int status, const Json& value);
    static Reply error(int status, std::string_view detail);
    static Reply empty(int status);
};

// Serialises any value, replacing bytes that are not UTF-8 instead of throwing.
std::string dump(const Json& value);

std::string percentDecode(std::string_view text, bool plusIsSpace);
// Keeps only the unreserved characters of RFC 3986; everything else, "+" included, is escaped.
std::string percentEncode(std::string_view text);
// "a=1&b=2" as in application/x-www-form-urlencoded: "+" is a space, "%2B" a plus sign.
Params parseForm(std::string_view text);
std::string formEncode(const Params& items);

Request makeRequest(std::string method, std::string target, Params headers, std::string body);

std::string_view reasonPhrase(int status);

}  // namespace devserver
