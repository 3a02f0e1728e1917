// The loose keyword forms of the ANSI and UTF-16 searchers (letter case folded, skip characters allowed between keyword characters) and the one comparison the trie does not serve.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/nxstring.h"
#include "match/bucket_scan.h"
#include "match/match_text.h"
#include "match/prefix_table.h"
#include "match/search_result.h"

namespace norvex {

// An ANSI keyword split into its characters: the keyword is converted to
// UTF-16 and each unit back to the ANSI code page, one or two bytes each.
struct LooseKeywordA {
    std::string bytes;                 // the characters one after another
    std::vector<size_t> ends;          // end offset of each character in `bytes`
    bool never = false;                // no position can begin a hit
    // Every character is one GBK character as the text steps (a single byte
    // that is no lead byte, or a lead byte and one more): the trie compares
    // it. Otherwise MatchLooseA does, character by character.
    bool regular = false;
    bool has_empty_char = false;       // a character without bytes: any start may begin a hit
    std::vector<uint32_t> codes;       // regular: the trie codes of the characters
    KeywordBytes scan;                 // for the bucket scan at kLooseOffsetsA
    KeywordBytes skip_free_scan;       // the same without skip characters between characters

    size_t CharCount() const { return ends.size(); }
    size_t CharLength(size_t i) const { return ends[i] - CharBegin(i); }
    uint8_t CharUnit(size_t i, size_t j) const { return static_cast<uint8_t>(bytes[CharBegin(i) + j]); }
    size_t CharBegin(size_t i) const { return i == 0 ? 0 : ends[i - 1]; }
};

// A UTF-16 keyword: one unit per character.
struct LooseKeywordW {
    nxstring units;
    bool never = false;
    std::vector<uint32_t> codes;       // the trie codes: the units case-folded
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

// The trie code of the GBK character at p (a character start): the byte, or
// lead << 8 | trail, each byte case-folded.
inline uint32_t GbkCharCode(const AnsiText& text, size_t p, size_t length) {
    const uint32_t first = FoldAscii(text.At(p));
    return length == 1 ? first : first << 8 | FoldAscii(text.At(p + 1));
}

// Adds the starts of the keyword's hits to a kLooseAnsi or kLooseWide table.
void AddHitPrefixes(const LooseKeywordA& keyword, PrefixTable& table);
void AddHitPrefixes(const LooseKeywordW& keyword, PrefixTable& table);
// True when `a` and `b` add the same starts to a table: both are at least
// kPrefixUnits units long and alike in those units and their characters.
bool SameHitPrefixes(const LooseKeywordA& a, const LooseKeywordA& b);
bool SameHitPrefixes(const LooseKeywordW& a, const LooseKeywordW& b);
// Adds the starts of a regular keyword's hits, without the skip characters
// between its characters, to a kLooseAnsi table.
void AddSkipFreePrefixes(const LooseKeywordA& keyword, PrefixTable& table);

// The loose comparison of a keyword that is not regular at `start` (a
// character start): kHit with the span, kNone when no hit begins there, kEnd
// when the comparison ran into the end of the text (the search then reports
// nothing more). Every keyword character must begin on a character start.
FindStatus MatchLooseA(const AnsiText& text, size_t start, const LooseKeywordA& keyword, size_t* span);

}  // namespace norvex
