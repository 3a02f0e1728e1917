// The ANSI text with the skip characters that begin a character dropped, window by window, for the candidate filters of keyword sets compared by the trie.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "match/gbk_text.h"
#include "match/match_text.h"

namespace norvex {

// A hit compares the text's characters that are no skip characters, so a
// filter over the kept bytes reads what a hit compares, wherever skip
// characters stand between keyword characters. The text is taken in aligned
// 64-byte windows asked in ascending order; the windows before the one asked
// first are let go, and windows not asked are passed over.
class SkipFreeText {
public:
    explicit SkipFreeText(const AnsiText& text) : text_(text), starts_(text) {}

    // Keeps the windows from the one that holds `from` on, through `limit`
    // and on until `lookahead` bytes are kept past it or kMaxLookahead more
    // text bytes are taken (or the text ends).
    void Cover(size_t from, size_t limit, size_t lookahead);
    static constexpr size_t kMaxLookahead = 4096;

    const uint8_t* bytes() const { return bytes_.data(); }
    size_t size() const { return bytes_.size(); }
    // The windows kept reach the end of the text.
    bool complete() const { return next_base_ >= text_.length; }

    // The index in bytes() of the first kept byte at or after `position`, a
    // position in the windows kept or at their end.
    size_t KeptFrom(size_t position) const;
    // The text position of bytes()[index]; `starts`: it begins a character.
    size_t Original(size_t index, bool* starts) const;

private:
    struct Window {
        size_t base;       // text position of bit 0
        size_t first;      // index in bytes_ of its first kept byte
        uint64_t kept;     // bit i: byte base + i is kept
        uint64_t starts;   // bit i: byte base + i begins a character
    };

    void DropBefore(size_t base);
    // Goes on at `base`, past the windows kept (none are left).
    void JumpTo(size_t base);
    void AppendWindow();

    const AnsiText& text_;
    GbkCharStarts starts_;
    std::vector<Window> windows_;
    std::vector<uint8_t> bytes_;
    size_t next_base_ = 0;          // the window to append next
    uint64_t trail_carry_ = 0;      // 1: the next window's byte 0 is the trail of an ideographic space
};

}  // namespace norvex
