// Byte text to UTF-16 at memory speed: the UTF-8 decoder, the table decoder of single- and double-byte code pages, and the byte-class check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace norvex {

namespace base {

// What a run of bytes is: all below 0x80, well-formed UTF-8 beyond that, or neither.
enum class ByteText { kAscii, kUtf8, kOther };
ByteText ClassifyBytes(const uint8_t* bytes, size_t length);
// True when every byte is below 0x80: ClassifyBytes(...) == kAscii, without reading on past the first other byte.
bool IsAscii(const uint8_t* bytes, size_t length);

// Decodes `length` bytes of UTF-8 into `out`, which holds at least `length`
// units; returns the units written. Zero bytes are decoded like any other
// character. Each maximal part of an ill-formed sequence (a lead byte and the
// continuation bytes that may follow it, or one stray byte) becomes one
// U+FFFD, as the platform converters replace it.
size_t DecodeUtf8(const uint8_t* bytes, size_t length, char16_t* out);

// A code page of one- and two-byte characters as a table: each byte either
// stands for a unit alone or leads a pair; a byte that does neither, or a lead
// byte whose pair has no form, becomes `replacement` and decoding goes on at
// the next byte. Code pages whose ASCII bytes stand for themselves and whose
// bytes 0x81..0xFE all lead pairs (as GBK) are decoded 64 bytes at a time.
class TableDecoder {
public:
    static constexpr char16_t kNone = 0xFFFF;   // no form (never a character of a code page)

    explicit TableDecoder(char16_t replacement);
    void SetSingle(uint8_t byte, char16_t unit);
    void SetPair(uint8_t lead, uint8_t trail, char16_t unit);

    // As DecodeUtf8: `out` holds at least `length` units.
    size_t Decode(const uint8_t* bytes, size_t length, char16_t* out) const;

private:
    // Decodes the character at `bytes[i]` into `unit`; returns the bytes it spans.
    size_t DecodeCharacter(const uint8_t* bytes, size_t i, size_t length, char16_t& unit) const;
    // Decodes the 64 bytes at `bytes`, which are followed by at least 16 more,
    // up to the first character that is not ASCII or a pair with a form;
    // returns the bytes taken (64 or 65, when the last pair ends past them, if
    // there is no such character) and sets `units`. `out` has room for 16 units
    // more than the bytes taken.
    size_t DecodeBlock(const uint8_t* bytes, char16_t* out, size_t& units) const;
    bool HasDoubleByteBlocks() const;

    char16_t replacement_;
    bool ascii_is_itself_ = true;       // bytes below 0x80 stand for themselves
    char16_t single_[256];
    std::vector<char16_t> pairs_;       // 256 lead bytes by 256 trail bytes
};

}  // namespace base

}  // namespace norvex
