// Scanning a large HTML or XML file in bounded windows of its decoded and refined text, with the record that scanning it whole would give.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/nxstring.h"
#include "readers/text_decodings.h"
#include "readers/text_sink.h"

namespace norvex {

// What the scan in windows holds at a time (tests make it small).
struct WindowSizes {
    size_t piece_bytes = size_t(1) << 20;    // bytes read and decoded at a time (even)
    size_t window_units = size_t(2) << 20;   // refined units one window holds
};

// Hands over the next bytes of a text into `out`: up to `length` of them, fewer only at its end; -1 on failure.
using ReadBytes = std::function<int64_t(uint8_t* out, size_t length)>;

enum class WindowOutcome { kFound, kNothing, kStopped, kFailed };

// Matches one decoding of a text of `size` bytes, which `read` hands over from its start, into
// the sink's record: the record that decoding the text whole, refining it as `refinement` says
// (kTextContent as PlainHtmlTextContent does) and matching it gives, byte for byte. The text is
// read in pieces cut at character starts (after a byte below 0x40; anywhere between UTF-16
// units), each decoded, stripped of its tags for kTextContent (HtmlTagStripper) and refined up to
// where its character references are settled (SettledPrefix), the rest carried to the next piece.
// The refined text fills windows whose own parts end where LastOwnEnd places them, so that the
// look-ahead is counted in the text as it is matched. kFailed, with the record untouched, when a
// piece holds no place to cut, a reference runs on too long, a window has no place for the end
// of its own part, a read fails, or the decoding yields fewer than `least_units` units.
WindowOutcome MatchRefinedInWindows(TextSink& sink, const ReadBytes& read, int64_t size, Decoding decoding,
                                    ByteOrderMark mark, Refinement refinement, size_t least_units,
                                    const WindowSizes& sizes);

// Scans an HTML or XML file of more than 4 MiB as the whole-file handler scans it with
// `handlings` (in turn, each in the decodings Arrange gives, until one matches or the record is
// finished), holding a few MiB whatever its size: the byte-order mark and the declared encoding
// are read from its head, the byte class in a first pass where the order depends on it. The text
// content of a page (kTextContent) is PlainHtmlTextContent's, as the whole-file handler gives a
// page of this size. False, with nothing done to the record, when the file is not one to scan
// so (FitsWindows) or a pass fails; the caller then reads it whole. `input` is the open file; its
// read position is left anywhere.
bool ScanMarkupInWindows(TextSink& sink, platform::InputFile& input, const std::vector<Handling>& handlings,
                         int& found, const WindowSizes& sizes = WindowSizes{});

}  // namespace norvex
