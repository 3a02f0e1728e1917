// The text around a hit that goes into a match entry's "Content".
#pragma once

#include <cstddef>

#include "match/match_text.h"
#include "base/nxstring.h"

namespace norvex {

// Each summary starts a little before the hit (ANSI: 20 characters back, a
// byte in 0xA1..0xFE counting as half of a double-byte character; UTF-16: 20
// units; UTF-8: at the hit), is cut at a zero character or the end of the
// text, and is cleaned by CleanSummary.
nxstring SummaryA(const AnsiText& text, size_t start);   // 250 bytes, first 120 units kept
nxstring SummaryW(const WideText& text, size_t start);   // 120 units
nxstring SummaryU(const AnsiText& text, size_t start);   // 120 bytes from the hit
// An ANSI hit in a block of UTF-8 text: as SummaryA, with the characters and
// their decoding those of UTF-8, and a character cut at the copy's end left out.
nxstring SummaryAInUtf8(const AnsiText& text, size_t start);

// True when the bytes are well-formed UTF-8 with non-ASCII characters, but
// for a character cut at either end (a block of a longer file).
bool IsUtf8Block(const AnsiText& text);

// Drops leading blanks and line ends, then removes every < > * ? % and '.
void CleanSummary(nxstring& summary);

}  // namespace norvex
