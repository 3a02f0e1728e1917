// The content matcher: the dispatcher over the three encodings, the ANSI, UTF-16 and UTF-8 searchers and the file-name match.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/nxstring.h"
#include "match/compiled_keywords.h"
#include "match/match_mode.h"
#include "match/match_options.h"
#include "match/scan_control.h"
#include "record/file_info.h"
#include "record/hit_sink.h"

namespace norvex {

// Searches `length` bytes of text in the encodings of `mode` (MatchMode bits):
// UTF-16, then ANSI, then UTF-8, each only while nothing was found, and in each
// the exclude keywords first. 1 when a keyword hit was recorded or an exclude
// keyword was found (the record is then excluded and finished). The text must
// be followed by two zero bytes.
int FileDataMatch(const CompiledKeywords& keywords, const MatchOptions& options, ScanControl& control,
                  const void* text, size_t length, CFileInfo& record, uint32_t mode);

// The three searchers over one compiled set, writing into the record through a HitRecorder:
// 1 when at least one entry was recorded in this call. `first_hit_only` finishes the file at
// its first entry. `raw_block`: the text is a block of a file as it stands (MATCH_RAW_BLOCK).
// In marks-only matching every searcher records only marked keyword hits.
int FileDataMatchA(const CompiledSetA& keywords, const MatchOptions& options, ScanControl& control,
                   const char* text, size_t length, CFileInfo& record, int first_hit_only, bool raw_block = false);
int FileDataMatchW(const CompiledSetW& keywords, const MatchOptions& options, ScanControl& control,
                   const void* text, size_t length, CFileInfo& record, int first_hit_only);
// The UTF-8 search ends at the first zero byte, unless in a raw block.
int FileDataMatchU(const CompiledSetU& keywords, const MatchOptions& options, ScanControl& control,
                   const char* text, size_t length, CFileInfo& record, int first_hit_only, bool raw_block = false);

// The same searches reporting each hit to `sink` instead, the mark-only rule applied, until the
// sink answers stop: 1 when a hit was reported.
int SearchA(const CompiledSetA& keywords, const MatchOptions& options, ScanControl& control, const char* text,
            size_t length, HitSink& sink, bool raw_block = false);
int SearchW(const CompiledSetW& keywords, const MatchOptions& options, ScanControl& control, const void* text,
            size_t length, HitSink& sink);
int SearchU(const CompiledSetU& keywords, const MatchOptions& options, ScanControl& control, const char* text,
            size_t length, HitSink& sink, bool raw_block = false);

// Matches the UTF-16 keywords against the final component of `path`, first hit only.
int FileNameMatch(const CompiledKeywords& keywords, const MatchOptions& options, ScanControl& control,
                  const nxchar* path, CFileInfo& record);

}  // namespace norvex
