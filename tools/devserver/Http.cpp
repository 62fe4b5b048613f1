/*
 * Builds the request that the handlers see from its raw parts, and the replies they give back,
 * with the URL coding both sides need. makeRequest splits the target at the question mark, decodes
 * the path by itself and gives the query to parseForm, which cuts items apart before percentDecode
 * touches them. JSON replies go through dump, so a stray byte in some text cannot make an answer
 * throw. The functions share no state.
 */
#include "Http.h"

#include <cctype>

namespace devserver {

namespace {

// Yields 0 to 15, or -1 for any other character; percentDecode then leaves the escape as it
// stands.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

// Compares exactly, so the name must be given in lower case, the form makeRequest stores. If a
// header came twice, the first one wins.
std::optional<std::string> Request::header(std::string_view name) const
{
    for (const auto& [key, value] : headers) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

Reply Reply::json(int status, const Json& value)
{
    Reply reply;
    reply.status = status;
    reply.body = dump(value);
    reply.contentType = "application/json";
    return reply;
}

Reply Reply::error(int status, std::string_view detail)
{
    return json(status, Json{{"detail", std::string(detail)}});
}

Reply Reply::empty(int status)
{
    Reply reply;
    reply.status = status;
    return reply;
}

std::string dump(const Json& value)
{
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string percentDecode(std::string_view text, bool plusIsSpace)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // An escape needs two more characters: in "a%4" the test is 1 + 2 < 3, so the percent sign
        // is copied as it is. "%2F" gives 2 * 16 + 15 = 47, a slash.
        if (c == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(plusIsSpace && c == '+' ? ' ' : c);
    }
    return out;
}

std::string percentEncode(std::string_view text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // A plain char may be negative, which isalnum does not accept and which would spoil the
        // table index below.
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(digits[byte >> 4]);
            out.push_back(digits[byte & 15]);
        }
    }
    return out;
}

Params parseForm(std::string_view text)
{
    Params items;
    size_t start = 0;
    // The test is <= because start ends at size() + 1. Empty pieces, as in "a=1&&b=2", are
    // dropped.
    while (start <= text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view piece = text.substr(start, end - start);
        if (!piece.empty()) {
            // Decoding comes after the split, so "a=b%26c" stays one item with the value "b&c".
            const size_t equals = piece.find('=');
            if (equals == std::string_view::npos)
                items.emplace_back(percentDecode(piece, true), std::string());
            else
                items.emplace_back(percentDecode(piece.substr(0, equals), true),
                                   percentDecode(piece.substr(equals + 1), true));
        }
        start = end + 1;
    }
    return items;
}

std::string formEncode(const Params& items)
{
    std::string out;
    for (const auto& [name, value] : items) {
        if (!out.empty())
            out.push_back('&');
        out += percentEncode(name) + "=" + percentEncode(value);
    }
    return out;
}

Request makeRequest(std::string method, std::string target, Params headers, std::string body)
{
    Request request;
    request.method = std::move(method);
    request.target = std::move(target);
    const size_t question = request.target.find('?');
    // This view points into request.target, which must stay unchanged until path and query are
    // read.
    const std::string_view raw(request.target);
    // Without a "?" the position is npos and substr takes the whole target. A plus sign in a path
    // stands for itself.
    request.path = percentDecode(raw.substr(0, question), false);
    if (question != std::string::npos)
        request.query = parseForm(raw.substr(question + 1));
    for (auto& [name, value] : headers) {
        // Request::header relies on this lower case for its exact comparison.
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    request.headers = std::move(headers);
    request.body = std::move(body);
    return request;
}

std::string_view reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Unknown Status";
    }
}

}  // namespace devserver
