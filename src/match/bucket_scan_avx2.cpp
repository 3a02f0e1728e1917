// The AVX2 scans: nibble table lookups at every filter offset, and the prefix table's code lookups with gathers; compiled for AVX2 and used only on processors that have it.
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

// Clears the bits of positions at or past `limit` and those the exact tables rule out.
inline uint64_t ExactBits(const uint8_t* bytes, size_t length, size_t p, size_t limit, uint64_t bits,
                          const BucketFilter& f) {
    if (limit - p < 64) bits &= (uint64_t(1) << (limit - p)) - 1;
    // The nibble lookups admit more than the tables do: the tables decide.
    for (uint64_t rest = bits; rest != 0; rest &= rest - 1) {
        const size_t at = static_cast<size_t>(__builtin_ctzll(rest));
        if (f.ExactBuckets(bytes, length, p + at) == 0) bits &= ~(uint64_t(1) << at);
    }
    return bits;
}

// Spreads the 32 bits of `bits` to the even bits of 64.
inline uint64_t ToEvenBits32(uint32_t bits) {
    uint64_t x = bits;
    x = (x | x << 16) & 0x0000FFFF0000FFFFull;
    x = (x | x << 8) & 0x00FF00FF00FF00FFull;
    x = (x | x << 4) & 0x0F0F0F0F0F0F0F0Full;
    x = (x | x << 2) & 0x3333333333333333ull;
    return (x | x << 1) & 0x5555555555555555ull;
}

// The 32 UTF-16 units at `at` reduced to one byte each, 32 to a vector: the
// low byte, the high byte, and the spaced byte: the low byte with every skip
// unit read as 0x20 (and every other unit up to 0x20 too, which the tables of
// 0x20 admit anyway).
struct UnitBytes {
    __m256i low, high, spaced;
};

NX_AVX2 inline __m256i SpacedBytes(__m256i u, __m256i low) {
    const __m256i space = _mm256_set1_epi16(0x20);
    __m256i skip = _mm256_cmpeq_epi16(_mm256_min_epu16(u, space), u);
    skip = _mm256_or_si256(skip, _mm256_cmpeq_epi16(u, _mm256_set1_epi16(0x3000)));
    skip = _mm256_or_si256(skip, _mm256_cmpeq_epi16(u, _mm256_set1_epi16(static_cast<short>(0xA1A1))));
    return _mm256_blendv_epi8(low, space, skip);
}

// The bytes of the units of a and b in order: packing interleaves the 64-bit quarters, a0 b0 a1 b1.
NX_AVX2 inline __m256i Pack(__m256i a, __m256i b) {
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
}

NX_AVX2 inline UnitBytes ReduceUnits(const uint8_t* at) {
    const __m256i mask = _mm256_set1_epi16(0xFF);
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
    const __m256i a_low = _mm256_and_si256(a, mask);
    const __m256i b_low = _mm256_and_si256(b, mask);
    return UnitBytes{Pack(a_low, b_low), Pack(_mm256_srli_epi16(a, 8), _mm256_srli_epi16(b, 8)),
                     Pack(SpacedBytes(a, a_low), SpacedBytes(b, b_low))};
}

// Bucket bits of the 32 bytes of `v` by one offset's nibble tables.
NX_AVX2 inline __m256i Lookup(__m256i v, __m256i low, __m256i high) {
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i lo = _mm256_shuffle_epi8(low, _mm256_and_si256(v, nibble));
    const __m256i hi = _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble));
    return _mm256_and_si256(lo, hi);
}

// The positions of the 32 units of `now` (bit i: unit i) that unit 0's byte
// tables and the spaced tables of units 1 to kPlaces pass; `next_spaced` are
// the spaced bytes of the 32 units after them.
template <size_t kPlaces>
NX_AVX2 inline uint32_t UnitBuckets(const UnitBytes& now, __m256i next_spaced, const __m256i (&low)[2],
                                    const __m256i (&high)[2], const __m256i* spaced_low, const __m256i* spaced_high) {
    // Units 16 to 47: where units 1 to 3 of the last positions come from.
    const __m256i joined = _mm256_permute2x128_si256(now.spaced, next_spaced, 0x21);
    __m256i buckets = _mm256_and_si256(Lookup(now.low, low[0], high[0]), Lookup(now.high, low[1], high[1]));
    buckets = _mm256_and_si256(buckets, Lookup(_mm256_alignr_epi8(joined, now.spaced, 1), spaced_low[0], spaced_high[0]));
    buckets = _mm256_and_si256(buckets, Lookup(_mm256_alignr_epi8(joined, now.spaced, 2), spaced_low[1], spaced_high[1]));
    if (kPlaces > 2) {
        buckets = _mm256_and_si256(buckets,
                                   Lookup(_mm256_alignr_epi8(joined, now.spaced, 3), spaced_low[2], spaced_high[2]));
    }
    return NonZero(buckets);
}

