// One scan for the candidate starts of many keywords at once: small sets in up to eight buckets with byte tables per offset (AVX2 nibble lookups where the processor has them), large sets through their prefix table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "match/prefix_table.h"

namespace norvex {

// A set of byte values.
struct ByteSet {
    uint64_t bits[4] = {0, 0, 0, 0};

    void Add(uint8_t b) { bits[b >> 6] |= uint64_t(1) << (b & 63); }
    void AddAll() { bits[0] = bits[1] = bits[2] = bits[3] = ~uint64_t(0); }
    bool Has(uint8_t b) const { return (bits[b >> 6] >> (b & 63)) & 1; }
};

// The bytes a keyword's hit can have at each of the filter's byte offsets.
inline constexpr size_t kMaxFilterOffsets = 5;
struct KeywordBytes {
    ByteSet at[kMaxFilterOffsets];
};

// For UTF-16 sets: the low bytes a keyword's hit can have at units 1 to 3
// when every skip unit reads as 0x20. Skip units then add one byte to the
// tables instead of six, whose nibbles would admit many letters.
inline constexpr size_t kSpacedUnits = 3;
struct KeywordSpacedBytes {
    ByteSet at[kSpacedUnits];
};

// Keywords grouped into up to eight buckets. A byte position p is a candidate
// for bucket b when, for every offset k, the byte at p + offsets[k] may stand
// there in a hit of some keyword of b. Positions count in bytes; with two-byte
// units only even positions are candidates.
class BucketFilter {
public:
    static constexpr int kBuckets = 8;

    // `prefixes` checks the positions that the tables pass; the default passes
    // them all. `spaced` (one per keyword, or none) adds the tables of spaced
    // bytes to UTF-16 filters at the offsets unit 0 whole, then the low bytes
    // of units 1 to 3.
    BucketFilter(const std::vector<size_t>& offsets, size_t unit_bytes, const std::vector<KeywordBytes>& keywords,
                 PrefixTable prefixes = PrefixTable(), const std::vector<KeywordSpacedBytes>& spaced = {});

    // Sets of more keywords than this are scanned through their prefix table
    // alone: the nibble tables of so many keywords pass too many positions.
    static constexpr size_t kNibbleScanKeywords = 16;

    // True when candidates come from the prefix table's scan of every position
    // (each for all buckets) instead of the byte tables.
    bool scans_prefixes() const { return scans_prefixes_; }
    const PrefixTable& prefixes() const { return prefixes_; }

    size_t offset_count() const { return offset_count_; }
    size_t offset(size_t k) const { return offsets_[k]; }
    size_t unit_bytes() const { return unit_bytes_; }
    size_t reach() const { return offsets_[offset_count_ - 1]; }   // the last offset
    uint8_t Table(size_t k, uint8_t byte) const { return tables_[k][byte]; }
    // The buckets of byte position p by the exact tables (bytes past `length`
    // read as zero).
    uint8_t ExactBuckets(const uint8_t* bytes, size_t length, size_t p) const {
        uint8_t buckets = 0xFF;
        for (size_t k = 0; k < offset_count_ && buckets != 0; ++k) {
            const size_t at = p + offsets_[k];
            buckets &= tables_[k][at < length ? bytes[at] : 0];
        }
        return buckets;
    }
    const uint8_t* LowNibbles(size_t k) const { return low_[k]; }
    const uint8_t* HighNibbles(size_t k) const { return high_[k]; }
    // The spaced bytes' tables by nibble, for unit d + 1 (d below kSpacedUnits).
    bool has_spaced() const { return has_spaced_; }
    const uint8_t* SpacedLowNibbles(size_t d) const { return spaced_low_[d]; }
    const uint8_t* SpacedHighNibbles(size_t d) const { return spaced_high_[d]; }

