// Adding and clearing keywords in their three forms, and compiling the sets once per change.
#include "match/keyword_sets.h"

#include <utility>

#include "text/convert.h"

namespace norvex {

// A narrow form that the converter rejects comes back empty; an empty key would match any text,
// so it is left out of that set.
void KeywordSets::Add(const nxchar* keyword, bool exclude) {
    if (*keyword == 0) return;
    const int value = exclude ? 0 : 1;
    const std::lock_guard<std::mutex> lock(compile_lock_);
    std::string ansi = WideToAnsi(keyword);
    if (!ansi.empty()) (exclude ? maps_.exclude_a : maps_.keywords_a)[std::move(ansi)] = value;
    (exclude ? maps_.exclude_w : maps_.keywords_w)[keyword] = value;
    std::string utf8 = WideToUtf8(keyword);
    if (!utf8.empty()) (exclude ? maps_.exclude_u : maps_.keywords_u)[std::move(utf8)] = value;
    compiled_.reset();
}

void KeywordSets::Clear(bool exclude) {
    const std::lock_guard<std::mutex> lock(compile_lock_);
    (exclude ? maps_.exclude_a : maps_.keywords_a).clear();
    (exclude ? maps_.exclude_w : maps_.keywords_w).clear();
    (exclude ? maps_.exclude_u : maps_.keywords_u).clear();
    compiled_.reset();
}

std::shared_ptr<const CompiledKeywords> KeywordSets::Compiled() const {
    const std::lock_guard<std::mutex> lock(compile_lock_);
    if (compiled_ == nullptr) compiled_ = std::make_shared<const CompiledKeywords>(maps_);
    return compiled_;
}

}  // namespace norvex
