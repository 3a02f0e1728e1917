// Matching a UTF-16 text too long to hold, window by window, into the record that matching it whole would write.
#pragma once

#include <cstddef>
#include <memory>

#include "match/compiled_keywords.h"
#include "match/mark_check.h"
#include "match/match_options.h"
#include "match/match_text.h"
#include "match/scan_control.h"
#include "record/file_info.h"

namespace norvex {

// One window of the text, `units` UTF-16LE units at `text` (any alignment),
// followed by at least 512 zero bytes. Windows overlap: this window records
// the hits that begin in its own part, [own_begin, own_end). Before its own
// part lie at least 20 units (the look-back of a summary) unless it is the
// first window; after it lie at least 100 units, and the whole of every hit
// that begins in it followed by a unit that is no skip character (so that
// every mark test of the hit ends inside the window). The next window starts
// at `next_begin`, in this window's own part or before it.
struct TextWindow {
    const void* text = nullptr;
    size_t units = 0;
    size_t own_begin = 0;
    size_t own_end = 0;
    size_t next_begin = 0;
    bool last = false;   // the text ends with this window
};

// Units a window keeps before its own part (a summary's look-back) and after it (a summary's reach).
inline constexpr size_t kWindowLookBackUnits = 20;
inline constexpr size_t kWindowLookAheadUnits = 100;

// The furthest end of the own part of a window of `text` (`text.length` units, own part from
// `own_begin`) that still leaves kWindowLookAheadUnits units and `longest` + 1 units that are
// neither a skip character nor zero after it; 0 when there is none after `own_begin`.
size_t LastOwnEnd(const WideText& text, size_t own_begin, size_t longest);

// FileDataMatch(…, MATCH_UTF16) over a text that arrives in windows. The hits
// are collected per keyword as each window passes, with each keyword's
// search and what the mark test needs of earlier text (a line start before
// a run of blanks, a marker word) carried from window to window; Finish()
// records them in the order and under the limits the whole-text match has,
// so the record is the same byte for byte.
class WindowedMatch {
public:
    WindowedMatch(std::shared_ptr<const CompiledKeywords> keywords, const MatchOptions& options, ScanControl& control,
                  CFileInfo& record);
    ~WindowedMatch();
    WindowedMatch(const WindowedMatch&) = delete;
    WindowedMatch& operator=(const WindowedMatch&) = delete;

    // Matches the next window, the first at the text's start. False once the scan is stopped.
    bool Add(const TextWindow& window);
    // After the last window: writes the record and returns what FileDataMatch
    // would (1 when a keyword hit was recorded or an exclude keyword found).
    // Nothing is written after a stop.
    int Finish();

private:
    struct StoredHit;
    struct KeywordHits;
    class SetHits;

    bool Collect(SetHits& set, const WideText& view, const TextWindow& window, size_t base, MarkCheck<WideText>& marks);
    int Record(const SetHits& set, int first_hit_only);

    std::shared_ptr<const CompiledKeywords> keywords_;
    const MatchOptions options_;
    ScanControl& control_;
    CFileInfo& record_;
    std::unique_ptr<SetHits> exclude_;
    std::unique_ptr<SetHits> keyword_hits_;
    size_t own_start_ = 0;            // the whole text's unit where the next window's own part begins
    bool first_window_ = true;
    bool line_start_before_ = true;   // only blanks between the next window's start and a line end before it
    bool marker_before_ = false;      // a marker word begins before the next window's own part
    bool stopped_ = false;
};

}  // namespace norvex
