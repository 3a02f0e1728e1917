// The classification-mark check of ANSI, UTF-16 and UTF-8 hits: brackets, mark characters, marker words earlier in the text, a keyword alone on its line.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "match/bucket_scan.h"
#include "match/match_text.h"

namespace norvex {

// One check per searcher call and text. The marker words are searched once,
// by a bucket scan, lazily and only as far as the hits asked about, so many
// hits cost one pass. A check over one window of a longer text is told what
// the text before the window holds (Outside); after each hit the window must
// hold a unit that is no skip character (nor zero), which ends every look
// past the hit inside the window.
template <class Text>
class MarkCheck {
public:
    using Unit = typename Text::Unit;

    struct Outside {
        bool line_start_before = true;   // only blanks lie between the text's start and a line end before it
        bool marker_before = false;      // a marker word begins before `own_begin`
        size_t own_begin = 0;            // marker words beginning before this unit are known (marker_before)
    };

    explicit MarkCheck(const Text& text) : MarkCheck(text, Outside{}) {}
    MarkCheck(const Text& text, const Outside& outside)
        : text_(text), line_start_before_(outside.line_start_before), scanned_(outside.own_begin),
          first_marker_(outside.marker_before ? 0 : kNotFound) {}

    // True when the hit [start, end) carries a mark.
    bool HasMark(size_t start, size_t end) {
        return HasBracket(start, end) || HasMarkChar(start, end) || AloneOnLine(start, end) ||
               MarkerWordUpTo(start);
    }

    // True when only blanks lie between `position` and the line end before it (or the whole text's start).
    bool AloneBefore(size_t position) const {
        for (size_t q = position; q > 0;) {
            const Unit c = text_.At(q - 1);
            if (IsLineEnd(c)) return true;
            const size_t blank = BlankEndingAt(q);
            if (blank == 0) return false;
            q -= blank;
        }
        return line_start_before_;
    }

    // True when a marker word begins before `end`: scans the rest of a window's own part.
    bool MarkerWordBefore(size_t end) { return end != 0 && MarkerWordUpTo(end - 1); }

private:
    static constexpr size_t kNotFound = static_cast<size_t>(-1);
    static constexpr bool kAnsi = std::is_same<Text, AnsiText>::value;
    static constexpr bool kUtf8 = std::is_same<Text, Utf8Text>::value;

    // The units of the blank that begins at p, or ends at q; 0 when there is none.
    size_t BlankAt(size_t p) const {
        if constexpr (kUtf8) {
            return Utf8BlankLength(text_, p);
        } else {
            return IsLineBlank(text_.At(p)) ? 1 : 0;
        }
    }
    size_t BlankEndingAt(size_t q) const {
        if constexpr (kUtf8) {
            if (IsLineBlank(text_.At(q - 1)) && text_.At(q - 1) < 0x80) return 1;
            return q >= 3 && Utf8BlankLength(text_, q - 3) == 3 ? 3 : 0;
        } else {
            return IsLineBlank(text_.At(q - 1)) ? 1 : 0;
        }
    }

    bool HasBracket(size_t start, size_t end) const {
        return (start >= 1 && text_.At(start - 1) == '[') || text_.At(end) == ']';
    }

    template <size_t N>
    static bool OneOf(uint16_t value, const uint16_t (&set)[N]) {
        for (const uint16_t mark : set) {
            if (mark == value) return true;
        }
        return false;
    }

    template <size_t N>
    bool SequenceAt(size_t p, const uint8_t (&sequence)[N]) const {
        for (size_t i = 0; i < N; ++i) {
            if (text_.At(p + i) != sequence[i]) return false;
        }
        return true;
    }
    template <size_t M, size_t N>
    bool OneOfAt(size_t p, const uint8_t (&sequences)[M][N]) const {
        for (const auto& sequence : sequences) {
            if (SequenceAt(p, sequence)) return true;
        }
        return false;
    }

