// MIME charset names as code pages, and text in a code page decoded to UTF-16.
#pragma once

#include <string_view>

#include "base/nxstring.h"

namespace norvex {

// Code pages that are not charsets of their own: the platform's ANSI code page, and the
// choice by the bytes (UTF-8 when they are well-formed UTF-8, else the ANSI code page).
inline constexpr unsigned kAnsiCodePage = 0x10000;
inline constexpr unsigned kUtf8OrAnsi = 0x10001;
inline constexpr unsigned kUtf16LeCodePage = 1200;

// The Windows code page of a MIME charset name (letter case ignored): "utf-8" 65001, "gb2312"
// and "gbk" 936, "gb18030" 54936, "big5" 950, "iso-8859-1" 28591 …; 0 for a name we do not decode.
unsigned CodePageOfCharset(std::string_view name);

// Decodes every byte of `bytes` (zero bytes included) in `code_page`; false, with `out`
// emptied, when the code page cannot be decoded here. UTF-16LE (1200) drops an odd last byte.
bool DecodeText(unsigned code_page, std::string_view bytes, nxstring& out);

}  // namespace norvex
