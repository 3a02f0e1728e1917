// Splitting keywords for the loose search and finding their hits in ANSI and UTF-16 text.
#include "match/loose_search.h"

#include "text/convert.h"

namespace {

// Compares the keyword with the text at `start`, stepping over skip characters
// after its first character. kNone: no hit begins at `start`.
template <class Text, class Keyword>
FindStatus CompareAt(const Text& text, size_t start, const Keyword& keyword, size_t* span) {
    const size_t count = keyword.CharCount();
    size_t cur = start;
    size_t i = 0;
    for (;;) {
        if (cur >= text.length) return FindStatus::kEnd;
        const auto c = text.At(cur);
        if (IsSkipChar(c)) {
            if (i == 0) return FindStatus::kNone;
            ++cur;
            continue;
        }
        const size_t length = keyword.CharLength(i);
        for (size_t j = 0; j < length; ++j) {
            if (FoldAscii(text.At(cur + j)) != FoldAscii(keyword.CharUnit(i, j))) return FindStatus::kNone;
        }
        cur += length;
        if (++i == count) {
            *span = cur - start;
            return FindStatus::kHit;
        }
    }
}

template <class Text, class Keyword>
FindResult CompareCandidates(const Text& text, size_t from, size_t limit, const Keyword& keyword) {
    FindResult result{FindStatus::kNone, {}};
    ScanCandidates(text, from, limit, keyword.filter, [&](size_t q) {
        size_t span = 0;
        const FindStatus status = CompareAt(text, q, keyword, &span);
        if (status == FindStatus::kNone) return false;
        result = FindResult{status, Hit{q, span}};
        return true;
    });
    return result;
}

// The filter for a keyword whose first character is `first` (its first two
// units when it has two), followed by the first unit of the next character.
template <class Unit>
CandidateFilter<Unit> MakeFilter(Unit first, bool first_has_two, Unit first_second, bool has_next, Unit next) {
    CandidateFilter<Unit> filter;
    FoldTarget(first, &filter.first, &filter.first_fold);
    if (first_has_two) {
        filter.has_second = true;
        FoldTarget(first_second, &filter.second, &filter.second_fold);
    } else if (has_next) {
        filter.has_second = true;
        filter.second_may_skip = true;
        FoldTarget(next, &filter.second, &filter.second_fold);
    }
    return filter;
}

}  // namespace

LooseKeywordA MakeLooseKeywordA(const std::string& keyword) {
    LooseKeywordA result;
    const nxstring wide = AnsiToWide(keyword.c_str());
    for (const nxchar unit : wide) {
        const nxchar one[2] = {unit, 0};
        result.bytes += WideToAnsi(one);
        result.ends.push_back(result.bytes.size());
    }
    if (result.bytes.empty() || (result.CharLength(0) > 0 && IsSkipChar(result.CharUnit(0, 0)))) {
        result.never = true;
        return result;
    }
    if (result.CharLength(0) == 0) return result;  // rare: a character without bytes; scan unfiltered
    const bool has_next = result.CharCount() > 1 && result.CharLength(1) > 0;
    result.filter = MakeFilter<uint8_t>(result.CharUnit(0, 0), result.CharLength(0) > 1,
                                        result.CharLength(0) > 1 ? result.CharUnit(0, 1) : 0, has_next,
                                        has_next ? result.CharUnit(1, 0) : 0);
    result.filtered = true;
    return result;
}

LooseKeywordW MakeLooseKeywordW(const nxstring& keyword) {
    LooseKeywordW result;
    result.units = keyword.substr(0, keyword.find(nxchar(0)));
    if (result.units.empty() || IsSkipChar(static_cast<uint16_t>(result.units[0]))) {
        result.never = true;
        return result;
    }
    const bool has_next = result.units.size() > 1;
    result.filter = MakeFilter<uint16_t>(result.units[0], false, 0, has_next, has_next ? result.units[1] : 0);
    return result;
}

FindResult FindKeywordLooseA(const AnsiText& text, size_t from, size_t limit, const LooseKeywordA& keyword) {
    if (keyword.never) return FindResult{FindStatus::kEnd, {}};
    if (keyword.filtered) return CompareCandidates(text, from, limit, keyword);
    for (size_t q = from; q < limit; ++q) {
        size_t span = 0;
        const FindStatus status = CompareAt(text, q, keyword, &span);
        if (status != FindStatus::kNone) return FindResult{status, Hit{q, span}};
    }
    return FindResult{FindStatus::kNone, {}};
}

FindResult FindKeywordLooseW(const WideText& text, size_t from, size_t limit, const LooseKeywordW& keyword) {
    if (keyword.never) return FindResult{FindStatus::kEnd, {}};
    return CompareCandidates(text, from, limit, keyword);
}
