// The engine's keyword setters and matcher entry points: thin calls into match/ with the engine's keyword sets, settings and stop control.
#include <algorithm>
#include <string>

#include "engine/norvex.h"
#include "log/log.h"
#include "match/byte_probe.h"
#include "match/matcher.h"

namespace norvex {

NX_LOG_UNIT("norvex");

namespace {

// Longer keywords are refused: no mark or phrase is that long, and the searchers' tables and
// every file's text windows grow with the longest one.
constexpr size_t kMaxKeywordUnits = 1024;

// A null item empties the set; any other is logged under the setter's name and added, unless
// it is longer than kMaxKeywordUnits.
int SetKeywordItem(KeywordSets& sets, const nxchar* keyword, bool exclude, const nxchar* function, int line) {
    if (keyword == nullptr) {
        sets.Clear(exclude);
        return 1;
    }
    const size_t length = std::char_traits<nxchar>::length(keyword);
    if (length > kMaxKeywordUnits) {
        LogPrefix(LOG_E, kLogUnit, line, function);
        LogMessage(NX("Keyword of %u characters refused, at most %u allowed.\n"), static_cast<unsigned>(length),
                   static_cast<unsigned>(kMaxKeywordUnits));
        return 0;
    }
    LogPrefix(LOG_I, kLogUnit, line, function);
    LogMessage(NX("Keywords = %ws\n"), keyword);
    sets.Add(keyword, exclude);
    return 1;
}

}  // namespace

int CNorvex::SetKeyword(const nxchar* keyword) {
    return SetKeywordItem(keywords_, keyword, false, NX("CNorvex::SetKeyword"), __LINE__);
}

int CNorvex::SetExcludeKeyword(const nxchar* keyword) {
    return SetKeywordItem(keywords_, keyword, true, NX("CNorvex::SetExcludeKeyword"), __LINE__);
}

MatchOptions CNorvex::MatchOptionsNow() const {
    MatchOptions options;
    options.first_hit = (settings_.flag & NORVEX_FLAG_FIRST_HIT) != 0;
    options.mark_only = (settings_.flag & NORVEX_FLAG_MARK_ONLY) != 0;
    options.max_matched_times = settings_.max_matched_times;
    options.max_content_summary = settings_.max_content_summary;
    return options;
}

int CNorvex::FileDataMatch(const void* text, size_t length, CFileInfo& record, uint32_t mode) {
    return norvex::FileDataMatch(*keywords_.Compiled(), MatchOptionsNow(), *this, text, length, record, mode);
}

size_t CNorvex::LongestKeywordUnits() {
    if ((settings_.flag & NORVEX_FLAG_MARK_ONLY) != 0) return 0;   // a marker word anywhere before a hit counts
    const std::shared_ptr<const CompiledKeywords> compiled = keywords_.Compiled();
    size_t longest = 0;
    for (const CompiledSetW* set : {&compiled->keywords_w(), &compiled->exclude_w()}) {
        for (const LooseKeywordW& form : set->forms) longest = std::max(longest, form.units.size());
    }
    return longest;
}

std::unique_ptr<WindowedMatch> CNorvex::MatchInWindows(CFileInfo& record) {
    return std::make_unique<WindowedMatch>(keywords_.Compiled(), MatchOptionsNow(), *this, record);
}

ProbeAnswer CNorvex::ProbeBytes(ByteDecoding decoding, const uint8_t* text, size_t length) {
    return keywords_.Compiled()->byte_probe().Probe(decoding, text, length);
}

int CNorvex::FileNameMatch(const nxchar* path, CFileInfo& record) {
    return norvex::FileNameMatch(*keywords_.Compiled(), MatchOptionsNow(), *this, path, record);
}

}  // namespace norvex
