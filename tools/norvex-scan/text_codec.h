// Text conversions of the norvex-scan host: UTF-8 for its own output, UTF-16 and GBK as the library speaks them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace nxscan {

// UTF-16LE bytes to UTF-8. Unpaired surrogates and a trailing odd byte become U+FFFD.
std::string Utf16LeToUtf8(const uint8_t* bytes, size_t length);
// A UTF-16 string (native units) to UTF-8, with the same replacement rule.
std::string Utf16ToUtf8(const std::u16string& text);
// ANSI code page text (GBK, code page 936) to UTF-8. Invalid or cut-off byte
// sequences become U+FFFD; the rest of the text is still converted.
std::string AnsiToUtf8(const uint8_t* bytes, size_t length);
// Strict UTF-8 to UTF-16; false for malformed input (overlong forms, surrogates,
// values beyond U+10FFFF, cut-off sequences).
bool Utf8ToUtf16(const std::string& text, std::u16string& out);

// File names are byte strings. The library carries each byte of a name that is not
// valid UTF-8 as the lone surrogate U+DC80 + (byte - 0x80); these two turn such a
// name into the library's UTF-16 and back into the very bytes, losing nothing.
std::u16string FileNameToUtf16(const std::string& name);
std::string Utf16LeToFileName(const uint8_t* bytes, size_t length);
// True when the bytes are well-formed UTF-8.
bool IsUtf8(const std::string& text);

}  // namespace nxscan
