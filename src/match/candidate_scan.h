// Vectorized scan for the positions where a keyword can begin: its first unit in either letter case, then its second unit or a skip character.
#pragma once

#include <cstddef>
#include <cstdint>

#include "match/match_text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// A position p is a candidate when (text[p] | first_fold) == first and, when
// has_second, (text[p+1] | second_fold) == second or (second_may_skip and
// text[p+1] is a skip character). A fold of 0x20 accepts both letter cases
// (x | 0x20 equals a lower-case letter only for that letter and its capital).
template <class Unit>
struct CandidateFilter {
    Unit first = 0;
    Unit first_fold = 0;
    bool has_second = false;
    Unit second = 0;
    Unit second_fold = 0;
    bool second_may_skip = false;
};

// The comparison value and fold for one keyword unit under ASCII case folding.
template <class Unit>
inline void FoldTarget(Unit unit, Unit* target, Unit* fold) {
    const Unit lower = FoldAscii(unit);
    const bool letter = lower >= 'a' && lower <= 'z';
    *target = lower;
    *fold = letter ? Unit(0x20) : Unit(0);
}

template <class Text>
inline bool IsCandidate(const Text& text, size_t p, const CandidateFilter<typename Text::Unit>& f) {
    using Unit = typename Text::Unit;
    if (Unit(text.At(p) | f.first_fold) != f.first) return false;
    if (!f.has_second) return true;
    const Unit next = text.At(p + 1);
    return Unit(next | f.second_fold) == f.second || (f.second_may_skip && IsSkipChar(next));
}

namespace candidate_scan_detail {

#if defined(__SSE2__)
// Candidate bits for the 16 bytes at p (needs p + 17 <= length).
inline unsigned MaskAt(const uint8_t* p, const CandidateFilter<uint8_t>& f) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i m = _mm_cmpeq_epi8(_mm_or_si128(a, _mm_set1_epi8(static_cast<char>(f.first_fold))),
                               _mm_set1_epi8(static_cast<char>(f.first)));
    if (f.has_second) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
        __m128i s = _mm_cmpeq_epi8(_mm_or_si128(b, _mm_set1_epi8(static_cast<char>(f.second_fold))),
                                   _mm_set1_epi8(static_cast<char>(f.second)));
        if (f.second_may_skip) {
            // A superset of the skip bytes: everything up to 0x20, and 0xA1.
            const __m128i low = _mm_cmpeq_epi8(_mm_subs_epu8(b, _mm_set1_epi8(0x20)), _mm_setzero_si128());
            s = _mm_or_si128(s, _mm_or_si128(low, _mm_cmpeq_epi8(b, _mm_set1_epi8(static_cast<char>(0xA1)))));
        }
        m = _mm_and_si128(m, s);
    }
    return static_cast<unsigned>(_mm_movemask_epi8(m));
}

// Candidate bits (two per unit, the even one kept) for the 8 units at p (needs p + 9 <= length).
inline unsigned MaskAt(const uint8_t* p, const CandidateFilter<uint16_t>& f) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i m = _mm_cmpeq_epi16(_mm_or_si128(a, _mm_set1_epi16(static_cast<short>(f.first_fold))),
                                _mm_set1_epi16(static_cast<short>(f.first)));
    if (f.has_second) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2));
        __m128i s = _mm_cmpeq_epi16(_mm_or_si128(b, _mm_set1_epi16(static_cast<short>(f.second_fold))),
                                    _mm_set1_epi16(static_cast<short>(f.second)));
        if (f.second_may_skip) {
            const __m128i low = _mm_cmpeq_epi16(_mm_subs_epu16(b, _mm_set1_epi16(0x20)), _mm_setzero_si128());
            const __m128i wide = _mm_or_si128(_mm_cmpeq_epi16(b, _mm_set1_epi16(static_cast<short>(0xA1A1))),
                                              _mm_cmpeq_epi16(b, _mm_set1_epi16(0x3000)));
            s = _mm_or_si128(s, _mm_or_si128(low, wide));
        }
        m = _mm_and_si128(m, s);
    }
    return static_cast<unsigned>(_mm_movemask_epi8(m)) & 0x5555u;
}
#endif

template <class Text>
struct Layout;
template <>
struct Layout<AnsiText> {
    static constexpr size_t kLanes = 16;
    static constexpr unsigned kBitsPerUnit = 1;
    static const uint8_t* Address(const AnsiText& t, size_t p) { return t.data + p; }
};
template <>
struct Layout<WideText> {
    static constexpr size_t kLanes = 8;
    static constexpr unsigned kBitsPerUnit = 2;
    static const uint8_t* Address(const WideText& t, size_t p) { return t.bytes + 2 * p; }
};

}  // namespace candidate_scan_detail

// Calls check(q) for every candidate q in [from, limit) in increasing order
// until it returns true; returns that q, or `limit` when none did. `limit`
// must not exceed text.length.
template <class Text, class Check>
size_t ScanCandidates(const Text& text, size_t from, size_t limit,
                      const CandidateFilter<typename Text::Unit>& filter, Check&& check) {
    size_t p = from;
#if defined(__SSE2__)
    using L = candidate_scan_detail::Layout<Text>;
    // Whole vectors while both loads stay inside the text.
    while (p < limit && p + L::kLanes + 1 <= text.length) {
        unsigned mask = candidate_scan_detail::MaskAt(L::Address(text, p), filter);
        if (limit - p < L::kLanes) mask &= (1u << (L::kBitsPerUnit * (limit - p))) - 1u;
        while (mask != 0) {
            const size_t q = p + static_cast<size_t>(__builtin_ctz(mask)) / L::kBitsPerUnit;
            if (check(q)) return q;
            mask &= mask - 1;
        }
        p += L::kLanes;
    }
#endif
    for (; p < limit; ++p) {
        if (IsCandidate(text, p, filter) && check(p)) return p;
    }
    return limit;
}
