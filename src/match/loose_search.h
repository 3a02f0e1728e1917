// The loose keyword search of the ANSI and UTF-16 searchers: letter case folded, skip characters allowed between keyword characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "match/bucket_scan.h"
#include "match/match_text.h"
#include "match/prefix_table.h"
#include "match/search_result.h"
#include "match/unit_filter.h"
#include "base/nxstring.h"

namespace norvex {

// An ANSI keyword split into its characters: the keyword is converted to
// UTF-16 and each unit back to the ANSI code page, one or two bytes each.
struct LooseKeywordA {
    std::string bytes;                 // the characters one after another
    std::vector<size_t> ends;          // end offset of each character in `bytes`
    CandidateFilter<uint8_t> filter;
    bool filtered = false;             // false: every non-skip byte may begin a hit
    bool never = false;                // no position can begin a hit
    KeywordBytes scan;                 // for the bucket scan at kLooseOffsetsA

    size_t CharCount() const { return ends.size(); }
    size_t CharLength(size_t i) const { return ends[i] - CharBegin(i); }
    uint8_t CharUnit(size_t i, size_t j) const { return static_cast<uint8_t>(bytes[CharBegin(i) + j]); }
    size_t CharBegin(size_t i) const { return i == 0 ? 0 : ends[i - 1]; }
};

// A UTF-16 keyword: one unit per character.
struct LooseKeywordW {
    nxstring units;
    CandidateFilter<uint16_t> filter;
    bool never = false;
    KeywordBytes scan;                 // for the bucket scan at kLooseOffsetsW

    size_t CharCount() const { return units.size(); }
    size_t CharLength(size_t) const { return 1; }
    uint16_t CharUnit(size_t i, size_t) const { return units[i]; }
};

// Byte offsets of the bucket scan for each text form.
inline const std::vector<size_t> kLooseOffsetsA = {0, 1, 2, 3};
inline const std::vector<size_t> kLooseOffsetsW = {0, 1, 2, 4, 6};   // unit 0 whole, low bytes of units 1 to 3

LooseKeywordA MakeLooseKeywordA(const std::string& keyword);
LooseKeywordW MakeLooseKeywordW(const nxstring& keyword);

// Adds the starts of the keyword's hits to a kLooseAnsi or kLooseWide table.
void AddHitPrefixes(const LooseKeywordA& keyword, PrefixTable& table);
void AddHitPrefixes(const LooseKeywordW& keyword, PrefixTable& table);

// The loose comparison at one start: kHit with the span, kNone when no hit
// begins there, kEnd when the comparison ran into the end of the text (the
// search then reports nothing more).
FindStatus MatchLooseA(const AnsiText& text, size_t start, const LooseKeywordA& keyword, size_t* span);
FindStatus MatchLooseW(const WideText& text, size_t start, const LooseKeywordW& keyword, size_t* span);

}  // namespace norvex
