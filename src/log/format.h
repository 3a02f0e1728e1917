// The engine's own printf-style formatter for UTF-16 text.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "base/nxstring.h"

namespace norvex {

// Conversions (the Windows wide-printf meanings):
//   %s %ws %ls  UTF-16 string          %S %hs  narrow string in the ANSI code page
//   %c %wc %lc  UTF-16 unit as int     %C %hc  ANSI character as int
//   %d %i       signed                 %u %x %X %o  unsigned
//   size prefixes: h, l, ll, I64, I32, I (pointer size), z
//   %p pointer in upper-case hex, full width     %% a percent sign
// Flags '-', '0', '+', ' ', '#', width and precision (also '*') work as in printf.
// A null string prints "(null)". An unknown conversion is copied as written.

// Formats into `out`, writing at most `capacity_units` units. A terminating
// zero is added only when room is left for it (as _vsnwprintf does, a text that
// fills the buffer is not terminated). Returns the length of the whole
// formatted text, which exceeds `capacity_units` when the text was cut.
size_t FormatWide(nxchar* out, size_t capacity_units, const nxchar* format, va_list args);

// As FormatWide, for log lines: each control character (below U+0020, and
// U+007F) of a string or character argument is written as "\xNN", so outside
// data such as a file name with a newline cannot forge a line of its own.
size_t FormatLogText(nxchar* out, size_t capacity_units, const nxchar* format, va_list args);

// Formats into an owned string of any length.
nxstring FormatText(const nxchar* format, ...);

}  // namespace norvex
