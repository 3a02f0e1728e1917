// The loose keyword search of the ANSI and UTF-16 searchers: letter case folded, skip characters allowed between keyword characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "match/candidate_scan.h"
#include "match/match_text.h"
#include "match/search_result.h"
#include "text/nxstring.h"

// An ANSI keyword split into its characters: the keyword is converted to
// UTF-16 and each unit back to the ANSI code page, one or two bytes each.
struct LooseKeywordA {
    std::string bytes;                 // the characters one after another
    std::vector<size_t> ends;          // end offset of each character in `bytes`
    CandidateFilter<uint8_t> filter;
    bool filtered = false;             // false: every non-skip byte is a candidate
    bool never = false;                // no position can begin a hit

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

    size_t CharCount() const { return units.size(); }
    size_t CharLength(size_t) const { return 1; }
    uint16_t CharUnit(size_t i, size_t) const { return units[i]; }
};

LooseKeywordA MakeLooseKeywordA(const std::string& keyword);
LooseKeywordW MakeLooseKeywordW(const nxstring& keyword);

// The next hit whose first unit lies in [from, limit), limit <= text.length.
// Candidate starts are found by the vectorized scan; each is then compared
// character by character, stepping over skip characters inside the hit. kEnd
// means a comparison ran into the end of the text, after which the search
// reports nothing more.
FindResult FindKeywordLooseA(const AnsiText& text, size_t from, size_t limit, const LooseKeywordA& keyword);
FindResult FindKeywordLooseW(const WideText& text, size_t from, size_t limit, const LooseKeywordW& keyword);
