// The content matcher: the dispatcher over the three encodings, the ANSI, UTF-16 and UTF-8 searchers and the file-name match.
#include "match/matcher.h"

#include <algorithm>
#include <vector>

#include "match/hit_cursors.h"
#include "match/mark_check.h"
#include "match/summary.h"
#include "match/text_search.h"
#include "record/hit_recorder.h"
#include "record/tlv.h"

namespace norvex {

namespace {

// Looks for compiled keywords in one text and puts what it finds into a CFileInfo. FileDataMatch
// picks the searchers by mode bits and runs each over the exclude set before the keyword set. Each
// searcher wraps the text in a view, builds a search with its cursors and a HitRecorder, and lets
// WalkHits feed hits to a lambda that turns a hit into a HitEntry. The summary is passed as a
// callable next to the entry. FileNameMatch reuses the UTF-16 searcher on the last part of a path.
// Everything shares the record, and the ScanControl can end the work between searches.
constexpr uint32_t kExcludedState = STATE_EXCLUDED | STATE_FINISHED;

// Walks the keywords in key order, each from the start of the text, passing
// the pause gate and the stop check before every search. `on_hit(index, hit)`
// returns true when the sink answered stop, which ends the walk.
template <class Cursors, class OnHit>
void WalkHits(ScanControl& control, size_t keyword_count, Cursors& cursors, OnHit&& on_hit) {
    for (size_t index = 0; index < keyword_count; ++index) {
        for (;;) {
            control.WaitWhilePaused();
            // A stop leaves only the inner loop. The outer loop still visits the remaining
            // keywords, but each meets this check before its first search.
            if (control.IsStopScan() != 0) break;
            Hit hit;
            if (!cursors.Next(index, &hit)) break;
            // False asks for the next hit of the same keyword; true skips the remaining keywords
            // as well.
            if (on_hit(index, hit)) return;
        }
    }
}

// Replaces the whole state rather than adding bits to it, and returns the 1 that FileDataMatch
// hands on to its caller.
int Excluded(CFileInfo& record) {
    record.state = kExcludedState;
    return 1;
}

}  // namespace

int FileDataMatch(const CompiledKeywords& keywords, const MatchOptions& options, ScanControl& control,
                  const void* text, size_t length, CFileInfo& record, uint32_t mode) {
    if (text == nullptr || length == 0) return 0;
    const int first_hit = options.first_hit ? 1 : 0;
    const bool raw = (mode & MATCH_RAW_BLOCK) != 0;
    const char* narrow = static_cast<const char*>(text);
    int found = 0;

    control.WaitWhilePaused();
    if ((mode & MATCH_UTF16) != 0 && control.IsStopScan() == 0) {
        const CompiledSetW& exclude = keywords.exclude_w();
        if (!exclude.empty() && FileDataMatchW(exclude, options, control, text, length, record, 1) == 1) {
            return Excluded(record);
        }
        found = FileDataMatchW(keywords.keywords_w(), options, control, text, length, record, first_hit);
    }
    control.WaitWhilePaused();
    if ((mode & MATCH_ANSI) != 0 && control.IsStopScan() == 0 && found == 0) {
        const CompiledSetA& exclude = keywords.exclude_a();
        if (!exclude.empty() && FileDataMatchA(exclude, options, control, narrow, length, record, 1, raw) == 1) {
            return Excluded(record);
        }
        found = FileDataMatchA(keywords.keywords_a(), options, control, narrow, length, record, first_hit, raw);
    }
    control.WaitWhilePaused();
    if ((mode & MATCH_UTF8) != 0 && control.IsStopScan() == 0 && found == 0) {
        const CompiledSetU& exclude = keywords.exclude_u();
        if (!exclude.empty() && FileDataMatchU(exclude, options, control, narrow, length, record, 1, raw) == 1) {
            return Excluded(record);
        }
        found = FileDataMatchU(keywords.keywords_u(), options, control, narrow, length, record, first_hit, raw);
    }
    return found;
}

int FileDataMatchA(const CompiledSetA& keywords, const MatchOptions& options, ScanControl& control,
                   const char* text, size_t length, CFileInfo& record, int first_hit_only, bool raw_block) {
    HitRecorder recorder(LimitsOf(options, first_hit_only), record);
    return SearchA(keywords, options, control, text, length, recorder, raw_block);
}

int SearchA(const CompiledSetA& keywords, const MatchOptions& options, ScanControl& control, const char* text,
            size_t length, HitSink& sink, bool raw_block) {
    if (text == nullptr || length == 0 || keywords.empty()) return 0;
    const AnsiText view{reinterpret_cast<const uint8_t*>(text), length};
    // A raw block of UTF-8 text is summarised in UTF-8; decided at the first summary.
    enum class Reading { kUnknown, kAnsi, kUtf8 } reading = raw_block ? Reading::kUnknown : Reading::kAnsi;
    const auto summary = [&](size_t start) {
        if (reading == Reading::kUnknown) reading = IsUtf8Block(view) ? Reading::kUtf8 : Reading::kAnsi;
        return reading == Reading::kUtf8 ? SummaryAInUtf8(view, start) : SummaryA(view, start);
    };
    LooseSearchA search(view, keywords);
    HitCursors<LooseSearchA> cursors(search, view.length);
    MarkCheck<AnsiText> marks(view);
    bool reported = false;
    WalkHits(control, keywords.size(), cursors, [&](size_t index, const Hit& hit) {
        const bool mark = keywords.values[index] != 0 && marks.HasMark(hit.start, hit.start + hit.span);
        if (options.mark_only && !mark) return false;
        const KeywordHit found{&keywords.ansi[index], hit.start, hit.span, TLV_ANSI, view.data + hit.start,
                               std::min(hit.span, kMaxMatchText), true, mark};
        const auto summary_text = SummaryFrom([&] { return summary(hit.start); });
        reported = true;
        return sink.OnHit(found, summary_text) == HitAnswer::kStop;
    });
    return reported ? 1 : 0;
}

int FileDataMatchW(const CompiledSetW& keywords, const MatchOptions& options, ScanControl& control,
                   const void* text, size_t length, CFileInfo& record, int first_hit_only) {
    HitRecorder recorder(LimitsOf(options, first_hit_only), record);
    return SearchW(keywords, options, control, text, length, recorder);
}

int SearchW(const CompiledSetW& keywords, const MatchOptions& options, ScanControl& control, const void* text,
            size_t length, HitSink& sink) {
    if (text == nullptr || keywords.empty()) return 0;
    const auto* bytes = static_cast<const uint8_t*>(text);
    if (length >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {  // U+FEFF
        bytes += 2;
        length -= 2;
    }
    const WideText view{bytes, length / 2};
    if (view.length == 0) return 0;
    LooseSearchW search(view, keywords);
    HitCursors<LooseSearchW> cursors(search, view.length);
    MarkCheck<WideText> marks(view);
    bool reported = false;
    WalkHits(control, keywords.size(), cursors, [&](size_t index, const Hit& hit) {
        const bool mark = keywords.values[index] != 0 && marks.HasMark(hit.start, hit.start + hit.span);
        if (options.mark_only && !mark) return false;
        const KeywordHit found{&keywords.ansi[index], hit.start, hit.span, TLV_WIDE, view.bytes + 2 * hit.start,
                               2 * std::min(hit.span, kMaxMatchText), true, mark};
        const auto summary = SummaryFrom([&] { return SummaryW(view, hit.start); });
        reported = true;
        return sink.OnHit(found, summary) == HitAnswer::kStop;
    });
    return reported ? 1 : 0;
}

int FileDataMatchU(const CompiledSetU& keywords, const MatchOptions& options, ScanControl& control,
                   const char* text, size_t length, CFileInfo& record, int first_hit_only, bool raw_block) {
    HitRecorder recorder(LimitsOf(options, first_hit_only), record);
    return SearchU(keywords, options, control, text, length, recorder, raw_block);
}

int SearchU(const CompiledSetU& keywords, const MatchOptions& options, ScanControl& control, const char* text,
            size_t length, HitSink& sink, bool raw_block) {
    if (text == nullptr || length == 0 || keywords.empty()) return 0;
    Utf8Text view;
    view.data = reinterpret_cast<const uint8_t*>(text);
    view.length = length;
    ExactSearchU search(view, keywords, !raw_block);
    HitCursors<ExactSearchU> cursors(search, view.length);
    MarkCheck<Utf8Text> marks(view);
    bool reported = false;
    WalkHits(control, keywords.size(), cursors, [&](size_t index, const Hit& hit) {
        // Only marks-only matching tests UTF-8 keyword hits for a mark, and only then do they write "Flag".
        const bool mark_tested = options.mark_only && keywords.values[index] != 0;
        if (mark_tested && !marks.HasMark(hit.start, hit.start + hit.span)) return false;
        const std::string& keyword_ansi = keywords.ansi[index];
        const KeywordHit found{&keyword_ansi, hit.start, hit.span, TLV_ANSI, keyword_ansi.data(), keyword_ansi.size(),
                               mark_tested, mark_tested};
        const auto summary = SummaryFrom([&] { return SummaryU(view, hit.start); });
        reported = true;
        return sink.OnHit(found, summary) == HitAnswer::kStop;
    });
    return reported ? 1 : 0;
}

int FileNameMatch(const CompiledKeywords& keywords, const MatchOptions& options, ScanControl& control,
                  const nxchar* path, CFileInfo& record) {
    if (path == nullptr) return 0;
    const nxstring full(path);
    const size_t separator = full.rfind(kPathSeparator);
    // A path without a separator is taken whole. One that ends in a separator gives an empty name,
    // for which the UTF-16 searcher returns 0.
    const nxstring name = separator == nxstring::npos ? full : full.substr(separator + 1);
    // The zero units after the name meet the rule that a text is followed by zero bytes. They are
    // not part of the length passed below, so they are not searched.
    std::vector<nxchar> buffer(name.size() + 1024, 0);
    std::copy(name.begin(), name.end(), buffer.begin());
    return FileDataMatchW(keywords.keywords_w(), options, control, buffer.data(), 2 * name.size(), record, 1);
}

}  // namespace norvex
