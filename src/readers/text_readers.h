// The readers of text-like files: the raw block scan and the whole-file text, HTML and XML handlers.
#pragma once

#include <cstdint>
#include <vector>

#include "base/nxstring.h"
#include "platform/platform.h"
#include "readers/text_decodings.h"
#include "readers/text_sink.h"
#include "readers/whole_file.h"

namespace norvex {

// A file's bytes held in memory (an archive member handed over without being written).
struct MemoryFile {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// A scanning thread's own buffer, which the raw scan reads blocks into.
struct WorkerBuffer {
    uint8_t* data = nullptr;   // null when not allocated
    uint32_t size = 0;
};

// Streams the file through the worker buffer in 1 MiB blocks overlapping by
// 512 bytes and matches each block with `match_mode`, up to `bytes_find` bytes
// (0: the whole file); 1 when any block matched.
int ScanFileDataRAW(TextSink& sink, const nxstring& path, uint32_t match_mode, WorkerBuffer buffer,
                    int64_t bytes_find);
int ScanFileDataRAW(TextSink& sink, const MemoryFile& bytes, uint32_t match_mode, WorkerBuffer buffer,
                    int64_t bytes_find);

// The whole-file handlers decode the whole file, zero bytes included, into
// UTF-16 and stop at the first decoding that matches. Beyond the order each
// handler names:
// - a byte-order mark decides: UTF-16LE or UTF-16BE files are matched only as
//   UTF-16 (when the text mode has bit 2), UTF-8 ones skip the ANSI decoding;
// - an HTML or XML file's declared encoding (UTF-8 or the ANSI code page) is
//   decoded first; an XML file declared in the ANSI code page gets the ANSI
//   decoding it otherwise has not;
// - else bytes that are not well-formed UTF-8 are decoded in the ANSI code
//   page before they are decoded as UTF-8;
// - pure ASCII bytes skip the ANSI decoding, which equals the UTF-8 one.
//
// Text files: UTF-8 (text mode 4), ANSI (1) and UTF-16 (2), in that order;
// above 4 MiB in bounded windows with the same record (ScanInWindows).
int ScanFileDataTXT(TextSink& sink, const nxstring& path, uint32_t text_mode);
// HTML files: UTF-8, raw UTF-16, then ANSI; a text mode whose low byte is 0
// tries all three. Character references are decoded before matching. A page
// whose markup holds no keyword is matched again as its text content
// (HtmlTextContent), in the same decodings. HTML and XML files above 4 MiB are scanned in
// bounded windows with the same record (ScanMarkupInWindows).
int ScanFileDataHTM(TextSink& sink, const nxstring& path, uint32_t text_mode);
// XML files: UTF-8, and the raw bytes as UTF-16 when that finds nothing.
// Character references are decoded before matching, as in HTML.
int ScanFileDataXML(TextSink& sink, const nxstring& path);

// What the HTML handler scans a page with in `text_mode` (the markup, then the text content;
// none for a text mode with no decoding) and what the XML handler scans a file with.
std::vector<Handling> HtmlHandlings(uint32_t text_mode);
std::vector<Handling> XmlHandlings();

// The same handlers over bytes in memory, which are scanned whole whatever their size.
int ScanFileDataTXT(TextSink& sink, const MemoryFile& bytes, uint32_t text_mode);
int ScanFileDataHTM(TextSink& sink, const MemoryFile& bytes, uint32_t text_mode);
int ScanFileDataXML(TextSink& sink, const MemoryFile& bytes);

}  // namespace norvex
