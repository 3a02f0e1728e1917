// Windows code pages through iconv: bytes of a code page to UTF-16, and UTF-16 to the ANSI code page (GBK).
#pragma once

#include <string>
#include <string_view>

namespace kavrin {

// Appends `bytes` of Windows code page `code_page` to `out` as UTF-16; a byte that does not
// decode becomes U+FFFD. An unknown code page is read as Windows-1252.
void DecodeCodePage(int code_page, std::string_view bytes, std::u16string& out);

// `text` in GBK (code page 936), the ANSI code page the engine matches in; a character that
// GBK cannot represent becomes '?'.
std::string EncodeAnsi(std::u16string_view text);

}  // namespace kavrin
