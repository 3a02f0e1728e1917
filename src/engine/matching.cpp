// The engine's keyword setters and matcher entry points: thin calls into match/ with the engine's keyword sets, settings and stop control.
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
    options.first_hit = (settings_.flag & NORVEX_FLAG_FIRST_HIT) != 0;
    options.mark_only = (settings_.flag & NORVEX_FLAG_MARK_ONLY) != 0;
    options.max_matched_times = settings_.max_matched_times;
    options.max_content_summary = settings_.max_content_summary;
    return options;
}

int CNorvex::FileDataMatch(const void* text, size_t length, CFileInfo& record, uint32_t mode) {
    return ::FileDataMatch(*keywords_.Compiled(), MatchOptionsNow(), *this, text, length, record, mode);
}

int CNorvex::FileNameMatch(const nxchar* path, CFileInfo& record) {
    return ::FileNameMatch(*keywords_.Compiled(), MatchOptionsNow(), *this, path, record);
}
