// The UTF-8 keyword forms: their bytes and what the candidate scans look for.
#include "match/exact_search.h"

#include <algorithm>

namespace norvex {

// Skip characters before the first other character stay in `bytes` and must match exactly; later
// runs leave only a gap. For "a", two spaces, "b", space, `bytes` is "ab" and `gaps` is {1}.
ExactKeywordU MakeExactKeywordU(const std::string& keyword) {
    ExactKeywordU result;
    const std::string given = keyword.substr(0, keyword.find('\0'));
    const AnsiText text{reinterpret_cast<const uint8_t*>(given.data()), given.size()};
    bool other_seen = false;
    for (size_t p = 0; p < given.size();) {
        const size_t skip = Utf8SkipLength(text, p);
        if (skip != 0 && other_seen) {
            // A run of skip characters records its offset once, which keeps `gaps` strictly
            // ascending as MatchLooseU needs.
            if (result.gaps.empty() || result.gaps.back() != result.bytes.size()) result.gaps.push_back(result.bytes.size());
            p += skip;
            continue;
        }
        const size_t length = skip != 0 ? skip : 1;
        result.bytes.append(given, p, length);
        other_seen = other_seen || skip == 0;
        p += length;
    }
    // A gap at the end would only stretch the span over skip characters after the hit.
    if (!result.gaps.empty() && result.gaps.back() == result.bytes.size()) result.gaps.pop_back();
    const size_t head = result.HeadLength();
    for (size_t k = 0; k < kExactOffsetsU.size(); ++k) {
        if (kExactOffsetsU[k] < head) {
            result.scan.at[k].Add(static_cast<uint8_t>(result.bytes[kExactOffsetsU[k]]));
        } else {
            // From the first gap on, or past the keyword's end, the text's byte is not fixed, so
            // the scan must accept any value here.
            result.scan.at[k].AddAll();
        }
    }
    return result;
}

void AddHitPrefixes(const ExactKeywordU& keyword, PrefixTable& table) {
    uint16_t units[PrefixTable::kPrefixUnits];
    const size_t count = std::min(keyword.HeadLength(), PrefixTable::kPrefixUnits);
    // The cast keeps bytes from 0x80 up from being sign-extended into the 16-bit unit.
    for (size_t k = 0; k < count; ++k) units[k] = static_cast<uint8_t>(keyword.bytes[k]);
    if (count > 0) table.Add(units, count);
}

bool SameHitPrefixes(const ExactKeywordU& a, const ExactKeywordU& b) {
    const size_t units = PrefixTable::kPrefixUnits;
    // A shorter head answers false, which costs at most a repeated add.
    return a.HeadLength() >= units && b.HeadLength() >= units && a.bytes.compare(0, units, b.bytes, 0, units) == 0;
}

bool MatchLooseU(const AnsiText& text, size_t start, const ExactKeywordU& keyword, size_t* span) {
    size_t cur = start;
    size_t gap = 0;
    for (size_t i = 0; i < keyword.bytes.size(); ++i) {
        if (gap < keyword.gaps.size() && keyword.gaps[gap] == i) {
            // Taking the whole run needs no backtracking, as the keyword byte after a gap begins
            // no skip character.
            ++gap;
            while (const size_t skip = Utf8SkipLength(text, cur)) cur += skip;
        }
        if (cur >= text.length || text.data[cur] != static_cast<uint8_t>(keyword.bytes[i])) return false;
        ++cur;
    }
    *span = cur - start;
    return true;
}

}  // namespace norvex