// True when the filter reads UTF-16 text at the offsets FindUnitWindow looks
// up (unit 0 whole, then the low bytes of units 1 to 3) and has spaced tables.
bool ScansUnits(const BucketFilter& f) {
    static constexpr size_t kUnitOffsets[] = {0, 1, 2, 4, 6};
    if (!f.has_spaced() || f.unit_bytes() != 2 || f.offset_count() != 5) return false;
    for (size_t k = 0; k < 5; ++k) {
        if (f.offset(k) != kUnitOffsets[k]) return false;
    }
    return true;
}

// The scan of UTF-16 text (p even) by units: each unit of a window is reduced
// to its low byte, its high byte and its spaced byte, 32 units to a vector, so
// that every lookup serves 32 positions (the byte scan below spends half its
// lookups on odd positions, which never begin a unit). Unit 0 is looked up in
// the byte tables, units 1 to 3 in the spaced ones; the positions they pass go
// on to the exact byte tables. kWindowFound with `window` set, or the first
// position it did not scan.
NX_AVX2 size_t FindUnitWindow(const uint8_t* bytes, size_t length, size_t p, size_t limit, const BucketFilter& f,
                              BucketWindow* window) {
    const __m256i low[2] = {Table(f.LowNibbles(0)), Table(f.LowNibbles(1))};
    const __m256i high[2] = {Table(f.HighNibbles(0)), Table(f.HighNibbles(1))};
    __m256i spaced_low[kSpacedUnits];
    __m256i spaced_high[kSpacedUnits];
    for (size_t d = 0; d < kSpacedUnits; ++d) {
        spaced_low[d] = Table(f.SpacedLowNibbles(d));
        spaced_high[d] = Table(f.SpacedHighNibbles(d));
    }
    if (p >= limit || p + kUnitScanReach > length) return p;
    UnitBytes now = ReduceUnits(bytes + p);
    for (; p < limit && p + kUnitScanReach <= length; p += 64) {
        const UnitBytes next = ReduceUnits(bytes + p + 64);
        const uint32_t units = UnitBuckets<kSpacedUnits>(now, next.spaced, low, high, spaced_low, spaced_high);
        now = next;
        if (units == 0) continue;
        const uint64_t bits = ExactBits(bytes, length, p, limit, ToEvenBits32(units), f);
        if (bits == 0) continue;
        window->start = p;
        window->bits = bits;
        return kWindowFound;
    }
    return p;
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
        bits = ExactBits(bytes, length, p, limit, bits, f);
        if (bits == 0) continue;
        window->start = p;
        window->bits = bits;
        return kWindowFound;
    }
    return p;
}

// The constants of the prefix scan, made once per window.
struct PrefixScanConstants {
    __m128i letter_a, letter_span, fold, tab, lf, cr, nbsp, space;
    __m256i quad_order, hash;

    NX_AVX2 PrefixScanConstants()
        : letter_a(_mm_set1_epi8('A')), letter_span(_mm_set1_epi8(25)), fold(_mm_set1_epi8(0x20)),
          tab(_mm_set1_epi8(0x09)), lf(_mm_set1_epi8(0x0A)), cr(_mm_set1_epi8(0x0D)),
          nbsp(_mm_set1_epi8(static_cast<char>(0xA1))), space(_mm_set1_epi8(0x20)),
          // Lane i: codes i to i + 3, first lowest.
          quad_order(_mm256_setr_epi8(0, 1, 2, 3, 1, 2, 3, 4, 2, 3, 4, 5, 3, 4, 5, 6, 4, 5, 6, 7, 5, 6, 7, 8, 6, 7, 8, 9,
                                      7, 8, 9, 10)),
          hash(_mm256_set1_epi32(static_cast<int>(0x9E3779B1u))) {}
};

