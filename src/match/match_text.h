// Read-only views of a matcher buffer (ANSI bytes, UTF-16LE units) and the characters the searchers treat specially.
#pragma once

#include <cstddef>
#include <cstdint>

namespace norvex {

// The ANSI text of one searcher call: `length` bytes; positions at or past the
// end read as 0, as the zero padding behind every matcher buffer does.
struct AnsiText {
    using Unit = uint8_t;
    const uint8_t* data = nullptr;
    size_t length = 0;

    uint8_t At(size_t i) const { return i < length ? data[i] : 0; }
};

// UTF-8 text: bytes as in AnsiText, told apart for the mark check, whose
// marks, blanks and marker words are UTF-8 sequences here.
struct Utf8Text : AnsiText {};

// The UTF-16LE text of one searcher call, `length` units at any byte alignment;
// positions at or past the end read as 0.
struct WideText {
    using Unit = uint16_t;
    const uint8_t* bytes = nullptr;
    size_t length = 0;

    uint16_t At(size_t i) const {
        return i < length ? static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)) : 0;
    }
};

// Letters A-Z fold to a-z; every other value stays as it is.
template <class Unit>
inline Unit FoldAscii(Unit c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<Unit>(c + ('a' - 'A')) : c;
}

// Characters that may stand between the characters of a keyword.
inline bool IsSkipChar(uint8_t c) { return c == 0x09 || c == 0x20 || c == 0x0A || c == 0x0D || c == 0xA1; }
inline bool IsSkipChar(uint16_t c) {
    return c == 0x09 || c == 0x20 || c == 0x0A || c == 0x0D || c == 0xA1A1 || c == 0x3000;
}

// The length of the skip character at p in UTF-8 text: the single-byte ones,
// U+3000 and U+A1A1 (the UTF-16 skip units); 0 when there is none.
inline size_t Utf8SkipLength(const AnsiText& text, size_t p) {
    const uint8_t c = text.At(p);
    if (c < 0x80) return IsSkipChar(c) && c != 0xA1 ? 1 : 0;
    if (c == 0xE3) return text.At(p + 1) == 0x80 && text.At(p + 2) == 0x80 ? 3 : 0;
    if (c == 0xEA) return text.At(p + 1) == 0x86 && text.At(p + 2) == 0xA1 ? 3 : 0;
    return 0;
}

// Blanks and line ends for the alone-on-its-line mark.
inline bool IsLineBlank(uint8_t c) { return c == 0x20 || c == 0x09 || c == 0xA1; }
// UTF-8: the length of the blank at p (space, tab, U+3000, U+A1A1), or 0.
inline size_t Utf8BlankLength(const AnsiText& text, size_t p) {
    const uint8_t c = text.At(p);
    return c == 0x20 || c == 0x09 ? 1 : c >= 0x80 ? Utf8SkipLength(text, p) : 0;
}
inline bool IsLineBlank(uint16_t c) { return c == 0x20 || c == 0x09 || c == 0xA1A1 || c == 0x3000; }
template <class Unit>
inline bool IsLineEnd(Unit c) { return c == 0x0D || c == 0x0A; }

// The classification marks around a hit: GBK double-byte characters as
// lead << 8 | trail, UTF-16 characters as units.
inline constexpr uint16_t kMarksBeforeA[] = {0xA1EF, 0xA1EE, 0xA1BE, 0xA1BC};  // ★ ☆ 【 〖
inline constexpr uint16_t kMarksAfterA[] = {0xA1EF, 0xA1EE, 0xA1BF, 0xA1BD};   // ★ ☆ 】 〗
inline constexpr uint16_t kMarksBeforeW[] = {0x2605, 0x2606, 0x3010, 0x3016};
inline constexpr uint16_t kMarksAfterW[] = {0x2605, 0x2606, 0x3011, 0x3017};

// The same marks as UTF-8 sequences of three bytes each.
inline constexpr uint8_t kMarksBeforeU[][3] = {{0xE2, 0x98, 0x85}, {0xE2, 0x98, 0x86}, {0xE3, 0x80, 0x90}, {0xE3, 0x80, 0x96}};
inline constexpr uint8_t kMarksAfterU[][3] = {{0xE2, 0x98, 0x85}, {0xE2, 0x98, 0x86}, {0xE3, 0x80, 0x91}, {0xE3, 0x80, 0x97}};

// The marker words 密级 蜜级 秘级 机秘 密密: four GBK bytes or two UTF-16 units each.
inline constexpr size_t kMarkerWordCount = 5;
inline constexpr uint8_t kMarkerWordsA[kMarkerWordCount][4] = {
    {0xC3, 0xDC, 0xBC, 0xB6}, {0xC3, 0xDB, 0xBC, 0xB6}, {0xC3, 0xD8, 0xBC, 0xB6},
    {0xBB, 0xFA, 0xC3, 0xD8}, {0xC3, 0xDC, 0xC3, 0xDC}};
inline constexpr uint16_t kMarkerWordsW[kMarkerWordCount][2] = {
    {0x5BC6, 0x7EA7}, {0x871C, 0x7EA7}, {0x79D8, 0x7EA7}, {0x673A, 0x79D8}, {0x5BC6, 0x5BC6}};
inline constexpr uint8_t kMarkerWordsU[kMarkerWordCount][6] = {
    {0xE5, 0xAF, 0x86, 0xE7, 0xBA, 0xA7}, {0xE8, 0x9C, 0x9C, 0xE7, 0xBA, 0xA7}, {0xE7, 0xA7, 0x98, 0xE7, 0xBA, 0xA7},
    {0xE6, 0x9C, 0xBA, 0xE7, 0xA7, 0x98}, {0xE5, 0xAF, 0x86, 0xE5, 0xAF, 0x86}};

// Longest "MatchText", and the step the ANSI and UTF-16 searchers take past a hit.
inline constexpr size_t kMaxMatchText = 250;

}  // namespace norvex
