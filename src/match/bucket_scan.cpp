// Building the bucket tables and finding candidate windows with plain code, or with AVX2 where the processor has it.
#include "match/bucket_scan.h"

#include <algorithm>
#include <iterator>
#include <numeric>
#include <utility>

namespace norvex {

namespace {

// The smallest byte a keyword can begin with, so that keywords of one bucket begin alike.
int FirstByte(const ByteSet& first) {
    for (int word = 0; word < 4; ++word) {
        if (first.bits[word] != 0) return 64 * word + __builtin_ctzll(first.bits[word]);
    }
    return 256;
}

// The offsets at which a keyword's hit may hold any byte (it may be complete there).
int AnyOffsets(const KeywordBytes& keyword, size_t offset_count) {
    int any = 0;
    for (size_t k = 0; k < offset_count; ++k) {
        const ByteSet& set = keyword.at[k];
        any += (set.bits[0] & set.bits[1] & set.bits[2] & set.bits[3]) == ~uint64_t(0);
    }
    return any;
}

// Adds `bucket_bit` to the table entries of the bytes in `set`.
void AddToTable(const ByteSet& set, uint8_t bucket_bit, uint8_t* table) {
    for (int word = 0; word < 4; ++word) {
        for (uint64_t bits = set.bits[word]; bits != 0; bits &= bits - 1) {
            table[64 * word + __builtin_ctzll(bits)] |= bucket_bit;
        }
    }
}

// The table split by nibble: the bucket bits of all bytes with that low (high) nibble.
void SplitTable(const uint8_t* table, uint8_t* low, uint8_t* high) {
    for (int b = 0; b < 256; ++b) {
        low[b & 15] |= table[b];
        high[b >> 4] |= table[b];
    }
}

#if defined(NORVEX_AVX2_BUCKETS)
bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2") != 0;
    return has;
}
#endif

bool PlainWindow(const uint8_t* bytes, size_t length, size_t p, size_t limit, const BucketFilter& f,
                 BucketWindow* window) {
    const size_t step = f.unit_bytes();
    for (; p < limit; p += 64) {
        const size_t end = limit - p < 64 ? limit : p + 64;
        uint64_t bits = 0;
        for (size_t q = p; q < end; q += step) {
            if (f.ExactBuckets(bytes, length, q) != 0) bits |= uint64_t(1) << (q - p);
        }
        if (bits != 0) {
            window->start = p;
            window->bits = bits;
            return true;
        }
    }
    return false;
}

// The positions of the 64 bytes from p (below `end`) that the prefix table's first check passes.
uint64_t PrefixPositions(const uint8_t* bytes, size_t length, size_t p, size_t end, const BucketFilter& f) {
    const PrefixTable& t = f.prefixes();
#if defined(NORVEX_AVX2_BUCKETS)
    if (HasAvx2() && end == p + 64 && length - p >= bucket_scan_detail::kPrefixScanReach && !t.has_single_codes()) {
        if (f.has_short_tables() && p % 2 == 0 && length - p >= bucket_scan_detail::kUnitScanReach) {
            return bucket_scan_detail::PrefixPositionsAvx2(bytes, p, t, false) |
                   bucket_scan_detail::ShortKeywordPositionsAvx2(bytes, p, f);
        }
        return bucket_scan_detail::PrefixPositionsAvx2(bytes, p, t, true);
    }
#endif
    return t.PassingPositions(bytes, length, p, end);
}

// The first window from `p` on with a position that both checks of the prefix table pass.
bool PrefixWindow(const uint8_t* bytes, size_t length, size_t p, size_t limit, const BucketFilter& f,
                  BucketWindow* window) {
    const PrefixTable& table = f.prefixes();
    for (; p < limit; p += 64) {
        const size_t end = limit - p < 64 ? limit : p + 64;
        uint64_t bits = PrefixPositions(bytes, length, p, end, f);
        for (uint64_t rest = bits; rest != 0; rest &= rest - 1) {
            const size_t at = static_cast<size_t>(__builtin_ctzll(rest));
            if (!table.Passes(bytes, length, p + at)) bits &= ~(uint64_t(1) << at);
        }
        if (bits != 0) {
            window->start = p;
            window->bits = bits;
            return true;
        }
    }
    return false;
}

}  // namespace

