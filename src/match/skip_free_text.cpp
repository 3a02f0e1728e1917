// Dropping the skip characters of ANSI text window by window: byte masks and packing with AVX2 and PEXT where the processor has them, plain code otherwise.
#include "match/skip_free_text.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
// Copies ANSI text without its skip characters, while keeping enough to map a copied byte back to
// its text position. Cover drives the work: it drops windows before the requested start, jumps
// over a gap if there is one, and appends 64-byte windows until the range and its lookahead are
// held. AppendWindow classifies a window, works out a mask of bytes to keep and packs them behind
// the earlier ones. KeptFrom and Original translate between text positions and packed indexes
// through those masks. The processor-specific and plain routines must give identical results, as
// either may serve a window.
#define NORVEX_PEXT_PACK 1
#endif

namespace norvex {

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHigh = 0x8080808080808080ull;

// Bit i: byte i of the eight in `x` is `value`.
uint64_t EqualBits(uint64_t x, uint8_t value) {
    const uint64_t v = x ^ (kOnes * value);
    // Adding 0x7F to the low seven bits of a byte sets its high bit unless they are all zero, and
    // cannot carry into the next byte. OR-ing in `v` covers the high bit itself, so only bytes
    // equal to `value` end up marked.
    const uint64_t zero = ~(((v & ~kHigh) + ~kHigh) | v) & kHigh;
    // The multiplication gathers the eight flags into the top byte: a flag at bit 8 * i lands on
    // bit 56 + i. A match in byte 2 alone returns 4.
    return ((zero >> 7) * 0x0102040810204080ull) >> 56;
}

// Bit i: byte i of the 64 is A1 (`a1`), or one of the single-byte skip characters (`singles`).
struct WindowBytes {
    uint64_t a1 = 0;
    uint64_t singles = 0;
};

WindowBytes Classify(const uint8_t* window) {
    WindowBytes result;
    for (size_t group = 0; group < 8; ++group) {
        uint64_t x = 0;
        std::memcpy(&x, window + 8 * group, 8);
        result.a1 |= EqualBits(x, 0xA1) << (8 * group);
        const uint64_t singles = EqualBits(x, 0x09) | EqualBits(x, 0x20) | EqualBits(x, 0x0A) | EqualBits(x, 0x0D);
        result.singles |= singles << (8 * group);
    }
    return result;
}

// Writes the bytes of `window` whose bit is set in `kept` to `out` (which has
// room for 64 bytes and 8 more) and returns their count.
size_t PackPlain(const uint8_t* window, uint64_t kept, uint8_t* out) {
    size_t count = 0;
    for (size_t i = 0; i < 64; ++i) {
        // Every byte is written, but `count` moves only past kept ones, so the next byte
        // overwrites a dropped one without a branch.
        out[count] = window[i];
        count += (kept >> i) & 1;
    }
    return count;
}

#if defined(NORVEX_PEXT_PACK)
#define NX_AVX2_BMI2 __attribute__((target("avx2,bmi2,popcnt")))

NX_AVX2_BMI2 uint64_t EqualMask(__m256i low, __m256i high, char value) {
    const __m256i v = _mm256_set1_epi8(value);
    // The cast to unsigned matters: a match in byte 31 makes the int negative, and widening it
    // directly would set all the upper 32 bits.
    const auto low_bits = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, v)));
    const auto high_bits = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, v)));
    return low_bits | static_cast<uint64_t>(high_bits) << 32;
}

NX_AVX2_BMI2 WindowBytes ClassifyAvx2(const uint8_t* window) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(window));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(window + 32));
    WindowBytes result;
    result.a1 = EqualMask(low, high, static_cast<char>(0xA1));
    result.singles = EqualMask(low, high, 0x09) | EqualMask(low, high, 0x20) | EqualMask(low, high, 0x0A) |
                     EqualMask(low, high, 0x0D);
    return result;
}

NX_AVX2_BMI2 size_t PackPext(const uint8_t* window, uint64_t kept, uint8_t* out) {
    size_t count = 0;
    for (size_t group = 0; group < 8; ++group) {
        const uint64_t bits = (kept >> (8 * group)) & 0xFF;
        uint64_t x = 0;
        std::memcpy(&x, window + 8 * group, 8);
        // Each kept bit is widened to a 0xFF byte mask: bits 101 become 0xFF00FF, and the
        // extraction packs bytes 0 and 2 together.
        const uint64_t packed = _pext_u64(x, _pdep_u64(bits, kOnes) * 0xFF);
        // Stores eight bytes even if fewer are kept; the next group overwrites the surplus. At
        // most 56 bytes come before the last group, so the writes end within 64.
        std::memcpy(out + count, &packed, 8);
        count += static_cast<size_t>(_mm_popcnt_u64(bits));
    }
    return count;
}

// Must be true before any function marked NX_AVX2_BMI2 is called, since those contain instructions
// other processors lack.
bool HasAvx2Bmi2() {
    static const bool has = __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("bmi2") != 0 &&
                            __builtin_cpu_supports("popcnt") != 0;
    return has;
}
#endif

WindowBytes ClassifyWindow(const uint8_t* window) {
#if defined(NORVEX_PEXT_PACK)
    if (HasAvx2Bmi2()) return ClassifyAvx2(window);
#endif
    return Classify(window);
}

