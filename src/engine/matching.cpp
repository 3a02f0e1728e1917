// The engine's keyword setters and matcher entry points: thin calls into match/ with the engine's keyword sets, settings and stop control.
#include <algorithm>
#include <vector>

#include "engine/norvex.h"
#include "log/log.h"
#include "match/matcher.h"

NX_LOG_UNIT("norvex");

int CNorvex::SetKeyword(const nxchar* keyword) {
    if (keyword == nullptr) {
        keywords_.Clear(false);
        return 1;
    }
    NX_LOG(LOG_I, "CNorvex::SetKeyword", NX("Keywords = %ws\n"), keyword);
    keywords_.Add(keyword, false);
    return 1;
}

int CNorvex::SetExcludeKeyword(const nxchar* keyword) {
    if (keyword == nullptr) {
        keywords_.Clear(true);
        return 1;
    }
    NX_LOG(LOG_I, "CNorvex::SetExcludeKeyword", NX("Keywords = %ws\n"), keyword);
    keywords_.Add(keyword, true);
    return 1;
}

MatchOptions CNorvex::MatchOptionsNow() const {
    MatchOptions options;
    options.first_hit = (flag_ & NORVEX_FLAG_FIRST_HIT) != 0;
    options.mark_only = (flag_ & NORVEX_FLAG_MARK_ONLY) != 0;
    options.max_matched_times = m_nMaxMatchedTimes;
    options.max_content_summary = m_nMaxContentSummary;
    return options;
}

int CNorvex::FileDataMatch(const void* text, size_t length, CFileInfo& record, uint32_t mode) {
    return ::FileDataMatch(*keywords_.Compiled(), MatchOptionsNow(), *this, text, length, record, mode);
}

int CNorvex::FileNameMatch(const nxchar* path, CFileInfo& record) {
    return ::FileNameMatch(*keywords_.Compiled(), MatchOptionsNow(), *this, path, record);
}

int MatchWideString(CNorvex* engine, const nxchar* text, CFileInfo& record) {
    if (engine == nullptr || text == nullptr || text[0] == 0) return 0;
    size_t units = 0;
    while (text[units] != 0) ++units;
    const size_t bytes = 2 * units;
    std::vector<nxchar> buffer(((bytes + 4607) & ~static_cast<size_t>(4095)) / sizeof(nxchar), 0);
    std::copy(text, text + units, buffer.begin());
    return engine->FileDataMatch(buffer.data(), bytes, record, MATCH_UTF16) != 0 ? 1 : 0;
}
