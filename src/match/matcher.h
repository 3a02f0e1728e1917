// Matching a UTF-16 string through the content matcher.
#pragma once

#include "engine/norvex.h"

// Copies the NUL-terminated `text` into a zero-padded buffer and matches it
// with MATCH_UTF16; 1 when that found something. A null or empty text returns
// 0 without matching.
int MatchWideString(CNorvex* engine, const nxchar* text, CFileInfo& record);
