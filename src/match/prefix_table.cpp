// Filling the prefix bit table and scanning a block of positions through it.
#include "match/prefix_table.h"

#include <algorithm>

namespace norvex {

// Fills bit tables with the sequences a hit can begin with and scans blocks of text positions
// through them. The constructor sizes the tables and caches the alike form of units below 0x100.
// Add enters each sequence twice: as units for Passes, and as one-byte codes for PassingPositions,
// which reads them through ScanCodes. Both must be filled together, since a position has to get
// through both checks. Bits are only ever set, so a hash collision can let an extra position
// through but cannot reject a real start.
PrefixTable::PrefixTable(UnitForm form)
    : form_(form), unit_bytes_(form == UnitForm::kLooseWide ? 2 : 1), pass_all_(false), singles_(65536 / 64, 0),
      pairs_(65536 / 64, 0), sequences_((size_t(1) << kSequenceBits) / 64, 0),
      quad_codes_((size_t(1) << kQuadBits) / 64, 0), pair_codes_(65536 / 64, 0), single_codes_(256 / 64, 0) {
    for (int unit = 0; unit < 256; ++unit) alike_bytes_[unit] = static_cast<uint8_t>(AlikeUnit(form, uint16_t(unit)));
}

void PrefixTable::Add(const uint16_t* units, size_t count) {
    // A default-constructed table passes everything and has empty bit vectors, so setting a bit in
    // it would write out of bounds.
    if (pass_all_) return;
    uint16_t alike[kPrefixUnits] = {};
    uint32_t codes = 0;
    for (size_t k = 0; k < count; ++k) {
        alike[k] = AlikeUnit(form_, units[k]);
        const uint8_t code = unit_bytes_ == 1 ? static_cast<uint8_t>(alike[k]) : WideCode(alike[k]);
        // Codes are packed first lowest: "abcd" in byte form gives 0x64636261. Sequences longer
        // than four units add nothing more here.
        if (k < kQuadUnits) codes |= static_cast<uint32_t>(code) << (8 * k);
    }
    if (count == 1) {
        Set(singles_, alike[0]);
        Set(single_codes_, codes);
        has_single_codes_ = true;
        return;
    }
    Set(pairs_, PairSlot(alike[0], alike[1]));
    // Two or three units cannot fill a quad slot, because the text that follows them is unknown,
    // so they are entered by their first two codes: "abc" sets bit 0x6261.
    if (count >= kQuadUnits) {
        Set(quad_codes_, QuadSlot(codes));
    } else {
        Set(pair_codes_, codes & 0xFFFF);
        has_pair_codes_ = true;
    }
    uint64_t key = 0;
    uint64_t rest = 0;
    for (size_t k = 0; k < count; ++k) {
        (k < kQuadUnits ? key : rest) |= static_cast<uint64_t>(alike[k]) << (16 * (k % kQuadUnits));
    }
    Set(sequences_, SequenceSlot(key, rest, count));
    // SequencePasses tries only the lengths noted here; a sequence whose bit were missing would
    // not be found.
    counts_ |= 1u << count;
}

template <size_t kUnitBytes, bool kPairs, bool kSingles>
uint64_t PrefixTable::ScanCodes(const uint8_t* at, size_t count) const {
    // The codes of the next position's units, first lowest; each step shifts
    // the next code in (kept in a register: reading stored codes back as one
    // word would stall on every position).
    uint32_t codes = 0;
    // Loads three codes into the upper bytes, so "abc" gives 0x63626100. The first step of the
    // main loop shifts in "d" and reaches 0x64636261, the same packing Add uses.
    for (size_t k = 0; k + 1 < kQuadUnits; ++k) {
        codes = codes >> 8 | static_cast<uint32_t>(CodeAt<kUnitBytes>(at + k * kUnitBytes)) << 24;
    }
    uint64_t bits = 0;
    for (size_t i = 0; i < count; ++i) {
        codes = codes >> 8 | static_cast<uint32_t>(CodeAt<kUnitBytes>(at + (i + kQuadUnits - 1) * kUnitBytes)) << 24;
        uint64_t pass = Has(quad_codes_, QuadSlot(codes));
        if (kPairs) pass |= Has(pair_codes_, codes & 0xFFFF);
        if (kSingles) pass |= Has(single_codes_, codes & 0xFF);
        // Bits count bytes, not units: the fourth UTF-16 position (i = 3) sets bit 6.
        bits |= pass << (i * kUnitBytes);
    }
    return bits;
}

uint64_t PrefixTable::PassingPositions(const uint8_t* bytes, size_t length, size_t p, size_t end) const {
    const size_t u = unit_bytes_;
    // Positions below `whole` have all kQuadUnits units in the text.
    const size_t whole = length >= kQuadUnits * u ? length - kQuadUnits * u + 1 : 0;
    // Rounds up to the number of unit steps below `whole`. For 10 bytes of UTF-16 from p = 0,
    // `whole` is 3 and count is 2: positions 0 and 2 have four units each, and position 4 has only
    // three.
    const size_t count = pass_all_ || whole <= p ? 0 : (std::min(end, whole) - p + u - 1) / u;
    uint64_t bits = 0;
    if (count != 0) {
        const uint8_t* at = bytes + p;
        // The table flags become template arguments, so the loop over the positions does not test
        // them.
        const int kind = (u == 2 ? 4 : 0) | (has_pair_codes_ ? 2 : 0) | (has_single_codes_ ? 1 : 0);
        switch (kind) {
            case 0: bits = ScanCodes<1, false, false>(at, count); break;
            case 1: bits = ScanCodes<1, false, true>(at, count); break;
            case 2: bits = ScanCodes<1, true, false>(at, count); break;
            case 3: bits = ScanCodes<1, true, true>(at, count); break;
            case 4: bits = ScanCodes<2, false, false>(at, count); break;
            case 5: bits = ScanCodes<2, false, true>(at, count); break;
            case 6: bits = ScanCodes<2, true, false>(at, count); break;
            default: bits = ScanCodes<2, true, true>(at, count); break;
        }
    }
    // Positions too near the end for four units pass unchecked. With pass_all_ set, count is 0 and
    // this loop passes the whole block.
    for (size_t q = p + count * u; q < end; q += u) bits |= uint64_t(1) << (q - p);
    return bits;
}

}  // namespace norvex