// The alike form of 16 ANSI bytes: skip characters read as 0x20, letters as lower case.
NX_AVX2 inline __m128i AlikeAnsi(__m128i b, const PrefixScanConstants& c) {
    const __m128i from_a = _mm_sub_epi8(b, c.letter_a);
    const __m128i upper = _mm_cmpeq_epi8(_mm_min_epu8(from_a, c.letter_span), from_a);
    b = _mm_or_si128(b, _mm_and_si128(upper, c.fold));
    const __m128i skip = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, c.tab), _mm_cmpeq_epi8(b, c.lf)),
                                      _mm_or_si128(_mm_cmpeq_epi8(b, c.cr), _mm_cmpeq_epi8(b, c.nbsp)));
    return _mm_blendv_epi8(b, c.space, skip);
}

// The codes of 16 UTF-16 units: their alike form (skip characters 0x20, letters
// lower case) reduced to one byte each, as PrefixTable::WideCode does.
NX_AVX2 inline __m128i WideCodes(__m256i u) {
    const __m256i from_a = _mm256_sub_epi16(u, _mm256_set1_epi16('A'));
    const __m256i upper = _mm256_cmpeq_epi16(_mm256_min_epu16(from_a, _mm256_set1_epi16(25)), from_a);
    u = _mm256_or_si256(u, _mm256_and_si256(upper, _mm256_set1_epi16(0x20)));
    __m256i skip = _mm256_cmpeq_epi16(u, _mm256_set1_epi16(0x09));
    skip = _mm256_or_si256(skip, _mm256_cmpeq_epi16(u, _mm256_set1_epi16(0x0A)));
    skip = _mm256_or_si256(skip, _mm256_cmpeq_epi16(u, _mm256_set1_epi16(0x0D)));
    skip = _mm256_or_si256(skip, _mm256_cmpeq_epi16(u, _mm256_set1_epi16(0x3000)));
    skip = _mm256_or_si256(skip, _mm256_cmpeq_epi16(u, _mm256_set1_epi16(static_cast<short>(0xA1A1))));
    u = _mm256_blendv_epi8(u, _mm256_set1_epi16(0x20), skip);
    const __m256i mixed = _mm256_xor_si256(_mm256_xor_si256(u, _mm256_srli_epi16(u, 7)), _mm256_srli_epi16(u, 14));
    const __m256i folded = _mm256_or_si256(_mm256_and_si256(mixed, _mm256_set1_epi16(0x7F)), _mm256_set1_epi16(0x80));
    const __m256i ascii = _mm256_cmpeq_epi16(_mm256_min_epu16(u, _mm256_set1_epi16(0x7F)), u);
    const __m256i codes = _mm256_blendv_epi8(folded, u, ascii);
    // Bytes 0-7 and 8-15 of the packed lanes hold the codes of units 0-7 and 8-15.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(codes, codes), 0x08);
    return _mm256_castsi256_si128(packed);
}

// Bit i of the result: bit `slot` of the table for the slot in lane i.
NX_AVX2 inline uint32_t TableBits(const uint64_t* table, __m256i slot) {
    const __m256i words = _mm256_i32gather_epi32(reinterpret_cast<const int*>(table), _mm256_srli_epi32(slot, 5), 4);
    const __m256i shift = _mm256_sub_epi32(_mm256_set1_epi32(31), _mm256_and_si256(slot, _mm256_set1_epi32(31)));
    return static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_sllv_epi32(words, shift))));
}

// The eight positions whose codes start at codes[0..7] (codes[8..10] follow):
// bit i when position i passes the quad (and pair) lookups.
template <bool kPairs>
NX_AVX2 inline uint32_t CodePositions(__m128i codes, const PrefixTable& t, const PrefixScanConstants& c) {
    const __m256i quads = _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(codes), c.quad_order);
    const __m256i slot = _mm256_srli_epi32(_mm256_mullo_epi32(quads, c.hash), 32 - PrefixTable::kQuadBits);
    uint32_t bits = TableBits(t.quad_codes(), slot);
    if (kPairs) bits |= TableBits(t.pair_codes(), _mm256_and_si256(quads, _mm256_set1_epi32(0xFFFF)));
    return bits;
}

