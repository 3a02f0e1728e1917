// What the first three units of a loose keyword's hit can be: the per-keyword test behind the candidate scan.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "match/match_text.h"

namespace norvex {

// Units a hit may hold at one offset from its start: up to two keyword units
// (compared as (unit | fold) == target; a fold of 0x20 accepts both letter
// cases, since x | 0x20 equals a lower-case letter only for that letter and
// its capital) and, when `skip`, the skip characters.
template <class Unit>
struct UnitSet {
    bool skip = false;
    int count = 0;
    Unit target[2] = {0, 0};
    Unit fold[2] = {0x20, 0x20};   // an unused slot never matches: x | 0x20 is never 0

    bool Has(Unit c) const {
        for (int i = 0; i < count; ++i) {
            if (Unit(c | fold[i]) == target[i]) return true;
        }
        return skip && IsSkipChar(c);
    }
};

// A position p is a candidate when text[p] is the keyword's first unit and,
// as far as known, text[p+1] and text[p+2] are units a hit can hold there.
template <class Unit>
struct CandidateFilter {
    UnitSet<Unit> first;
    bool has_second = false;
    UnitSet<Unit> second;
    bool has_third = false;
    UnitSet<Unit> third;
};

// Adds a keyword unit under ASCII case folding; false when the set is full.
template <class Unit>
inline bool AddUnit(UnitSet<Unit>& set, Unit unit) {
    const Unit lower = FoldAscii(unit);
    const Unit fold = (lower >= 'a' && lower <= 'z') ? Unit(0x20) : Unit(0);
    for (int i = 0; i < set.count; ++i) {
        if (set.target[i] == lower && set.fold[i] == fold) return true;
    }
    if (set.count == 2) return false;
    set.target[set.count] = lower;
    set.fold[set.count] = fold;
    ++set.count;
    return true;
}

// The filter of a keyword (CharCount, CharLength, CharUnit) whose characters
// all have units and whose first unit is no skip character. It follows the
// ways a hit can go on after its first unit: skip characters between
// characters, the next unit of the keyword, or anything once it is complete.
template <class Unit, class Keyword>
CandidateFilter<Unit> MakeCandidateFilter(const Keyword& keyword) {
    struct Place {
        size_t i, j;   // next: unit j of character i; i == CharCount(): the hit is complete
    };
    const size_t count = keyword.CharCount();
    const auto advance = [&](Place place) {
        if (++place.j == keyword.CharLength(place.i)) {
            ++place.i;
            place.j = 0;
        }
        return place;
    };
    // Adds what may stand at `place` to `set` and the places after it to `next`;
    // false when anything may stand there.
    const auto step = [&](Place place, UnitSet<Unit>& set, std::vector<Place>& next) {
        if (place.i == count) return false;
        if (place.j == 0 && place.i > 0) {
            set.skip = true;
            next.push_back(place);
        }
        if (!AddUnit(set, keyword.CharUnit(place.i, place.j))) return false;
        next.push_back(advance(place));
        return true;
    };

    CandidateFilter<Unit> filter;
    AddUnit(filter.first, keyword.CharUnit(0, 0));
    std::vector<Place> after_first;
    filter.has_second = step(advance(Place{0, 0}), filter.second, after_first);
    if (!filter.has_second) return filter;
    std::vector<Place> after_second;
    filter.has_third = true;
    for (const Place place : after_first) filter.has_third = filter.has_third && step(place, filter.third, after_second);
    return filter;
}

template <class Text>
inline bool IsCandidate(const Text& text, size_t p, const CandidateFilter<typename Text::Unit>& f) {
    if (!f.first.Has(text.At(p))) return false;
    if (f.has_second && !f.second.Has(text.At(p + 1))) return false;
    return !f.has_third || f.third.Has(text.At(p + 2));
}

}  // namespace norvex
