/*
 * Supplies the server's time and the calendar arithmetic around it. Clock answers with a frozen
 * instant if one is set and with system time otherwise. The free functions turn seconds into UTC
 * text and back through a count of days since 1970-01-01, which daysFromCivil and civilFromDays
 * convert in opposite directions, and readDay checks the dates that come in as text. Named zones
 * go through the C library's process-wide TZ setting, so a name must pass isTimeZone before dayIn
 * gets it.
 */
#include "Clock.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>

namespace devserver {

namespace {

// Howard Hinnant's civil-calendar algorithms: exact for the whole proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, so January and February belong to the year before and a leap
    // day comes last, where it shifts no other month.
    y -= m <= 2;
    // Division in C++ rounds towards zero; the shift by 399 makes it round down for negative
    // years, so year -1 falls in era -1 and not 0.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // The 153 days of five months from March on give each month's start: April yields (153 * 1 +
    // 2) / 5 = 31, the length of March.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    // For that last date era is 4 and doe 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // The divisions take out leap days before dividing by 365. Day 1460 is the leap day that ends
    // year 3: (1460 - 1) / 365 gives 3, where 1460 / 365 would give 4.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

unsigned daysInMonth(int64_t y, unsigned m)
{
    static const unsigned lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0))
        return 29;
    return lengths[m - 1];
}

// On failure value may hold a part of the number, so callers use it only after true.
bool digits(std::string_view text, size_t from, size_t count, int64_t& value)
{
    if (from + count > text.size())
        return false;
    value = 0;
    for (size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// Looks at the first ten characters and ignores the rest, so a caller that wants a bare day checks
// the length itself. The outputs change only on success.
bool readDay(std::string_view text, int64_t& y, unsigned& m, unsigned& d)
{
    int64_t year = 0, month = 0, day = 0;
    if (text.size() < 10 || text[4] != '-' || text[7] != '-')
        return false;
    if (!digits(text, 0, 4, year) || !digits(text, 5, 2, month) || !digits(text, 8, 2, day))
        return false;
    if (year < 1 || month < 1 || month > 12 || day < 1)
        return false;
    // Comes after the month check, because daysInMonth uses the month as an index into its table.
    if (static_cast<unsigned>(day) > daysInMonth(year, static_cast<unsigned>(month)))
        return false;
    y = year;
    m = static_cast<unsigned>(month);
    d = static_cast<unsigned>(day);
    return true;
}

}  // namespace

int64_t Clock::now() const
{
    if (m_frozen)
        return *m_frozen;
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void Clock::freeze(int64_t seconds)
{
    m_frozen = seconds;
}

void Clock::advance(int64_t seconds)
{
    // Also stops a running clock: at system time 1000, advancing by 60 freezes it at 1060.
    m_frozen = now() + seconds;
}

void Clock::thaw()
{
    m_frozen.reset();
}

std::string formatDateTime(int64_t seconds)
{
    // Rounds down for instants before 1970, so that rest stays within 0 to 86399. Second -1 gives
    // day -1 and rest 86399, which is 1969-12-31T23:59:59Z.
    const int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    const int64_t rest = seconds - days * 86400;
    int64_t y = 0;
    unsigned m = 0, d = 0;
    civilFromDays(days, y, m, d);
    char text[40];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", static_cast<long long>(y), m, d,
                  static_cast<long long>(rest / 3600), static_cast<long long>(rest / 60 % 60),
                  static_cast<long long>(rest % 60));
    return text;
}

std::optional<int64_t> parseDateTime(std::string_view text)
{
    int64_t y = 0;
    unsigned m = 0, d = 0;
    int64_t hour = 0, minute = 0, second = 0;
    // Twenty characters are the shortest form, ending in "Z". The check also covers the fixed
    // positions read below.
    if (text.size() < 20 || !readDay(text, y, m, d))
        return std::nullopt;
    if ((text[10] != 'T' && text[10] != 't') || text[13] != ':' || text[16] != ':')
        return std::nullopt;
    if (!digits(text, 11, 2, hour) || !digits(text, 14, 2, minute) || !digits(text, 17, 2, second))
        return std::nullopt;
    if (hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    int64_t offset = 0;
    // Whatever follows the seconds must be a zone in full, which is how a fraction such as ".5Z"
    // gets refused.
    const std::string_view zone = text.substr(19);
    if (zone == "Z" || zone == "z") {
        offset = 0;
    } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
        int64_t oh = 0, om = 0;
        if (!digits(zone, 1, 2, oh) || !digits(zone, 4, 2, om) || oh > 23 || om > 59)
            return std::nullopt;
        offset = (oh * 60 + om) * 60 * (zone[0] == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    // Local time is ahead of UTC by the offset, so it is subtracted: 12:00:00+02:00 has an offset
    // of 7200 and becomes 10:00:00Z.
    return daysFromCivil(y, m, d) * 86400 + hour * 3600 + minute * 60 + second - offset;
}

bool isDay(std::string_view text)
{
    int64_t y = 0;
    unsigned m = 0, d = 0;
    return text.size() == 10 && readDay(text, y, m, d);
}

std::string dayString(int64_t year, unsigned month, unsigned day)
{
    char text[24];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02u", static_cast<long long>(year), month, day);
    return text;
}

std::string addDays(std::string_view day, int64_t days)
{
    int64_t y = 0;
    unsigned m = 0, d = 0;
    // The day must be one that isDay accepts, since a refusal is not reported from here.
    readDay(day, y, m, d);
    // The day count is worked out before the same variables are written. Going through it carries
    // over months: 2024-02-28 plus 2 is 2024-03-01.
    civilFromDays(daysFromCivil(y, m, d) + days, y, m, d);
    return dayString(y, m, d);
}

// The name becomes part of a file path, so empty, "." and ".." parts and a leading slash are
// refused to keep it inside the zone folder.
bool isTimeZone(std::string_view name)
{
    if (name.empty() || name.size() > 64 || name.front() == '/' || name.back() == '/')
        return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos)
            end = name.size();
        const std::string_view part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        for (const char c : part) {
            const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
                || c == '_' || c == '-' || c == '+';
            if (!allowed)
                return false;
        }
        start = end + 1;
    }
    std::ifstream file("/usr/share/zoneinfo/" + std::string(name), std::ios::binary);
    char magic[4] = {};
    // Compiled zone files begin with these four bytes. A folder such as Europe passes the name
    // check but cannot be read, so it is no zone.
    return file.read(magic, 4) && std::string_view(magic, 4) == "TZif";
}

std::string dayIn(int64_t seconds, const std::string& zone)
{
    // glibc converts in a named zone only through TZ; the name was checked by isTimeZone.
    const std::string value = ":" + zone;
    setenv("TZ", value.c_str(), 1);
    // localtime_r need not look at TZ again by itself, so the new value is loaded explicitly. It
    // stays set for the whole process afterwards.
    tzset();
    const auto time = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&time, &local);
    return dayString(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                     static_cast<unsigned>(local.tm_mday));
}

}  // namespace devserver
