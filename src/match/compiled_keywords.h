// The six keyword sets compiled once for the searchers: their loose and exact forms, candidate filters, tries and "Keyword" texts, shared read-only by all scans.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/nxstring.h"
#include "match/bucket_scan.h"
#include "match/exact_search.h"
#include "match/keyword_trie.h"
#include "match/loose_search.h"

namespace norvex {
class ByteProbe;
}

namespace norvex {

// The six keyword sets as text: value 1 for keywords, 0 for exclude keywords.
struct KeywordMaps {
    std::map<nxstring, int> keywords_w, exclude_w;
    std::map<std::string, int> keywords_a, exclude_a, keywords_u, exclude_u;
};

// One set compiled for its searcher; index i is the i-th keyword in key order.
template <class Form>
struct CompiledSet {
    std::vector<Form> forms;          // what the searcher compares
    std::vector<std::string> ansi;    // "Keyword" of a hit: the keyword's ANSI form
    std::vector<int> values;          // the set's value of each keyword
    BucketFilter filter;              // the candidate scan over all forms
    KeywordTrie trie;                 // the forms the searcher compares by one walk per start
    std::vector<size_t> irregular;    // the forms it compares one by one (ANSI forms that are not regular, loose UTF-8 forms)
    // ANSI sets without irregular forms: the candidate scan over the text with
    // its skip characters dropped, built from the forms without them.
    std::optional<BucketFilter> skip_free_filter;

    size_t size() const { return forms.size(); }
    bool empty() const { return forms.empty(); }
};
using CompiledSetA = CompiledSet<LooseKeywordA>;
using CompiledSetW = CompiledSet<LooseKeywordW>;
using CompiledSetU = CompiledSet<ExactKeywordU>;

CompiledSetA CompileSetA(const std::map<std::string, int>& keywords);
CompiledSetW CompileSetW(const std::map<nxstring, int>& keywords);
CompiledSetU CompileSetU(const std::map<std::string, int>& keywords);

// All six sets compiled; immutable once made.
class CompiledKeywords {
public:
    explicit CompiledKeywords(const KeywordMaps& maps);
    ~CompiledKeywords();

    const CompiledSetW& keywords_w() const { return keywords_w_; }
    const CompiledSetW& exclude_w() const { return exclude_w_; }
    const CompiledSetA& keywords_a() const { return keywords_a_; }
    const CompiledSetA& exclude_a() const { return exclude_a_; }
    const CompiledSetU& keywords_u() const { return keywords_u_; }
    const CompiledSetU& exclude_u() const { return exclude_u_; }
    // The UTF-16 keywords and exclude keywords as the bytes of ANSI and UTF-8 text hold them.
    const ByteProbe& byte_probe() const { return *byte_probe_; }

private:
    CompiledSetW keywords_w_, exclude_w_;
    CompiledSetA keywords_a_, exclude_a_;
    CompiledSetU keywords_u_, exclude_u_;
    std::unique_ptr<const ByteProbe> byte_probe_;
};

}  // namespace norvex