// Spreads the low eight bits of `bits` to the even bits of 16.
inline uint64_t ToEvenBits(uint32_t bits) {
    uint64_t x = bits & 0xFF;
    x = (x | x << 4) & 0x0F0F;
    x = (x | x << 2) & 0x3333;
    return (x | x << 1) & 0x5555;
}

// The codes of the 16 units from unit `first` on.
template <UnitForm kForm>
NX_AVX2 inline __m128i CodesAt(const uint8_t* at, size_t first, const PrefixScanConstants& c) {
    if (kForm == UnitForm::kLooseWide) {
        return WideCodes(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 2 * first)));
    }
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + first));
    return kForm == UnitForm::kLooseAnsi ? AlikeAnsi(bytes, c) : bytes;
}

// The 64 bytes of positions from `at`: each unit's code is made once, and the
// eight positions of a group read their eleven codes from two runs of 16.
template <UnitForm kForm, bool kPairs>
NX_AVX2 uint64_t PrefixPositions(const uint8_t* at, const PrefixTable& table) {
    constexpr size_t kUnits = kForm == UnitForm::kLooseWide ? 32 : 64;   // positions in 64 bytes
    constexpr size_t kShift = kForm == UnitForm::kLooseWide ? 2 : 1;     // bytes per position
    const PrefixScanConstants c;
    uint64_t bits = 0;
    __m128i run = CodesAt<kForm>(at, 0, c);
    for (size_t first = 0; first < kUnits; first += 16) {
        const __m128i next = CodesAt<kForm>(at, first + 16, c);
        const uint64_t low = CodePositions<kPairs>(run, table, c);
        const uint64_t high = CodePositions<kPairs>(_mm_alignr_epi8(next, run, 8), table, c);
        const uint64_t sixteen = low | high << 8;
        bits |= (kShift == 2 ? ToEvenBits(static_cast<uint32_t>(sixteen)) | ToEvenBits(static_cast<uint32_t>(sixteen >> 8)) << 16
                             : sixteen)
                << (first * kShift);
        run = next;
    }
    return bits;
}

template <UnitForm kForm>
uint64_t PrefixPositionsOf(const uint8_t* at, const PrefixTable& table, bool pairs) {
    return pairs && table.has_pair_codes() ? PrefixPositions<kForm, true>(at, table)
                                           : PrefixPositions<kForm, false>(at, table);
}

}  // namespace

uint64_t PrefixPositionsAvx2(const uint8_t* bytes, size_t p, const PrefixTable& table, bool pairs) {
    switch (table.form()) {
        case UnitForm::kExactBytes: return PrefixPositionsOf<UnitForm::kExactBytes>(bytes + p, table, pairs);
        case UnitForm::kLooseAnsi: return PrefixPositionsOf<UnitForm::kLooseAnsi>(bytes + p, table, pairs);
        case UnitForm::kLooseWide: return PrefixPositionsOf<UnitForm::kLooseWide>(bytes + p, table, pairs);
    }
    return ~uint64_t(0);
}

NX_AVX2 uint64_t ShortKeywordPositionsAvx2(const uint8_t* bytes, size_t p, const BucketFilter& f) {
    const __m256i low[2] = {Table(f.ShortLowNibbles(0)), Table(f.ShortLowNibbles(1))};
    const __m256i high[2] = {Table(f.ShortHighNibbles(0)), Table(f.ShortHighNibbles(1))};
    const __m256i spaced_low[2] = {Table(f.ShortLowNibbles(2)), Table(f.ShortLowNibbles(3))};
    const __m256i spaced_high[2] = {Table(f.ShortHighNibbles(2)), Table(f.ShortHighNibbles(3))};
    const uint32_t units = UnitBuckets<2>(ReduceUnits(bytes + p), ReduceUnits(bytes + p + 64).spaced, low, high,
                                          spaced_low, spaced_high);
    return units == 0 ? 0 : ToEvenBits32(units);
}

size_t FindWindowAvx2(const uint8_t* bytes, size_t length, size_t from, size_t limit, const BucketFilter& filter,
                      BucketWindow* window) {
    if (from % 2 == 0 && ScansUnits(filter)) {
        from = FindUnitWindow(bytes, length, from, limit, filter, window);
        if (from == kWindowFound) return from;
    }
    return FindWindow(bytes, length, from, limit, filter, window);
}

}  // namespace norvex::bucket_scan_detail
#endif
