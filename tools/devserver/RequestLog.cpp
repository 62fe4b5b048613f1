/*
 * Keeps a bounded history of requests and hands it out as JSON. add stores a request and returns
 * its number, finish later fills in the outcome under that number, and since lists what came after
 * a given number. Entries stay in rising order of number.
 */
#include "RequestLog.h"

#include <algorithm>

namespace devserver {

namespace {

constexpr size_t maxEntries = 20000;
// Enough for any body the client sends; keeps a flood of large bodies from filling the memory.
constexpr size_t maxBody = 64 * 1024;

}  // namespace

uint64_t RequestLog::add(const Request& request)
{
    // At the limit the oldest entry goes, so the log never holds more than maxEntries.
    if (m_entries.size() >= maxEntries)
        m_entries.pop_front();
    // Status 0 marks an entry not finished yet. The truncated flag must be taken from the original
    // size, before the resize below.
    m_entries.push_back(Entry{m_nextSeq, request, 0, false, request.body.size() > maxBody});
    m_entries.back().request.body.resize(std::min(request.body.size(), maxBody));
    return m_nextSeq++;
}

void RequestLog::finish(uint64_t seq, int status, bool dropped)
{
    // Searches from the newest end, where a request just answered is likely to be. If the entry
    // was evicted or cleared meanwhile, nothing happens.
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        if (it->seq == seq) {
            it->status = status;
            it->dropped = dropped;
            return;
        }
    }
}

Json RequestLog::since(uint64_t seq) const
{
    Json out = Json::array();
    for (const Entry& entry : m_entries) {
        if (entry.seq <= seq)
            continue;
        const std::string& target = entry.request.target;
        const size_t question = target.find('?');
        Json headers = Json::object();
        for (const auto& [name, value] : entry.request.headers) {
            // A JSON object holds one value per name, so repeated headers are joined: "a" and "b"
            // become "a, b".
            if (headers.contains(name))
                headers[name] = headers[name].get<std::string>() + ", " + value;
            else
                headers[name] = value;
        }
        out.push_back(Json{{"seq", entry.seq},
                           {"method", entry.request.method},
                           {"target", target},
                           {"path", target.substr(0, question)},
                           {"query", question == std::string::npos ? std::string() : target.substr(question + 1)},
                           {"headers", headers},
                           {"body", entry.request.body},
                           {"body_truncated", entry.truncated},
                           {"status", entry.status},
                           {"dropped", entry.dropped}});
    }
    return out;
}

}  // namespace devserver
