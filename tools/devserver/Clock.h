#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace devserver {

// The server's notion of "now", in whole seconds since the epoch. Tests freeze and move it so
// that "today", due dates and done days are deterministic; otherwise it follows the system clock.
class Clock {
public:
    int64_t now() const;
    void freeze(int64_t seconds);
    void advance(int64_t seconds);
    void thaw();
    bool frozen() const { return m_frozen.has_value(); }

private:
    std::optional<int64_t> m_frozen;
};

// RFC 3339 in UTC with "Z" and no fractional seconds, the one form the client reads.
std::string formatDateTime(int64_t seconds);
// Accepts "Z" or a signed hours:minutes offset; fractional seconds are refused.
std::optional<int64_t> parseDateTime(std::string_view text);

// "YYYY-MM-DD" naming a real Gregorian day.
bool isDay(std::string_view text);
std::string dayString(int64_t year, unsigned month, unsigned day);
std::string addDays(std::string_view day, int64_t days);

// An IANA zone name that the system's time-zone database holds.
bool isTimeZone(std::string_view name);
// The calendar day of an instant in a zone. Not thread-safe: callers hold the server's lock.
std::string dayIn(int64_t seconds, const std::string& zone);

}  // namespace devserver
