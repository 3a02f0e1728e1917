// Splitting keywords for the loose search and comparing them with ANSI and UTF-16 text.
#include "match/loose_search.h"

#include "text/convert.h"

namespace {

// Compares the keyword with the text at `start`, stepping over skip characters
// after its first character.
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

// Every value a unit of `set` stands for: both letter cases, and the skip characters.
template <class Unit, class Add>
void ForEachUnit(const UnitSet<Unit>& set, Add&& add) {
    for (int i = 0; i < set.count; ++i) {
        add(set.target[i]);
        if (set.fold[i] != 0) add(static_cast<Unit>(set.target[i] ^ 0x20));
    }
    if (set.skip) {
        for (const Unit skip : {Unit(0x09), Unit(0x20), Unit(0x0A), Unit(0x0D)}) add(skip);
        if (sizeof(Unit) == 1) {
            add(static_cast<Unit>(0xA1));
        } else {
            add(static_cast<Unit>(0xA1A1));
            add(static_cast<Unit>(0x3000));
        }
    }
}

void AddBytes(ByteSet& set, bool known, const UnitSet<uint8_t>& units) {
    if (!known) return set.AddAll();
    ForEachUnit(units, [&](uint8_t unit) { set.Add(unit); });
}

// One byte (low or high) of every unit of the set.
void AddBytes(ByteSet& set, bool known, const UnitSet<uint16_t>& units, int shift) {
    if (!known) return set.AddAll();
    ForEachUnit(units, [&](uint16_t unit) { set.Add(static_cast<uint8_t>(unit >> shift)); });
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
    for (auto& set : result.scan.at) set.AddAll();
    for (size_t i = 0; i < result.CharCount(); ++i) {
        if (result.CharLength(i) == 0) return result;   // rare: a character without bytes; no filter
    }
    result.filter = MakeCandidateFilter<uint8_t>(result);
    result.filtered = true;
    result.scan = KeywordBytes{};
    AddBytes(result.scan.at[0], true, result.filter.first);
    AddBytes(result.scan.at[1], result.filter.has_second, result.filter.second);
    AddBytes(result.scan.at[2], result.filter.has_third, result.filter.third);
    return result;
}

LooseKeywordW MakeLooseKeywordW(const nxstring& keyword) {
    LooseKeywordW result;
    result.units = keyword.substr(0, keyword.find(nxchar(0)));
    if (result.units.empty() || IsSkipChar(static_cast<uint16_t>(result.units[0]))) {
        result.never = true;
        return result;
    }
    result.filter = MakeCandidateFilter<uint16_t>(result);
    AddBytes(result.scan.at[0], true, result.filter.first, 0);
    AddBytes(result.scan.at[1], true, result.filter.first, 8);
    AddBytes(result.scan.at[2], result.filter.has_second, result.filter.second, 0);
    AddBytes(result.scan.at[3], result.filter.has_third, result.filter.third, 0);
    return result;
}

FindStatus MatchLooseA(const AnsiText& text, size_t start, const LooseKeywordA& keyword, size_t* span) {
    if (keyword.never) return FindStatus::kEnd;
    if (keyword.filtered && !IsCandidate(text, start, keyword.filter)) return FindStatus::kNone;
    return CompareAt(text, start, keyword, span);
}

FindStatus MatchLooseW(const WideText& text, size_t start, const LooseKeywordW& keyword, size_t* span) {
    if (keyword.never) return FindStatus::kEnd;
    if (!IsCandidate(text, start, keyword.filter)) return FindStatus::kNone;
    return CompareAt(text, start, keyword, span);
}
