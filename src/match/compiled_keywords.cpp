// Compiling the keyword sets: each keyword's searcher form and "Keyword" text, and one candidate filter and trie per set.
#include "match/compiled_keywords.h"

#include <utility>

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

void AddToTrie(const ExactKeywordU& form, size_t index, KeywordTrie& trie, std::vector<size_t>&) {
    std::vector<uint32_t> codes(form.bytes.begin(), form.bytes.end());
    for (uint32_t& code : codes) code &= 0xFF;
    if (!codes.empty()) trie.Add(codes.data(), codes.size(), static_cast<uint32_t>(index));
}

template <class Form, class Key, class MakeForm, class ToAnsi>
CompiledSet<Form> Compile(const std::map<Key, int>& keywords, MakeForm&& make_form, ToAnsi&& to_ansi,
                          const std::vector<size_t>& offsets, size_t unit_bytes, UnitForm unit_form) {
    std::vector<Form> forms;
    std::vector<std::string> ansi;
    std::vector<int> values;
    std::vector<KeywordBytes> scan;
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
        AddHitPrefixes(forms.back(), prefixes);
    }
    BucketFilter filter(offsets, unit_bytes, scan, std::move(prefixes));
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
      keywords_u_(CompileSetU(maps.keywords_u)), exclude_u_(CompileSetU(maps.exclude_u)) {}

}  // namespace norvex
