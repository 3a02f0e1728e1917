// The keyword and exclude keyword sets, each kept as UTF-16, ANSI and UTF-8 keys.
#include "engine/norvex.h"
#include "log/log.h"
#include "text/convert.h"

NX_LOG_UNIT("norvex");

namespace {

// One list in its three forms; `value` is 1 for keywords and 0 for exclude keywords.
struct KeywordSets {
    std::map<nxstring, int>& wide;
    std::map<std::string, int>& ansi;
    std::map<std::string, int>& utf8;
    int value;
};

// A narrow form that the converter rejects comes back empty; an empty key would match any text,
// so it is left out of that set.
void AddKeyword(const KeywordSets& sets, const nxchar* keyword) {
    if (*keyword == 0) return;
    std::string ansi = WideToAnsi(keyword);
    if (!ansi.empty()) sets.ansi[std::move(ansi)] = sets.value;
    sets.wide[keyword] = sets.value;
    std::string utf8 = WideToUtf8(keyword);
    if (!utf8.empty()) sets.utf8[std::move(utf8)] = sets.value;
}

void ClearKeywords(const KeywordSets& sets) {
    sets.ansi.clear();
    sets.wide.clear();
    sets.utf8.clear();
}

}  // namespace

int CNorvex::SetKeyword(const nxchar* keyword) {
    const KeywordSets sets{keywords_w_, keywords_a_, keywords_u_, 1};
    if (keyword == nullptr) {
        ClearKeywords(sets);
        return 1;
    }
    NX_LOG(LOG_I, "CNorvex::SetKeyword", NX("Keywords = %ws\n"), keyword);
    AddKeyword(sets, keyword);
    return 1;
}

int CNorvex::SetExcludeKeyword(const nxchar* keyword) {
    const KeywordSets sets{exclude_keywords_w_, exclude_keywords_a_, exclude_keywords_u_, 0};
    if (keyword == nullptr) {
        ClearKeywords(sets);
        return 1;
    }
    NX_LOG(LOG_I, "CNorvex::SetExcludeKeyword", NX("Keywords = %ws\n"), keyword);
    AddKeyword(sets, keyword);
    return 1;
}
