#pragma once

#include "Http.h"

#include <cstdint>
#include <deque>

namespace devserver {

// The requests this server received outside its test controls, as they came, with their answers.
class RequestLog {
public:
    uint64_t add(const Request& request);
    void finish(uint64_t seq, int status, bool dropped);
    Json since(uint64_t seq) const;
    void clear() { m_entries.clear(); }

private:
    struct Entry {
        uint64_t seq = 0;
        Request request;
        int status = 0;
        bool dropped = false;
        bool truncated = false;
    };

    std::deque<Entry> m_entries;
    uint64_t m_nextSeq = 1;
};

}  // namespace devserver
