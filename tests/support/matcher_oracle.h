// A plain reference implementation of the content matcher, written step by step from its algorithm, that the fast matcher is compared with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "match/compiled_keywords.h"
#include "match/scan_control.h"
#include "norvex/norvex.h"
#include "record/file_info.h"

namespace norvex {

// Every function here does exactly what the matcher's description says, in
// the slowest obvious way: the loose search restarts one unit further at each
// failure, the marker words are looked for backwards from every hit, and so on.
// Where the description leaves a detail open, both implementations agree on:
//   - a position at or past the end of the data reads as a zero unit (the
//     zero padding behind every matcher buffer);
//   - a keyword counts up to its first zero unit; a keyword whose characters
//     have no bytes at all finds nothing;
//   - the summary copies stop at a zero unit or at the end of the data;
//   - a hit that finishes the file by both the entry limit and first-hit mode
//     adds the finished bit 8 once;
//   - there is no readability check of the summary window.
namespace oracle {

// The settings and the scan control of one side of a comparison, as the engine would give
// them: the stop query answers stop from its call number `stop_after` on (-1 never) and sets the
// stop flag, after which it is not asked again; the pause query is counted and never pauses.
struct CaseControl final : ScanControl {
    uint32_t flag = 0;
    int32_t max_matched = 0;
    int32_t max_summary = 0;
    int stop_after = -1;
    int stop_calls = 0;
    int pause_calls = 0;
    bool stopped = false;

    void WaitWhilePaused() override { ++pause_calls; }
    int IsStopScan() override {
        if (stopped) return 1;
        const int call = stop_calls++;
        stopped = stop_after >= 0 && call >= stop_after;
        return stopped ? 1 : 0;
    }
};

struct LooseHit {
    size_t start = 0;   // in units of the text
    size_t span = 0;
};

// The keyword split into characters: AnsiToWide, then WideToAnsi of each unit.
std::vector<std::string> SplitKeywordA(const std::string& keyword);

// The loose searches from `position` over `length` units. The ANSI search
// steps through the text as GBK does from its start: a hit and each keyword
// character in it begin where a character begins, and the skip characters are
// the single bytes 09 20 0A 0D and the character A1 A1.
bool FindKeywordLooseA(const uint8_t* text, size_t length, size_t position,
                       const std::vector<std::string>& characters, LooseHit* hit);
bool FindKeywordLooseW(const uint16_t* text, size_t length, size_t position, const nxstring& keyword,
                       LooseHit* hit);

// strstr from `position`, the keyword's skip characters after its first
// other byte standing for any run of skip characters: the text ends at its
// first zero byte (`ends_at_zero`) or at `length`.
bool FindKeywordExactU(const uint8_t* text, size_t length, size_t position, const std::string& keyword,
                       LooseHit* hit, bool ends_at_zero = true);

// `raw_block`: a block of a file as it stands (MATCH_RAW_BLOCK).
int FileDataMatchA(CaseControl& control, const char* text, size_t length, CFileInfo& record,
                   const std::map<std::string, int>& keywords, int first_hit_only, bool raw_block = false);
int FileDataMatchW(CaseControl& control, const void* text, size_t length, CFileInfo& record,
                   const std::map<nxstring, int>& keywords, int first_hit_only);
int FileDataMatchU(CaseControl& control, const char* text, size_t length, CFileInfo& record,
                   const std::map<std::string, int>& keywords, int first_hit_only, bool raw_block = false);
int FileDataMatch(CaseControl& control, const KeywordMaps& keywords, const void* text, size_t length, CFileInfo& record,
                  uint32_t mode);

// One comparison of the matcher with the reference: the same settings, keyword
// sets and record (the matcher gets the sets compiled as the engine compiles
// them, a CaseControl as its scan control and the match options of the
// settings), and the same texts matched one after another into that record,
// through one searcher or through the dispatcher.
struct MatchCase {
    enum class Entry { kAnsi, kWide, kUtf8, kDispatcher };
    Entry entry = Entry::kDispatcher;
    uint32_t mode = 0;             // dispatcher: MatchMode bits; the ANSI and UTF-8 searchers: MATCH_RAW_BLOCK
    bool exclude_set = false;      // searchers: search the exclude set instead of the keywords
    int first_hit_only = 0;        // searchers
    uint32_t flag = 0;
    int32_t max_matched = 0;
    int32_t max_summary = 0;
    int32_t page_index = 0;
    int stop_after = -1;           // the stop query says stop from its call number stop_after on; -1 never
    std::map<nxstring, int> keywords_w, exclude_w;
    std::map<std::string, int> keywords_a, exclude_a, keywords_u, exclude_u;
    std::map<std::string, int32_t> hits_before;   // keyword hit counts already in the record
    std::vector<std::vector<uint8_t>> texts;       // data only; two zero bytes are added behind each
};

// What the reference did with a case, so that tests can tell that their cases
// reach every rule.
struct CaseOutcome {
    int entries = 0;          // "MatchInfo" entries in the record afterwards
    uint32_t state = 0;       // the record's state flags afterwards
    bool marked = false;      // "Flag" has bit 1
    bool stopped = false;     // the stop flag was set
};

// Runs the case through the matcher and the reference; an empty string when
// results, records, state flags and callback calls are identical, else a
// description of the first difference.
std::string CompareWithReference(const MatchCase& match_case, CaseOutcome* outcome = nullptr);

}  // namespace oracle

}  // namespace norvex