BucketFilter::BucketFilter(const std::vector<size_t>& offsets, size_t unit_bytes,
                           const std::vector<KeywordBytes>& keywords, PrefixTable prefixes,
                           const std::vector<KeywordSpacedBytes>& spaced)
    : offset_count_(std::min(offsets.size(), kMaxFilterOffsets)), unit_bytes_(unit_bytes),
      has_spaced_(!spaced.empty() && spaced.size() == keywords.size()), prefixes_(std::move(prefixes)),
      scans_prefixes_(keywords.size() > kNibbleScanKeywords && !prefixes_.passes_all()) {
    std::copy(offsets.begin(), offsets.begin() + static_cast<std::ptrdiff_t>(offset_count_), offsets_);
    if (scans_prefixes_) {   // the byte tables would not be read
        if (has_spaced_ && unit_bytes_ == 2 && offset_count_ == kMaxFilterOffsets) AddShortTables(keywords, spaced);
        has_spaced_ = false;
        return;
    }
    // Keywords in order of the offsets at which they admit any byte, then of
    // their first byte, cut into kBuckets runs of equal size: a short keyword
    // shares its bucket with another short one, which does not widen the
    // tables of a long one.
    std::vector<size_t> order(keywords.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::vector<std::pair<int, int>> sort_keys(keywords.size());
    for (size_t k = 0; k < keywords.size(); ++k) {
        sort_keys[k] = {AnyOffsets(keywords[k], offset_count_), FirstByte(keywords[k].at[0])};
    }
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return sort_keys[a] < sort_keys[b]; });
    uint8_t spaced_tables[kSpacedUnits][256] = {};
    for (size_t rank = 0; rank < order.size(); ++rank) {
        const size_t keyword = order[rank];
        const auto bucket_bit = static_cast<uint8_t>(1u << (rank * kBuckets / order.size()));
        for (size_t k = 0; k < offset_count_; ++k) AddToTable(keywords[keyword].at[k], bucket_bit, tables_[k]);
        for (size_t d = 0; d < kSpacedUnits && has_spaced_; ++d) AddToTable(spaced[keyword].at[d], bucket_bit, spaced_tables[d]);
    }
    for (size_t k = 0; k < offset_count_; ++k) SplitTable(tables_[k], low_[k], high_[k]);
    for (size_t d = 0; d < kSpacedUnits && has_spaced_; ++d) SplitTable(spaced_tables[d], spaced_low_[d], spaced_high_[d]);
}

void BucketFilter::AddShortTables(const std::vector<KeywordBytes>& keywords,
                                  const std::vector<KeywordSpacedBytes>& spaced) {
    // Keywords of up to three units may be complete at unit 3: any byte stands there.
    constexpr size_t kUnit3 = kSpacedUnits - 1;
    const auto is_short = [&](size_t k) {
        const ByteSet& set = spaced[k].at[kUnit3];
        return (set.bits[0] & set.bits[1] & set.bits[2] & set.bits[3]) == ~uint64_t(0);
    };
    // Short keywords that begin with the same unit share one entry whose spaced
    // sets are the union of theirs: the tables pass what they passed in one
    // bucket, and a set's many such keywords (one word with suffixes) count once.
    struct Entry {
        ByteSet sets[kShortTables];
    };
    const auto same = [](const ByteSet& a, const ByteSet& b) {
        return std::equal(std::begin(a.bits), std::end(a.bits), std::begin(b.bits));
    };
    std::vector<Entry> entries;
    for (size_t k = 0; k < keywords.size(); ++k) {
        if (!is_short(k)) continue;
        const ByteSet* sets[kShortTables] = {&keywords[k].at[0], &keywords[k].at[1], &spaced[k].at[0], &spaced[k].at[1]};
        const auto entry = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) {
            return same(e.sets[0], *sets[0]) && same(e.sets[1], *sets[1]);
        });
        if (entry == entries.end()) {
            if (entries.size() == kShortScanKeywords) return;
            entries.push_back(Entry{{*sets[0], *sets[1], *sets[2], *sets[3]}});
            continue;
        }
        for (size_t t = 2; t < kShortTables; ++t) {
            for (size_t word = 0; word < 4; ++word) entry->sets[t].bits[word] |= sets[t]->bits[word];
        }
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return FirstByte(a.sets[0]) < FirstByte(b.sets[0]); });
    uint8_t tables[kShortTables][256] = {};
    for (size_t rank = 0; rank < entries.size(); ++rank) {
        const auto bucket_bit = static_cast<uint8_t>(1u << (rank * kBuckets / entries.size()));
        for (size_t t = 0; t < kShortTables; ++t) AddToTable(entries[rank].sets[t], bucket_bit, tables[t]);
    }
    for (size_t t = 0; t < kShortTables; ++t) SplitTable(tables[t], short_low_[t], short_high_[t]);
    has_short_tables_ = true;
}

bool NextBucketWindow(const uint8_t* bytes, size_t length, size_t from, size_t limit, const BucketFilter& filter,
                      BucketWindow* window) {
    if (filter.scans_prefixes()) return PrefixWindow(bytes, length, from, limit, filter, window);
#if defined(NORVEX_AVX2_BUCKETS)
    if (HasAvx2()) {
        from = bucket_scan_detail::FindWindowAvx2(bytes, length, from, limit, filter, window);
        if (from == bucket_scan_detail::kWindowFound) return true;
    }
#endif
    return PlainWindow(bytes, length, from, limit, filter, window);
}

}  // namespace norvex
