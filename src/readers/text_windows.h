// Scanning a large text file in bounded windows, with the record that scanning it whole would give.
#pragma once

#include "base/nxstring.h"
#include "platform/platform.h"
#include "readers/text_decodings.h"
#include "readers/text_sink.h"

namespace norvex {

// Files above this size are scanned in windows where their handler allows it.
inline constexpr int64_t kWindowedFileBytes = int64_t(4) << 20;

// Whether the open file `input` is one to scan in windows, with its size and the sink's longest
// keyword. False for a file of kWindowedFileBytes or less, one too large for the positions the
// build counts in (2 GiB in a 32-bit build), or keywords that depend on far text (the sink names
// no keyword length).
bool FitsWindows(TextSink& sink, platform::InputFile& input, int64_t& size, size_t& longest);

// Scans a text file of more than 4 MiB as the whole-file handler scans it
// whole (its decodings in the order Arrange gives, stopping at the first that
// matches, the record byte for byte the same), holding one 4 MiB window at a
// time. Each window starts early enough in the one before that every hit,
// summary and mark of its own part lies in it. A first pass probes every
// decoding of every window and classifies the bytes; only a file where a
// decoding may match is read again, one pass per decoding, into the record.
// False, with nothing done to the record, when the file is not one to scan
// so: 4 MiB or less, a handler that refines its text or reads a declaration,
// keywords that depend on far text (the sink names no keyword length), or
// bytes without a place to put a window border. `input` is the open file; its read position
// is left anywhere.
bool ScanInWindows(TextSink& sink, platform::InputFile& input, const Handling& handling, int& found);

}  // namespace norvex
