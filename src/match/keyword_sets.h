// The keyword and exclude keyword sets, each kept as UTF-16, ANSI and UTF-8 keys, and their compiled form for the searchers.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/nxstring.h"
#include "match/compiled_keywords.h"

namespace norvex {

// Changed by the host while scan threads call Compiled(): a change and a compilation exclude
// each other, and a scan keeps the compiled sets it took, so a change takes effect for the
// searches after it. The map views are for the host's thread.
class KeywordSets {
public:
    // Adds `keyword` (not null) to the keywords (value 1) or the exclude keywords (value 0).
    void Add(const nxchar* keyword, bool exclude);
    // Empties the keywords or the exclude keywords in all three forms.
    void Clear(bool exclude);

    const std::map<nxstring, int>& keywords_w() const { return maps_.keywords_w; }
    const std::map<nxstring, int>& exclude_w() const { return maps_.exclude_w; }
    const std::map<std::string, int>& keywords_a() const { return maps_.keywords_a; }
    const std::map<std::string, int>& exclude_a() const { return maps_.exclude_a; }
    const std::map<std::string, int>& keywords_u() const { return maps_.keywords_u; }
    const std::map<std::string, int>& exclude_u() const { return maps_.exclude_u; }

    // The six sets compiled, made on the first call after a change.
    std::shared_ptr<const CompiledKeywords> Compiled() const;

private:
    KeywordMaps maps_;
    mutable std::mutex compile_lock_;   // guards maps_ and compiled_
    mutable std::shared_ptr<const CompiledKeywords> compiled_;   // null until compiled after a change
};

}  // namespace norvex
