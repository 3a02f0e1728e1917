// Reading a file whole into page memory, and reading a span of an open file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/nxstring.h"
#include "platform/platform.h"
#include "readers/scratch_buffer.h"

namespace norvex {

// Largest file the whole-file handlers hold: with its UTF-16 decoding a scan
// holds about three times the file's size.
inline constexpr int64_t kLargestWholeFile = int64_t(1) << 30;

// A whole file in memory, followed by at least 512 zero bytes. Reading
// another file into the same WholeFile reuses its memory.
struct WholeFile {
    ScratchBuffer<uint8_t> buffer;   // (size + 4607) rounded down to 4096 bytes; zeroes after the data
    uint32_t size = 0;               // bytes of file data at the start of the buffer
    const uint8_t* data() const { return buffer.data(); }
};

// Reads from the file's position until `length` bytes are in or the file
// ends: the bytes read, -1 when a read fails before any byte.
int64_t ReadUpTo(platform::InputFile& file, uint8_t* data, size_t length);

// Reads the whole file; false when it cannot be opened, sized, held or fully
// read. Files above 1 GiB are refused with a log line.
bool ReadWholeFile(const nxstring& path, WholeFile& file);
// The same for the open file `input` (from its start); `path` names it in the log.
bool ReadWholeFile(platform::InputFile& input, const nxstring& path, WholeFile& file);
// Copies `size` bytes held in memory into `file`, zero bytes after them as after a file read;
// false when they are more than a whole file may hold or the memory cannot be had.
bool HoldWholeBytes(const uint8_t* data, size_t size, WholeFile& file);

}  // namespace norvex
