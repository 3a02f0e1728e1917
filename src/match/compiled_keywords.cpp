// Compiling the keyword sets: each keyword's searcher form and "Keyword" text, and one candidate filter and trie per set.
#include "match/compiled_keywords.h"

#include <utility>

#include "match/byte_probe.h"
#include "match/match_text.h"
#include "text/convert.h"

namespace norvex {

namespace {

void AddToTrie(const LooseKeywordA& form, size_t index, KeywordTrie& trie, std::vector<size_t>& irregular) {
    if (form.never) return;
    if (form.regular) {
        trie.Add(form.codes.data(), form.codes.size(), static_cast<uint32_t>(index));
    } else {
        irregular.push_back(index);
    }
}

void AddToTrie(const LooseKeywordW& form, size_t index, KeywordTrie& trie, std::vector<size_t>&) {
    if (!form.never) trie.Add(form.codes.data(), form.codes.size(), static_cast<uint32_t>(index));
}

void AddToTrie(const ExactKeywordU& form, size_t index, KeywordTrie& trie, std::vector<size_t>& irregular) {
    if (form.loose()) {
        irregular.push_back(index);
        return;
    }
    std::vector<uint32_t> codes(form.bytes.begin(), form.bytes.end());
    for (uint32_t& code : codes) code &= 0xFF;
    if (!codes.empty()) trie.Add(codes.data(), codes.size(), static_cast<uint32_t>(index));
}

// The low bytes of a UTF-16 keyword's hit at units 1 to 3, skip units read as
// 0x20 (the scan may read other units as 0x20 too): at unit d, a skip unit or
// keyword unit 1 to d (skip units may stand before it) in either letter case,
// or anything once the keyword may be complete.
KeywordSpacedBytes SpacedBytes(const LooseKeywordW& form) {
    KeywordSpacedBytes spaced;
    if (form.never) return spaced;
    const size_t count = form.units.size();
    for (size_t d = 1; d <= kSpacedUnits; ++d) {
        ByteSet& set = spaced.at[d - 1];
        if (d >= count) {
            set.AddAll();
            continue;
        }
        set.Add(0x20);
        for (size_t i = 1; i <= d; ++i) {
            const auto unit = static_cast<uint16_t>(FoldAscii(static_cast<uint16_t>(form.units[i])));
            set.Add(static_cast<uint8_t>(unit));
            if (unit >= 'a' && unit <= 'z') set.Add(static_cast<uint8_t>(unit ^ 0x20));
        }
    }
    return spaced;
}

void AddSpacedBytes(const LooseKeywordA&, std::vector<KeywordSpacedBytes>&) {}
void AddSpacedBytes(const ExactKeywordU&, std::vector<KeywordSpacedBytes>&) {}
void AddSpacedBytes(const LooseKeywordW& form, std::vector<KeywordSpacedBytes>& spaced) {
    spaced.push_back(SpacedBytes(form));
}

template <class Form, class Key, class MakeForm, class ToAnsi>
CompiledSet<Form> Compile(const std::map<Key, int>& keywords, MakeForm&& make_form, ToAnsi&& to_ansi,
                          const std::vector<size_t>& offsets, size_t unit_bytes, UnitForm unit_form) {
    std::vector<Form> forms;
    std::vector<std::string> ansi;
    std::vector<int> values;
    std::vector<KeywordBytes> scan;
    std::vector<KeywordSpacedBytes> spaced;
    // Only sets too large for the byte tables are scanned through a prefix table.
    PrefixTable prefixes = keywords.size() > BucketFilter::kNibbleScanKeywords ? PrefixTable(unit_form) : PrefixTable();
    KeywordTrie trie;
    std::vector<size_t> irregular;
    for (const auto& [keyword, value] : keywords) {
        forms.push_back(make_form(keyword));
        AddToTrie(forms.back(), forms.size() - 1, trie, irregular);
        ansi.push_back(to_ansi(keyword));
        values.push_back(value);
        scan.push_back(forms.back().scan);
        AddSpacedBytes(forms.back(), spaced);
        // Keywords in order: a keyword that adds what the one before it added
        // (a word and the same word with a suffix) is not added again.
        if (forms.size() < 2 || !SameHitPrefixes(forms[forms.size() - 2], forms.back())) {
            AddHitPrefixes(forms.back(), prefixes);
        }
    }
    BucketFilter filter(offsets, unit_bytes, scan, std::move(prefixes), spaced);
    return CompiledSet<Form>{std::move(forms), std::move(ansi), std::move(values), std::move(filter), std::move(trie),
                             std::move(irregular), std::nullopt};
}

// The candidate scan of regular ANSI forms over the text without its skip characters.
BucketFilter SkipFreeFilterA(const std::vector<LooseKeywordA>& forms) {
    std::vector<KeywordBytes> scan;
    PrefixTable prefixes =
        forms.size() > BucketFilter::kNibbleScanKeywords ? PrefixTable(UnitForm::kLooseAnsi) : PrefixTable();
    for (const LooseKeywordA& form : forms) {
        scan.push_back(form.skip_free_scan);
        AddSkipFreePrefixes(form, prefixes);
    }
    return BucketFilter(kLooseOffsetsA, 1, scan, std::move(prefixes));
}

}  // namespace

CompiledSetA CompileSetA(const std::map<std::string, int>& keywords) {
    CompiledSetA set = Compile<LooseKeywordA>(
        keywords, MakeLooseKeywordA, [](const std::string& keyword) { return keyword; }, kLooseOffsetsA, 1, UnitForm::kLooseAnsi);
    if (!set.empty() && set.irregular.empty()) set.skip_free_filter = SkipFreeFilterA(set.forms);
    return set;
}

CompiledSetW CompileSetW(const std::map<nxstring, int>& keywords) {
    return Compile<LooseKeywordW>(
        keywords, MakeLooseKeywordW, [](const nxstring& keyword) { return WideToAnsi(keyword); }, kLooseOffsetsW, 2, UnitForm::kLooseWide);
}

CompiledSetU CompileSetU(const std::map<std::string, int>& keywords) {
    return Compile<ExactKeywordU>(
        keywords, MakeExactKeywordU, [](const std::string& keyword) { return Utf8ToAnsi(keyword.c_str()); },
        kExactOffsetsU, 1, UnitForm::kExactBytes);
}

CompiledKeywords::CompiledKeywords(const KeywordMaps& maps)
    : keywords_w_(CompileSetW(maps.keywords_w)), exclude_w_(CompileSetW(maps.exclude_w)),
      keywords_a_(CompileSetA(maps.keywords_a)), exclude_a_(CompileSetA(maps.exclude_a)),
      keywords_u_(CompileSetU(maps.keywords_u)), exclude_u_(CompileSetU(maps.exclude_u)),
      byte_probe_(std::make_unique<const ByteProbe>(maps.keywords_w, maps.exclude_w)) {}

CompiledKeywords::~CompiledKeywords() = default;

}  // namespace norvex
