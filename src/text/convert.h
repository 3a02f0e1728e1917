// Code-page conversions between UTF-16, the ANSI code page and UTF-8, and small string helpers.
#pragma once

#include <string>

#include "base/nxstring.h"

namespace norvex {

// Each conversion stops at the first zero unit of its input; a null input or a
// rejected conversion gives an empty string.
nxstring AnsiToWide(const char* text);
std::string WideToAnsi(const nxchar* text);
nxstring Utf8ToWide(const char* text);
std::string WideToUtf8(const nxchar* text);
std::string Utf8ToAnsi(const char* text);

inline nxstring AnsiToWide(const std::string& text) { return AnsiToWide(text.c_str()); }
inline std::string WideToAnsi(const nxstring& text) { return WideToAnsi(text.c_str()); }
inline nxstring Utf8ToWide(const std::string& text) { return Utf8ToWide(text.c_str()); }
inline std::string WideToUtf8(const nxstring& text) { return WideToUtf8(text.c_str()); }

// Replaces every occurrence of `find` by `replacement`, never searching the
// inserted text again; returns the number of replacements.
int ReplaceAll(std::string& text, const std::string& find, const std::string& replacement);
// Removes every occurrence of `find`, searching again at the same position;
// returns the number of removals.
int EraseAll(nxstring& text, const nxstring& find);
// Ends the line at `position` (first CR or LF becomes 0) and returns the start
// of the next one, or nullptr when the terminator comes first.
char* NextLine(char* position);

// ASCII-only case folding helpers used by every case-insensitive comparison.
inline nxchar AsciiLower(nxchar c) { return (c >= u'A' && c <= u'Z') ? static_cast<nxchar>(c + 32) : c; }
// The text with its ASCII letters in lower case.
nxstring AsciiLowered(nxstring text);
bool EqualsNoCase(const nxstring& a, const nxstring& b);
bool StartsWithNoCase(const nxstring& text, const nxstring& prefix);
bool ContainsNoCase(const nxstring& text, const nxstring& part);
bool EqualsNoCase(const std::string& a, const std::string& b);

// Decimal and narrow helpers for building texts from numbers.
nxstring AsciiToWide(const char* text);   // 7-bit text only

}  // namespace norvex
