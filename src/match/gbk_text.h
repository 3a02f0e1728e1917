// GBK character stepping for the ANSI searcher: which byte positions begin a character, stepping from the start of the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "match/match_text.h"

namespace norvex {

// A lead byte takes the next byte with it, whatever that byte is.
inline bool IsGbkLead(uint8_t c) { return c >= 0x81 && c <= 0xFE; }
inline size_t GbkCharLength(const AnsiText& text, size_t p) { return IsGbkLead(text.At(p)) ? 2 : 1; }

// The character at p (a character start) is a skip character: one of the
// single-byte skip characters, or the ideographic space A1 A1.
inline bool IsGbkSkipChar(const AnsiText& text, size_t p) {
    const uint8_t c = text.At(p);
    return IsGbkLead(c) ? c == 0xA1 && text.At(p + 1) == 0xA1 : IsSkipChar(c);
}

// The character starts among 64 bytes, for windows asked at ascending byte
// positions. Bit i of Window(p) stands for byte p + i. Past the end of the
// text bytes read as zero.
class GbkCharStarts {
public:
    explicit GbkCharStarts(const AnsiText& text) : text_(text) {}

    uint64_t Window(size_t p) {
        const size_t base = p & ~size_t(63);
        if (base > high_base_ + 64) JumpTo(base - 64);
        while (high_base_ <= base) {
            low_ = high_;
            high_ = Starts(high_base_ + 64);
            high_base_ += 64;
        }
        // Now high_ holds the aligned window at base + 64 and low_ the one at base.
        const size_t offset = p - base;
        return offset == 0 ? low_ : low_ >> offset | high_ << (64 - offset);
    }

private:
    // A byte is a trail when the run of lead bytes right before it, counted
    // from the last byte that is no lead (or from a byte known to begin a
    // character), has odd length; runs are told apart by the parity of their
    // first position, with one addition for the whole window.
    uint64_t Starts(size_t p) {
        const uint64_t leads = LeadBits(p);
        const uint64_t carried = trail_carry_;                       // byte 0 is a trail
        const uint64_t free_leads = leads & ~carried;                // leads that may begin a character
        const uint64_t run_starts = free_leads & ~(free_leads << 1);
        constexpr uint64_t kEven = 0x5555555555555555ull;
        const uint64_t even_runs = free_leads & ~(free_leads + (run_starts & kEven));
        const uint64_t odd_runs = free_leads & ~even_runs;
        const uint64_t begins_lead = (even_runs & kEven) | (odd_runs & ~kEven);   // leads that begin a character
        trail_carry_ = begins_lead >> 63;
        return ~(begins_lead << 1 | carried);
    }

    // Makes `base` (aligned, more than one window past high_base_) the window
    // in high_ without stepping through the windows between: the last byte
    // before `base` that is no lead byte ends a character, and the lead bytes
    // after it pair up. When there is none after the window known, that
    // window's start decides.
    void JumpTo(size_t base) {
        const size_t known = high_base_ + 64;   // trail_carry_ tells how this byte starts
        size_t run = base;                      // the run of lead bytes before base begins here
        while (run > known && IsGbkLead(text_.At(run - 1))) --run;
        if (run == known) run += trail_carry_;
        trail_carry_ = (base - run) & 1;
        high_base_ = base;
        high_ = Starts(base);
    }

    // Bit i: byte p + i is a lead byte. Eight bytes at a time: a lead byte has
    // its high bit set and its low seven bits neither all clear nor all set.
    uint64_t LeadBits(size_t p) const {
        uint64_t bits = 0;
        for (size_t group = 0; group < 8; ++group) {
            const size_t at = p + 8 * group;
            uint64_t x = 0;
            if (at + 8 <= text_.length) {
                std::memcpy(&x, text_.data + at, 8);
            } else {
                for (size_t i = 0; i < 8; ++i) x |= static_cast<uint64_t>(text_.At(at + i)) << (8 * i);
            }
            constexpr uint64_t kHigh = 0x8080808080808080ull;
            const uint64_t low = x & ~kHigh;
            const uint64_t lead = x & kHigh & (low + 0x7F7F7F7F7F7F7F7Full) & ~(low + 0x0101010101010101ull);
            bits |= ((lead >> 7) * 0x0102040810204080ull) >> 56 << (8 * group);
        }
        return bits;
    }

    const AnsiText& text_;
    uint64_t trail_carry_ = 0;         // 1: the first byte of the next aligned window is a trail
    uint64_t low_ = 0;
    uint64_t high_ = Starts(0);
    size_t high_base_ = 0;             // the aligned window in high_; low_ holds the one before
};

}  // namespace norvex
