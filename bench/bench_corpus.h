// The benchmark texts: 64 MiB of mixed Chinese and English document text in one of the three matcher encodings, and the keyword lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/nxstring.h"

namespace norvex {

enum class CorpusEncoding { kAnsi, kUtf16, kUtf8 };
// Chinese text with English words in it, or English words alone.
enum class CorpusLanguage { kChinese, kEnglish };

inline constexpr size_t kCorpusBytes = 64u << 20;
inline constexpr size_t kHitDistance = 64u << 10;

// The first `count` benchmark keywords (at most 1000), Chinese and English in turn.
std::vector<nxstring> BenchKeywords(size_t count);

// The keyword in the corpus encoding (ANSI code page, UTF-16LE bytes, UTF-8).
std::string EncodeKeyword(const nxstring& keyword, CorpusEncoding encoding);

// kCorpusBytes of text that holds none of the keywords; with `hits`, one of
// `keywords` (taken in turn) is written over the text every kHitDistance bytes.
// The same seed gives the same text in every encoding.
std::vector<uint8_t> MakeCorpus(CorpusEncoding encoding, const std::vector<nxstring>& keywords, bool hits,
                                CorpusLanguage language = CorpusLanguage::kChinese);

// A small fixed-seed xorshift generator, so that every run makes the same text and keywords.
class BenchRandom {
public:
    explicit BenchRandom(uint32_t seed) : state_(seed) {}
    uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    uint32_t Below(uint32_t n) { return Next() % n; }

private:
    uint32_t state_;
};

}  // namespace norvex
