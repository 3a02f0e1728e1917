// The second check of a candidate start: a bit table of the first units every hit of a set can begin with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "match/match_text.h"

namespace norvex {

// How units are read and made alike before they are looked up.
enum class UnitForm {
    kExactBytes,   // bytes as they are (UTF-8)
    kLooseAnsi,    // ANSI bytes: skip characters read as 0x20, letters as lower case
    kLooseWide,    // UTF-16LE units: skip characters read as 0x20, letters as lower case
};

// The unit as the table compares it.
inline uint16_t AlikeUnit(UnitForm form, uint16_t unit) {
    switch (form) {
        case UnitForm::kExactBytes: break;
        case UnitForm::kLooseAnsi: {
            const auto byte = static_cast<uint8_t>(unit);
            return IsSkipChar(byte) ? uint16_t(0x20) : FoldAscii(byte);
        }
        case UnitForm::kLooseWide: return IsSkipChar(unit) ? uint16_t(0x20) : FoldAscii(unit);
    }
    return unit;
}

// A set of unit sequences of one to kPrefixUnits units. A position passes
// when the units from it begin with one of the sequences, or when fewer than
// kPrefixUnits units are left (the comparison decides there); so a position
// that fails holds no hit, and no comparison there could have reached the end
// of the text. Sequences are kept in their alike form: one-unit sequences and
// the first two units of longer ones in bit tables that reject most positions
// after two lookups, whole sequences as hashed bits.
class PrefixTable {
public:
    static constexpr size_t kPrefixUnits = 8;   // the units the second check compares
    static constexpr size_t kQuadUnits = 4;     // the units the first check looks up

    // A table that passes every position.
    PrefixTable() = default;
    // An empty table of `form` to fill with Add.
    explicit PrefixTable(UnitForm form);

    // Adds the sequence of `count` (1 to kPrefixUnits) units.
    void Add(const uint16_t* units, size_t count);
    // Makes the table pass every position.
    void PassAll() { pass_all_ = true; }
    bool passes_all() const { return pass_all_; }

    // The first check, of every position. Each unit's alike form becomes a
    // one-byte code (byte units are their own code; see WideCode), and the
    // codes of the first kQuadUnits units are looked up in bit tables: hashed
    // codes of the first kQuadUnits units of sequences that long or longer,
    // the codes of the first two units of shorter ones, and the codes of
    // one-unit sequences. Positions with fewer than kQuadUnits units left pass.
    // Bit q - p of the result stands for position q, from byte `p` on and below
    // `end` (at most 64 bytes on, in steps of the unit). No branch depends on
    // the text; Passes then checks the few positions that pass.
    uint64_t PassingPositions(const uint8_t* bytes, size_t length, size_t p, size_t end) const;

    // The one-byte code of a UTF-16 unit's alike form: ASCII stays itself, every
    // other unit folds into 0x80-0xFF, so that Chinese text and English
    // keywords (or English text and Chinese keywords) never share a code.
    static uint8_t WideCode(uint16_t alike) {
        if (alike < 0x80) return static_cast<uint8_t>(alike);
        return static_cast<uint8_t>(0x80 | ((alike ^ alike >> 7 ^ alike >> 14) & 0x7F));
    }
    // The slot of four codes (first code lowest) in quad_codes().
    static uint32_t QuadSlot(uint32_t codes) { return (codes * 0x9E3779B1u) >> (32 - kQuadBits); }
    static constexpr int kQuadBits = 16;

    UnitForm form() const { return form_; }
    size_t unit_bytes() const { return unit_bytes_; }
    const uint64_t* quad_codes() const { return quad_codes_.data(); }
    const uint64_t* pair_codes() const { return pair_codes_.data(); }   // by the first two codes, first lowest
    bool has_pair_codes() const { return has_pair_codes_; }
    bool has_single_codes() const { return has_single_codes_; }

    // `p` and `length` in bytes; bytes past `length` are not read.
    bool Passes(const uint8_t* bytes, size_t length, size_t p) const {
        if (pass_all_) return true;
        if (length - p < kPrefixUnits * unit_bytes_) return true;
        const uint8_t* at = bytes + p;
        const uint16_t first = Alike(at);
        if (Has(singles_, first)) return true;
        const uint16_t second = Alike(at + unit_bytes_);
        return Has(pairs_, PairSlot(first, second)) && SequencePasses(at, first, second);
    }

private:
    static constexpr int kSequenceBits = 20;