    // ANSI marks are two bytes (lead, trail); UTF-16 marks one unit; UTF-8 marks three bytes.
    bool HasMarkChar(size_t start, size_t end) const {
        if constexpr (kUtf8) {
            return (start >= 3 && OneOfAt(start - 3, kMarksBeforeU)) || OneOfAt(end, kMarksAfterU);
        } else if constexpr (kAnsi) {
            const auto pair = [this](size_t p) {
                return static_cast<uint16_t>((text_.At(p) << 8) | text_.At(p + 1));
            };
            return (start >= 2 && OneOf(pair(start - 2), kMarksBeforeA)) || OneOf(pair(end), kMarksAfterA);
        } else {
            return (start >= 1 && OneOf(text_.At(start - 1), kMarksBeforeW)) || OneOf(text_.At(end), kMarksAfterW);
        }
    }

    // Only blanks between the hit and the line ends (or the text's ends) on both sides.
    bool AloneOnLine(size_t start, size_t end) const {
        if (!AloneBefore(start)) return false;
        for (size_t r = end;;) {
            const Unit c = text_.At(r);
            if (c == 0 || IsLineEnd(c)) return true;
            const size_t blank = BlankAt(r);
            if (blank == 0) return false;
            r += blank;
        }
    }

    bool MarkerWordAt(size_t p) const {
        if constexpr (kUtf8) {
            return OneOfAt(p, kMarkerWordsU);
        } else {
            for (size_t w = 0; w < kMarkerWordCount; ++w) {
                bool equal = true;
                if constexpr (kAnsi) {
                    for (size_t i = 0; i < 4 && equal; ++i) equal = text_.At(p + i) == kMarkerWordsA[w][i];
                } else {
                    for (size_t i = 0; i < 2 && equal; ++i) equal = text_.At(p + i) == kMarkerWordsW[w][i];
                }
                if (equal) return true;
            }
            return false;
        }
    }

    // The marker words as a bucket filter over all their bytes.
    static const BucketFilter& MarkerFilter() {
        static const BucketFilter filter = [] {
            std::vector<KeywordBytes> words(kMarkerWordCount);
            for (size_t w = 0; w < kMarkerWordCount; ++w) {
                for (size_t i = 0; i < 4; ++i) {
                    words[w].at[i].Add(kUtf8   ? kMarkerWordsU[w][i]
                                       : kAnsi ? kMarkerWordsA[w][i]
                                               : static_cast<uint8_t>(kMarkerWordsW[w][i / 2] >> (8 * (i % 2))));
                }
            }
            return BucketFilter({0, 1, 2, 3}, sizeof(Unit), words);
        }();
        return filter;
    }

    const uint8_t* Bytes() const {
        if constexpr (kAnsi || kUtf8) {
            return text_.data;
        } else {
            return text_.bytes;
        }
    }

    // True when a marker word begins at or before `start`.
    bool MarkerWordUpTo(size_t start) {
        const BucketFilter& filter = MarkerFilter();
        BucketWindow window;
        while (first_marker_ == kNotFound && scanned_ <= start) {
            const size_t limit = (start + 1) * sizeof(Unit);
            if (!NextBucketWindow(Bytes(), text_.length * sizeof(Unit), scanned_ * sizeof(Unit), limit, filter,
                                  &window)) {
                scanned_ = start + 1;
                break;
            }
            for (uint64_t bits = window.bits; bits != 0 && first_marker_ == kNotFound; bits &= bits - 1) {
                const size_t p = (window.start + static_cast<size_t>(__builtin_ctzll(bits))) / sizeof(Unit);
                if (MarkerWordAt(p)) first_marker_ = p;
            }
            scanned_ = std::min(start + 1, (window.start + 64) / sizeof(Unit));
        }
        return first_marker_ != kNotFound && first_marker_ <= start;
    }

    const Text& text_;
    const bool line_start_before_;
    size_t scanned_;        // no marker word begins before this position, unless one begins before the text
    size_t first_marker_;   // where the first marker word begins, once found (0: before the text)
};

}  // namespace norvex