size_t Pack(const uint8_t* window, uint64_t kept, uint8_t* out) {
#if defined(NORVEX_PEXT_PACK)
    if (HasAvx2Bmi2()) return PackPext(window, kept, out);
#endif
    return PackPlain(window, kept, out);
}

}  // namespace

void SkipFreeText::Cover(size_t from, size_t limit, size_t lookahead) {
    const size_t base = from & ~size_t(63);
    DropBefore(base);
    // Windows must stay contiguous, so this jump comes after DropBefore, which has by then emptied
    // the list.
    if (next_base_ < base) JumpTo(base);
    while (next_base_ < text_.length && next_base_ < limit) AppendWindow();
    // Stays valid in the loop below because appended windows only add bytes behind it.
    const size_t kept_limit = KeptFrom(std::min(limit, next_base_));
    while (next_base_ < text_.length && next_base_ < limit + kMaxLookahead && bytes_.size() - kept_limit < lookahead) {
        AppendWindow();
    }
}

size_t SkipFreeText::KeptFrom(size_t position) const {
    if (windows_.empty() || position >= next_base_) return bytes_.size();
    const Window& window = windows_[(position - windows_.front().base) / 64];
    // Counts the kept bits below the position. Offset 3 shifts the mask left by 61, leaving bits 0
    // to 2; offset 0 is handled apart because a shift by 64 is undefined.
    const size_t offset = position - window.base;
    const uint64_t below = offset == 0 ? 0 : window.kept << (64 - offset);
    return window.first + static_cast<size_t>(__builtin_popcountll(below));
}

size_t SkipFreeText::Original(size_t index, bool* starts) const {
    // Finds the last window whose `first` is not above the index. A window with nothing kept
    // shares its `first` with the next one, so with firsts 0, 40, 40 index 40 belongs to the
    // third. The index must be below size().
    const auto after = std::upper_bound(windows_.begin(), windows_.end(), index,
                                        [](size_t i, const Window& window) { return i < window.first; });
    const Window& window = *(after - 1);
    uint64_t kept = window.kept;
    // Each step clears the lowest set bit: kept 1011 with rank 2 leaves 1000, so the byte is at
    // bit 3.
    for (size_t rank = index - window.first; rank > 0; --rank) kept &= kept - 1;
    const auto bit = static_cast<size_t>(__builtin_ctzll(kept));
    *starts = ((window.starts >> bit) & 1) != 0;
    return window.base + bit;
}

void SkipFreeText::DropBefore(size_t base) {
    size_t dropped = 0;
    while (dropped < windows_.size() && windows_[dropped].base < base) ++dropped;
    if (dropped == 0) return;
    const size_t dropped_bytes = dropped < windows_.size() ? windows_[dropped].first : bytes_.size();
    windows_.erase(windows_.begin(), windows_.begin() + static_cast<std::ptrdiff_t>(dropped));
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(dropped_bytes));
    // `first` indexes bytes_, whose front was just erased, so each remaining window moves down by
    // the same amount.
    for (Window& window : windows_) window.first -= dropped_bytes;
}

void SkipFreeText::JumpTo(size_t base) {
    // With the preceding window passed over, the carry has to be worked out from the text: a
    // two-byte space may begin at base - 1 and end at `base`. `base` is at least 64 here, so the
    // subtraction cannot wrap.
    const bool space_lead = text_.At(base - 1) == 0xA1 && text_.At(base) == 0xA1 && (starts_.Window(base - 1) & 1) != 0;
    trail_carry_ = space_lead ? 1 : 0;
    next_base_ = base;
}

void SkipFreeText::AppendWindow() {
    const size_t base = next_base_;
    uint8_t window[64];
    if (base + 64 <= text_.length) {
        std::memcpy(window, text_.data + base, 64);
    } else {
        for (size_t i = 0; i < 64; ++i) window[i] = text_.At(base + i);
    }
    const WindowBytes classes = ClassifyWindow(window);
    // Bit 63 needs the first byte of the following window, so that a space across the border is
    // recognised.
    const uint64_t next_is_a1 = classes.a1 >> 1 | static_cast<uint64_t>(text_.At(base + 64) == 0xA1) << 63;
    const uint64_t starts = starts_.Window(base);
    // A single-byte skip character at a character start is a character of its own.
    const uint64_t space_leads = starts & classes.a1 & next_is_a1;
    // Single-byte skip values are dropped only at a character start. For A1 A1 41 with starts at
    // bytes 0 and 2, bits 0 and 1 are cleared and the 41 stays.
    uint64_t kept = ~((starts & classes.singles) | space_leads | space_leads << 1 | trail_carry_);
    // The shift by one above loses bit 63, so the trail byte it stands for is handed to the next
    // window.
    trail_carry_ = space_leads >> 63;
    // Clears the bits past the end of the text, so filler bytes are not packed; with 10 bytes left
    // the mask is 0x3FF.
    if (text_.length - base < 64) kept &= (uint64_t(1) << (text_.length - base)) - 1;
    const size_t first = bytes_.size();
    bytes_.resize(first + 64 + 8);
    bytes_.resize(first + Pack(window, kept, bytes_.data() + first));
    // Added even when nothing was kept, because KeptFrom finds a window by dividing the distance
    // from the first base by 64.
    windows_.push_back(Window{base, first, kept, starts});
    next_base_ = base + 64;
}

}  // namespace norvex