    uint16_t Alike(const uint8_t* at) const {
        if (unit_bytes_ == 1) return alike_bytes_[*at];
        const auto unit = static_cast<uint16_t>(at[0] | at[1] << 8);
        return unit < 0x100 ? alike_bytes_[unit] : AlikeUnit(UnitForm::kLooseWide, unit);
    }
    // The unit's code, without a branch on the unit.
    template <size_t kUnitBytes>
    uint8_t CodeAt(const uint8_t* at) const {
        if (kUnitBytes == 1) return alike_bytes_[*at];
        const auto unit = static_cast<uint16_t>(at[0] | at[1] << 8);
        const uint16_t high = (unit == 0x3000 || unit == 0xA1A1) ? uint16_t(0x20) : unit;
        return WideCode(unit < 0x100 ? alike_bytes_[unit] : high);
    }
    template <size_t kUnitBytes, bool kPairs, bool kSingles>
    uint64_t ScanCodes(const uint8_t* at, size_t count) const;
    // The whole-sequence check behind a passing pair.
    bool SequencePasses(const uint8_t* at, uint16_t first, uint16_t second) const {
        uint64_t key = first | static_cast<uint64_t>(second) << 16;
        for (size_t k = 2; k < kQuadUnits; ++k) key |= static_cast<uint64_t>(Alike(at + k * unit_bytes_)) << (16 * k);
        uint64_t rest = 0;
        for (size_t k = kQuadUnits; k < kPrefixUnits; ++k) {
            rest |= static_cast<uint64_t>(Alike(at + k * unit_bytes_)) << (16 * (k - kQuadUnits));
        }
        for (size_t count = 2; count <= kPrefixUnits; ++count) {
            if ((counts_ & (1u << count)) != 0 && Has(sequences_, SequenceSlot(key, rest, count))) return true;
        }
        return false;
    }
    // The slot of the first `count` units of a sequence: units 0-3 in `key`,
    // units 4-7 in `rest`, first lowest; units past `count` do not count.
    static size_t SequenceSlot(uint64_t key, uint64_t rest, size_t count) {
        const auto mask = [](size_t units) {
            return units >= kQuadUnits ? ~uint64_t(0) : (uint64_t(1) << (16 * units)) - 1;
        };
        const uint64_t low = key & mask(count);
        const uint64_t high = count > kQuadUnits ? rest & mask(count - kQuadUnits) : 0;
        const uint64_t mixed = (low + count) * 0x9E3779B97F4A7C15ull ^ high * 0xC2B2AE3D27D4EB4Full;
        return static_cast<size_t>((mixed ^ mixed >> 29) * 0xBF58476D1CE4E5B9ull >> (64 - kSequenceBits));
    }
    // Exact for byte units; UTF-16 pairs are hashed to 16 bits.
    size_t PairSlot(uint16_t first, uint16_t second) const {
        if (unit_bytes_ == 1) return static_cast<size_t>(first | second << 8);
        return static_cast<size_t>(((static_cast<uint32_t>(first) << 16 | second) * 0x9E3779B1u) >> 16);
    }
    static bool Has(const std::vector<uint64_t>& bits, size_t slot) { return (bits[slot >> 6] >> (slot & 63)) & 1; }
    static void Set(std::vector<uint64_t>& bits, size_t slot) { bits[slot >> 6] |= uint64_t(1) << (slot & 63); }

    UnitForm form_ = UnitForm::kExactBytes;
    size_t unit_bytes_ = 1;
    bool pass_all_ = true;
    uint8_t alike_bytes_[256] = {};     // AlikeUnit of the units below 0x100
    uint32_t counts_ = 0;               // bit n: a sequence of n units was added
    std::vector<uint64_t> singles_;     // one-unit sequences, by unit
    std::vector<uint64_t> pairs_;       // the first two units of longer sequences, by PairSlot
    std::vector<uint64_t> sequences_;   // sequences of two units or more, by SequenceSlot
    std::vector<uint64_t> quad_codes_;   // codes of the first kQuadUnits units of sequences that long, by QuadSlot
    std::vector<uint64_t> pair_codes_;   // codes of the first two units of shorter sequences
    std::vector<uint64_t> single_codes_; // codes of one-unit sequences
    bool has_pair_codes_ = false;
    bool has_single_codes_ = false;
};

}  // namespace norvex
