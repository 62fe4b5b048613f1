/*
 * Gives the fuzz targets one test of whether two decoded records match, field by field, so a field
 * missing from a comparison here goes unchecked there.
 */
#pragma once

#include "api/API.h"
#include "api/Records.h"

// Field-by-field equality for the records that deliberately have none. Dates compare by instant.

namespace fuzz {

inline bool same(const State& a, const State& b)
{
    return a.rev == b.rev && a.now == b.now && a.today == b.today && a.tz == b.tz && a.counts == b.counts
        && a.lists == b.lists;
}

inline bool same(const Me& a, const Me& b)
{
    return a.accountId == b.accountId && a.email == b.email && a.name == b.name && a.picture == b.picture
        && a.tz == b.tz && a.weekStart == b.weekStart;
}

inline bool same(const std::optional<State>& a, const std::optional<State>& b)
{
    // Two absent states match, one absent and one present do not. The first test guarantees that b
    // holds a value whenever a does, so both can be dereferenced. The State overload must stay
    // declared above, or this call would convert back to optionals and recurse.
    return a.has_value() == b.has_value() && (!a || same(*a, *b));
}

inline bool same(const API::Page& a, const API::Page& b)
{
    return a.tasks == b.tasks && a.nextOffset == b.nextOffset && a.rev == b.rev;
}

}  // namespace fuzz
