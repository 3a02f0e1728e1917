// Text in a Windows code page (ANSI string properties, RTF bytes) turned into UTF-8 through the platform code-page layer.
#pragma once

#include <string>
#include <string_view>

namespace tessvar {

// The bytes as UTF-8 when read in Windows code page `code_page`; a byte that does not decode
// becomes '?'. An unknown code page is read as 1252.
std::string CodePageToUtf8(std::string_view bytes, unsigned code_page);

// UTF-16LE bytes as UTF-8, up to the first zero unit; unpaired surrogates become U+FFFD.
std::string Utf16LeToUtf8(std::string_view bytes);

}  // namespace tessvar
