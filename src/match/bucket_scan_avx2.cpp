// The AVX2 bucket scan: nibble table lookups at every filter offset, compiled for AVX2 and used only on processors that have it.
#include "match/bucket_scan.h"

#if defined(NORVEX_AVX2_BUCKETS)
#include <immintrin.h>

#define NX_AVX2 __attribute__((target("avx2")))

namespace norvex::bucket_scan_detail {
namespace {

NX_AVX2 inline __m256i Table(const uint8_t* nibbles) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(nibbles)));
}

// Bucket bits of the 32 bytes at p: the AND over offsets of the nibble lookups.
NX_AVX2 inline __m256i Buckets(const uint8_t* p, const BucketFilter& f, const __m256i (&low)[kMaxFilterOffsets],
                               const __m256i (&high)[kMaxFilterOffsets]) {
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    __m256i buckets = _mm256_set1_epi8(-1);
    for (size_t k = 0; k < f.offset_count(); ++k) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + f.offset(k)));
        const __m256i lo = _mm256_shuffle_epi8(low[k], _mm256_and_si256(v, nibble));
        const __m256i hi = _mm256_shuffle_epi8(high[k], _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble));
        buckets = _mm256_and_si256(buckets, _mm256_and_si256(lo, hi));
    }
    return buckets;
}

NX_AVX2 inline uint32_t NonZero(__m256i v) {
    return ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_setzero_si256())));
}

NX_AVX2 size_t FindWindow(const uint8_t* bytes, size_t length, size_t p, size_t limit, const BucketFilter& f,
                          BucketWindow* window) {
    __m256i low[kMaxFilterOffsets];
    __m256i high[kMaxFilterOffsets];
    for (size_t k = 0; k < f.offset_count(); ++k) {
        low[k] = Table(f.LowNibbles(k));
        high[k] = Table(f.HighNibbles(k));
    }
    const uint64_t units = f.unit_bytes() == 2 ? 0x5555555555555555ull : ~uint64_t(0);
    // The loads of one window reach `reach` bytes past it.
    for (; p < limit && p + 64 + f.reach() <= length; p += 64) {
        const __m256i a = Buckets(bytes + p, f, low, high);
        const __m256i b = Buckets(bytes + p + 32, f, low, high);
        uint64_t bits = (NonZero(a) | (static_cast<uint64_t>(NonZero(b)) << 32)) & units;
        if (bits == 0) continue;
        if (limit - p < 64) bits &= (uint64_t(1) << (limit - p)) - 1;
        if (bits == 0) continue;
        // The nibble lookups admit more than the tables do: the tables decide.
        for (uint64_t rest = bits; rest != 0; rest &= rest - 1) {
            const size_t at = static_cast<size_t>(__builtin_ctzll(rest));
            window->buckets[at] = f.ExactBuckets(bytes, length, p + at);
            if (window->buckets[at] == 0) bits &= ~(uint64_t(1) << at);
        }
        if (bits == 0) continue;
        window->start = p;
        window->bits = bits;
        return kWindowFound;
    }
    return p;
}

}  // namespace

size_t FindWindowAvx2(const uint8_t* bytes, size_t length, size_t from, size_t limit, const BucketFilter& filter,
                      BucketWindow* window) {
    return FindWindow(bytes, length, from, limit, filter, window);
}

}  // namespace norvex::bucket_scan_detail
#endif
