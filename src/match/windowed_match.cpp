// Window-by-window matching of a long UTF-16 text: hits collected per keyword with their searches and marks carried across windows, then recorded in key order.
#include "match/windowed_match.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "match/hit_cursors.h"
#include "match/summary.h"
#include "match/text_search.h"
#include "record/hit_recorder.h"
#include "record/tlv.h"

namespace norvex {

size_t LastOwnEnd(const WideText& text, size_t own_begin, size_t longest) {
    size_t place = text.length, counted = 0;
    while (place > own_begin && (counted <= longest || text.length - place < kWindowLookAheadUnits)) {
        const uint16_t unit = text.At(--place);
        if (!IsSkipChar(unit) && unit != 0) ++counted;
    }
    return counted > longest && text.length - place >= kWindowLookAheadUnits && place > own_begin ? place : 0;
}

// One hit as its match entry will need it.
struct WindowedMatch::StoredHit {
    size_t offset = 0;        // in units of the whole text
    size_t span = 0;
    std::string match_text;   // "MatchText": UTF-16LE bytes
    nxstring summary;         // "Content", kept only while the keyword may still get one
    bool mark = false;
};

struct WindowedMatch::KeywordHits {
    std::vector<StoredHit> hits;
    size_t resume = 0;   // the whole text's unit where this keyword's search goes on
};

// The hits of one compiled set. A keyword keeps no more hits than the
// recording could use: one in first-hit matching, max_matched_times under
// that limit (more entries than that are never written).
class WindowedMatch::SetHits {
public:
    SetHits(const CompiledSetW& compiled, const MatchOptions& options, int first_hit_only)
        : set(compiled), keywords(compiled.size()), most(MostHits(options, first_hit_only)),
          summaries(options.max_content_summary == 0 || options.mark_only
                        ? std::numeric_limits<size_t>::max()
                        : static_cast<size_t>(options.max_content_summary)) {}

    const CompiledSetW& set;
    std::vector<KeywordHits> keywords;   // by keyword index
    std::vector<size_t> with_hits;       // the keywords that have hits
    const size_t most;                   // hits kept per keyword
    // Hits per keyword that keep their summary: all of them when marks-only
    // matching may drop earlier ones, so that any hit may be the one that gets it.
    const size_t summaries;

private:
    static size_t MostHits(const MatchOptions& options, int first_hit_only) {
        // Marks-only matching drops unmarked hits when recording: keep them all.
        if (options.mark_only) return std::numeric_limits<size_t>::max();
        if (first_hit_only != 0) return 1;
        if (options.max_matched_times <= 0) return std::numeric_limits<size_t>::max();
        return static_cast<size_t>(options.max_matched_times);
    }
};

WindowedMatch::WindowedMatch(std::shared_ptr<const CompiledKeywords> keywords, const MatchOptions& options,
                             ScanControl& control, CFileInfo& record)
    : keywords_(std::move(keywords)), options_(options), control_(control), record_(record) {
    if (!keywords_->exclude_w().empty()) exclude_ = std::make_unique<SetHits>(keywords_->exclude_w(), options_, 1);
    keyword_hits_ = std::make_unique<SetHits>(keywords_->keywords_w(), options_, options_.first_hit ? 1 : 0);
}

WindowedMatch::~WindowedMatch() = default;

bool WindowedMatch::Add(const TextWindow& window) {
    control_.WaitWhilePaused();
    if (stopped_ || control_.IsStopScan() != 0) {
        stopped_ = true;
        return false;
    }
    TextWindow own = window;
    const auto* bytes = static_cast<const uint8_t*>(window.text);
    // As the whole-text match, the text's first unit is dropped when it is a byte-order mark.
    if (first_window_ && own.units != 0 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        bytes += 2;
        --own.units;
        own.own_end -= 1;
        own.next_begin -= std::min<size_t>(own.next_begin, 1);
    }
    first_window_ = false;
    const WideText view{bytes, own.units};
    const size_t base = own_start_ - own.own_begin;   // the whole text's unit at this window's start

    MarkCheck<WideText> marks(view, {line_start_before_, marker_before_, own.own_begin});
    if ((exclude_ && !Collect(*exclude_, view, own, base, marks)) ||
        !Collect(*keyword_hits_, view, own, base, marks)) {
        stopped_ = true;
        return false;
    }
    if (!own.last) {
        if (!marker_before_ && !keyword_hits_->set.empty()) marker_before_ = marks.MarkerWordBefore(own.own_end);
        line_start_before_ = marks.AloneBefore(own.next_begin);
    }
    own_start_ += own.own_end - own.own_begin;
    return true;
}

bool WindowedMatch::Collect(SetHits& set, const WideText& view, const TextWindow& window, size_t base,
                            MarkCheck<WideText>& marks) {
    if (set.set.empty() || view.length == 0) return true;
    LooseSearchW search(view, set.set);
    HitCursors<LooseSearchW> cursors(search, window.own_begin, window.own_end, HitCursors<LooseSearchW>::kBlockUnits);
    for (const size_t k : set.with_hits) {
        const size_t resume = set.keywords[k].resume;
        if (resume > base + window.own_begin) cursors.ResumeAt(k, resume - base);
    }
    for (size_t k = 0; k < set.set.size(); ++k) {
        KeywordHits& keyword = set.keywords[k];
        while (keyword.hits.size() < set.most) {
            control_.WaitWhilePaused();
            if (control_.IsStopScan() != 0) return false;
            Hit hit;
            if (!cursors.Next(k, &hit)) break;
            if (keyword.hits.empty()) set.with_hits.push_back(k);
            keyword.resume = base + hit.start + search.Step(hit);
            StoredHit stored;
            stored.offset = base + hit.start;
            stored.span = hit.span;
            stored.match_text.assign(reinterpret_cast<const char*>(view.bytes + 2 * hit.start),
                                     2 * std::min(hit.span, kMaxMatchText));
            stored.mark = set.set.values[k] != 0 && marks.HasMark(hit.start, hit.start + hit.span);
            if (keyword.hits.size() < set.summaries) stored.summary = SummaryW(view, hit.start);
            keyword.hits.push_back(std::move(stored));
        }
    }
    return true;
}

int WindowedMatch::Record(const SetHits& set, int first_hit_only) {
    if (set.set.empty()) return 0;
    HitRecorder recorder(LimitsOf(options_, first_hit_only), record_);
    for (size_t k = 0; k < set.set.size(); ++k) {
        for (const StoredHit& hit : set.keywords[k].hits) {
            control_.WaitWhilePaused();
            if (control_.IsStopScan() != 0) return recorder.recorded();
            if (options_.mark_only && !hit.mark) continue;
            const KeywordHit found{&set.set.ansi[k], hit.offset, hit.span, TLV_WIDE, hit.match_text.data(),
                                   hit.match_text.size(), true, hit.mark};
            const auto summary = SummaryFrom([&] { return hit.summary; });
            if (recorder.OnHit(found, summary) == HitAnswer::kStop) return recorder.recorded();
        }
    }
    return recorder.recorded();
}

int WindowedMatch::Finish() {
    if (stopped_) return 0;
    if (exclude_ && Record(*exclude_, 1) == 1) {
        record_.state = STATE_EXCLUDED | STATE_FINISHED;
        return 1;
    }
    return Record(*keyword_hits_, options_.first_hit ? 1 : 0);
}

}  // namespace norvex
