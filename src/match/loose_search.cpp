// Splitting keywords for the loose search and comparing them with ANSI and UTF-16 text.
#include "match/loose_search.h"

#include <algorithm>
#include <iterator>

#include "match/gbk_text.h"
#include "text/convert.h"

namespace norvex {

namespace {

// Compares the keyword with the text at `start` character by character,
// stepping over skip characters after its first character. `boundary` is a
// character start at or before `cur`, walked forward to tell whether `cur`
// begins a character.
FindStatus CompareAtA(const AnsiText& text, size_t start, const LooseKeywordA& keyword, size_t* span) {
    const size_t count = keyword.CharCount();
    size_t cur = start;
    size_t boundary = start;
    size_t i = 0;
    for (;;) {
        if (cur >= text.length) return FindStatus::kEnd;
        while (boundary < cur) boundary += GbkCharLength(text, boundary);
        if (boundary != cur) return FindStatus::kNone;
        if (IsGbkSkipChar(text, cur)) {
            if (i == 0) return FindStatus::kNone;
            cur += GbkCharLength(text, cur);
            continue;
        }
        const size_t length = keyword.CharLength(i);
        for (size_t j = 0; j < length; ++j) {
            if (FoldAscii(text.At(cur + j)) != FoldAscii(keyword.CharUnit(i, j))) return FindStatus::kNone;
        }
        cur += length;
        if (++i == count) {
            *span = cur - start;
            return FindStatus::kHit;
        }
    }
}

// The units each of the first `depth` places of a hit can hold: keyword
// units in both letter cases, skip characters between characters (with
// `with_skips`), and anything (`any`) once the keyword may be complete.
template <class Unit>
struct HitPlace {
    bool any = false;
    std::vector<Unit> units;
};

template <class Unit, class Keyword>
std::vector<HitPlace<Unit>> HitPlaces(const Keyword& keyword, size_t depth, bool with_skips) {
    struct Place {
        size_t i, j;   // next: unit j of character i; i == CharCount(): complete
        bool operator==(const Place& other) const { return i == other.i && j == other.j; }
    };
    const Unit skips[] = {0x09, 0x20, 0x0A, 0x0D, sizeof(Unit) == 1 ? Unit(0xA1) : Unit(0xA1A1),
                          sizeof(Unit) == 1 ? Unit(0xA1) : Unit(0x3000)};
    std::vector<HitPlace<Unit>> places(depth);
    std::vector<Place> now = {Place{0, 0}};
    for (size_t d = 0; d < depth; ++d) {
        std::vector<Place> next;
        const auto go = [&](Place place) {
            if (std::find(next.begin(), next.end(), place) == next.end()) next.push_back(place);
        };
        for (const Place place : now) {
            if (place.i == keyword.CharCount()) {
                places[d].any = true;
                go(place);
                continue;
            }
            if (with_skips && place.j == 0 && place.i > 0) {
                places[d].units.insert(places[d].units.end(), std::begin(skips), std::end(skips));
                go(place);
            }
            const Unit unit = keyword.CharUnit(place.i, place.j);
            places[d].units.push_back(unit);
            if (FoldAscii(unit) >= 'a' && FoldAscii(unit) <= 'z') places[d].units.push_back(static_cast<Unit>(unit ^ 0x20));
            go(place.j + 1 == keyword.CharLength(place.i) ? Place{place.i + 1, 0} : Place{place.i, place.j + 1});
        }
        now = next;
    }
    return places;
}

// One byte (at `shift`) of every unit a place can hold.
template <class Unit>
ByteSet PlaceBytes(const HitPlace<Unit>& place, int shift) {
    ByteSet set;
    if (place.any) {
        set.AddAll();
    } else {
        for (const Unit unit : place.units) set.Add(static_cast<uint8_t>(unit >> shift));
    }
    return set;
}

// Adds the first PrefixTable::kPrefixUnits units of every way a hit can go
// (fewer when it is complete by then), a skip character standing as 0x20
// (with `with_skips`; without, the ways without skip characters).
template <class Keyword>
void AddLoosePrefixes(const Keyword& keyword, PrefixTable& table, bool with_skips) {
    struct Path {
        size_t i, j;   // next: unit j of character i; i == CharCount(): complete
        size_t count;
        uint16_t units[PrefixTable::kPrefixUnits];
    };
    std::vector<Path> paths = {Path{0, 0, 0, {}}};
    while (!paths.empty()) {
        Path path = paths.back();
        paths.pop_back();
        if (path.i == keyword.CharCount() || path.count == PrefixTable::kPrefixUnits) {
            table.Add(path.units, path.count);
            continue;
        }
        if (with_skips && path.j == 0 && path.i > 0) {
            Path skip = path;
            skip.units[skip.count++] = 0x20;
            paths.push_back(skip);
        }
        path.units[path.count++] = keyword.CharUnit(path.i, path.j);
        if (++path.j == keyword.CharLength(path.i)) {
            ++path.i;
            path.j = 0;
        }
        paths.push_back(path);
    }
}

// The table entries of a keyword come from its first kPrefixUnits units alone
// once it has that many: the paths above stop there.
template <class Keyword>
bool SameFirstUnits(const Keyword& a, const Keyword& b) {
    size_t units = 0;
    for (size_t i = 0; i < a.CharCount() && i < b.CharCount(); ++i) {
        if (a.CharLength(i) != b.CharLength(i)) return false;
        for (size_t j = 0; j < a.CharLength(i); ++j) {
            if (a.CharUnit(i, j) != b.CharUnit(i, j)) return false;
            if (++units == PrefixTable::kPrefixUnits) return true;
        }
    }
    return false;
}

}  // namespace

LooseKeywordA MakeLooseKeywordA(const std::string& keyword) {
    LooseKeywordA result;
    const nxstring wide = AnsiToWide(keyword.c_str());
    bool first_is_skip = false;
    for (const nxchar unit : wide) {
        const nxchar one[2] = {unit, 0};
        // ANSI code pages keep ASCII as it is: only other units need converting.
        const std::string character = unit < 0x80 ? std::string(1, static_cast<char>(unit)) : WideToAnsi(one);
        const AnsiText text{reinterpret_cast<const uint8_t*>(character.data()), character.size()};
        // The keyword's own skip characters stand for any run of them, none
        // included, as the text's do; a keyword that begins with one never matches.
        if (!character.empty() && GbkCharLength(text, 0) == character.size() && IsGbkSkipChar(text, 0)) {
            if (result.ends.empty()) first_is_skip = true;
            continue;
        }
        result.bytes += character;
        result.ends.push_back(result.bytes.size());
    }
    if (result.bytes.empty() || first_is_skip) {
        result.never = true;
        return result;
    }
    result.regular = true;
    for (size_t i = 0; i < result.CharCount(); ++i) {
        const size_t length = result.CharLength(i);
        result.has_empty_char = result.has_empty_char || length == 0;
        const bool one_char = length == (length > 0 && IsGbkLead(result.CharUnit(i, 0)) ? 2 : 1);
        result.regular = result.regular && one_char;
        if (one_char) {
            const AnsiText character{reinterpret_cast<const uint8_t*>(result.bytes.data()) + result.CharBegin(i), length};
            result.codes.push_back(GbkCharCode(character, 0, length));
        }
    }
    if (!result.regular) result.codes.clear();
    for (auto& set : result.scan.at) set.AddAll();
    if (result.has_empty_char) return result;   // rare: a character without bytes; no filter
    for (const bool skips : {true, false}) {
        KeywordBytes& scan = skips ? result.scan : result.skip_free_scan;
        const std::vector<HitPlace<uint8_t>> places = HitPlaces<uint8_t>(result, kLooseOffsetsA.size(), skips);
        for (size_t d = 0; d < places.size(); ++d) scan.at[d] = PlaceBytes(places[d], 0);
    }
    return result;
}

LooseKeywordW MakeLooseKeywordW(const nxstring& keyword) {
    LooseKeywordW result;
    const nxstring units = keyword.substr(0, keyword.find(nxchar(0)));
    if (units.empty() || IsSkipChar(static_cast<uint16_t>(units[0]))) {
        result.never = true;
        return result;
    }
    // The keyword's own skip units stand for any run of them, none included.
    for (const nxchar unit : units) {
        if (!IsSkipChar(static_cast<uint16_t>(unit))) result.units += unit;
    }
    for (const nxchar unit : result.units) result.codes.push_back(FoldAscii(static_cast<uint16_t>(unit)));
    // Byte offsets 0, 1, 2, 4, 6: unit 0 whole, then the low bytes of units 1 to 3.
    const std::vector<HitPlace<uint16_t>> places = HitPlaces<uint16_t>(result, 4, true);
    result.scan.at[0] = PlaceBytes(places[0], 0);
    result.scan.at[1] = PlaceBytes(places[0], 8);
    for (size_t d = 1; d < places.size(); ++d) result.scan.at[d + 1] = PlaceBytes(places[d], 0);
    return result;
}

void AddHitPrefixes(const LooseKeywordA& keyword, PrefixTable& table) {
    if (keyword.never) return;
    if (keyword.has_empty_char) {
        table.PassAll();
        return;
    }
    AddLoosePrefixes(keyword, table, true);
}

void AddHitPrefixes(const LooseKeywordW& keyword, PrefixTable& table) {
    if (!keyword.never) AddLoosePrefixes(keyword, table, true);
}

bool SameHitPrefixes(const LooseKeywordA& a, const LooseKeywordA& b) {
    return !a.never && !b.never && !a.has_empty_char && !b.has_empty_char && SameFirstUnits(a, b);
}

bool SameHitPrefixes(const LooseKeywordW& a, const LooseKeywordW& b) {
    return !a.never && !b.never && SameFirstUnits(a, b);
}

void AddSkipFreePrefixes(const LooseKeywordA& keyword, PrefixTable& table) {
    if (!keyword.never) AddLoosePrefixes(keyword, table, false);
}

FindStatus MatchLooseA(const AnsiText& text, size_t start, const LooseKeywordA& keyword, size_t* span) {
    if (keyword.never) return FindStatus::kEnd;
    return CompareAtA(text, start, keyword, span);
}

}  // namespace norvex
