// Windows code pages through the platform's code-page layer: bytes of a code page to UTF-16, and UTF-16 to the ANSI code page.
#pragma once

#include <string>
#include <string_view>

namespace kavrin {

// Appends `bytes` of Windows code page `code_page` to `out` as UTF-16; a byte that does not
// decode becomes '?' (U+FFFD in UTF-8). An unknown code page is read as Windows-1252.
void DecodeCodePage(int code_page, std::string_view bytes, std::u16string& out);

// `text`, up to a zero unit, in the ANSI code page the engine matches in (GBK unless the build
// says otherwise); a character it cannot represent becomes '?'.
std::string EncodeAnsi(std::u16string_view text);

}  // namespace kavrin