    // UTF-16 sets scanned through their prefix table whose keywords of up to
    // three units are few enough for the byte tables: the tables of those
    // keywords alone (unit 0's low and high byte, the spaced bytes of units 1
    // and 2), which the vector scan reads in place of the table's lookups of
    // the first two units of sequences shorter than kQuadUnits, since those
    // come from those keywords alone.
    static constexpr size_t kShortTables = 4;
    // More keywords than the full tables serve: at two units a keyword's own
    // bytes are few, and what the tables pass the table's second check decides.
    // Keywords that begin with the same unit count once.
    static constexpr size_t kShortScanKeywords = 32;
    bool has_short_tables() const { return has_short_tables_; }
    const uint8_t* ShortLowNibbles(size_t k) const { return short_low_[k]; }
    const uint8_t* ShortHighNibbles(size_t k) const { return short_high_[k]; }

private:
    void AddShortTables(const std::vector<KeywordBytes>& keywords, const std::vector<KeywordSpacedBytes>& spaced);

    size_t offset_count_;
    size_t offsets_[kMaxFilterOffsets] = {};
    size_t unit_bytes_;
    uint8_t tables_[kMaxFilterOffsets][256] = {};   // bucket bits per byte value
    // The tables split by nibble for the vector code: bucket bits of all bytes
    // with that low (high) nibble; their AND is a superset of the table.
    uint8_t low_[kMaxFilterOffsets][16] = {};
    uint8_t high_[kMaxFilterOffsets][16] = {};
    uint8_t spaced_low_[kSpacedUnits][16] = {};
    uint8_t spaced_high_[kSpacedUnits][16] = {};
    bool has_spaced_ = false;
    uint8_t short_low_[kShortTables][16] = {};
    uint8_t short_high_[kShortTables][16] = {};
    bool has_short_tables_ = false;
    PrefixTable prefixes_;
    bool scans_prefixes_ = false;
};

// The candidates among 64 byte positions: bit i stands for start + i.
struct BucketWindow {
    size_t start = 0;
    uint64_t bits = 0;
};

// The first window from byte position `from` on that holds a candidate below
// `limit` (limit <= length); false when there is none. Bytes past `length`
// read as zero.
bool NextBucketWindow(const uint8_t* bytes, size_t length, size_t from, size_t limit, const BucketFilter& filter,
                      BucketWindow* window);

// Calls on_start(p), in ascending order, for every byte position p from
// `from` below `limit` that the filter passes and starts(window) admits (the
// positions of the 64 from `window` that may begin a hit, asked in ascending
// order).
template <class StartsOf, class OnStart>
void ForEachCandidate(const uint8_t* bytes, size_t length, const BucketFilter& filter, size_t from, size_t limit,
                      StartsOf&& starts, OnStart&& on_start) {
    BucketWindow window;
    while (from < limit && NextBucketWindow(bytes, length, from, limit, filter, &window)) {
        for (uint64_t bits = window.bits & starts(window.start); bits != 0; bits &= bits - 1) {
            on_start(window.start + static_cast<size_t>(__builtin_ctzll(bits)));
        }
        from = window.start + 64;
    }
}

namespace bucket_scan_detail {

inline constexpr size_t kWindowFound = static_cast<size_t>(-1);

#if defined(__x86_64__) || defined(__i386__)
#define NORVEX_AVX2_BUCKETS 1
// The AVX2 search (bucket_scan_avx2.cpp), for processors that have it:
// kWindowFound with `window` set, or the first position it did not scan.
size_t FindWindowAvx2(const uint8_t* bytes, size_t length, size_t from, size_t limit, const BucketFilter& filter,
                      BucketWindow* window);
// The prefix table's first check of the 64 bytes of positions from p, as
// PassingPositions gives it, for tables without one-unit sequences; every
// position's units and 16 bytes more must lie in the text.
inline constexpr size_t kPrefixScanReach = 96;
// `pairs`: with the lookups of the first two units of shorter sequences.
uint64_t PrefixPositionsAvx2(const uint8_t* bytes, size_t p, const PrefixTable& table, bool pairs);
// The positions of the 64 bytes from p that the short keywords' tables pass;
// 128 bytes from p must lie in the text.
inline constexpr size_t kUnitScanReach = 128;
uint64_t ShortKeywordPositionsAvx2(const uint8_t* bytes, size_t p, const BucketFilter& filter);
#endif

}  // namespace bucket_scan_detail

}  // namespace norvex
