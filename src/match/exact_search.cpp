// Finding UTF-8 keywords byte for byte.
#include "match/exact_search.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

ExactKeywordU MakeExactKeywordU(const std::string& keyword) {
    return ExactKeywordU{keyword.substr(0, keyword.find('\0'))};
}

FindResult FindKeywordExactU(const AnsiText& text, size_t from, size_t limit, const ExactKeywordU& keyword) {
    const size_t length = keyword.bytes.size();
    if (length == 0 || length > text.length) return FindResult{FindStatus::kEnd, {}};
    // Starts past this one would end beyond the text.
    const size_t last_start = text.length - length;
    if (limit > last_start + 1) limit = last_start + 1;
    const uint8_t* key = reinterpret_cast<const uint8_t*>(keyword.bytes.data());
    const auto matches = [&](size_t p) {
        return text.data[p + length - 1] == key[length - 1] && std::memcmp(text.data + p, key, length - 1) == 0;
    };
    size_t p = from;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(static_cast<char>(key[0]));
    const __m128i last = _mm_set1_epi8(static_cast<char>(key[length - 1]));
    // Whole vectors while the load of the last bytes stays inside the text.
    while (p + 16 <= limit) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data + p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data + p + length - 1));
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
        while (mask != 0) {
            const size_t q = p + static_cast<size_t>(__builtin_ctz(mask));
            if (std::memcmp(text.data + q, key, length - 1) == 0) return FindResult{FindStatus::kHit, Hit{q, length}};
            mask &= mask - 1;
        }
        p += 16;
    }
#endif
    for (; p < limit; ++p) {
        if (matches(p)) return FindResult{FindStatus::kHit, Hit{p, length}};
    }
    return FindResult{limit > last_start ? FindStatus::kEnd : FindStatus::kNone, {}};
}
