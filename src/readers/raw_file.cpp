// The raw file scan: any file streamed through the worker buffer in overlapping 1 MiB blocks.
#include <algorithm>
#include <cstring>

#include "log/log.h"
#include "platform/platform.h"
#include "readers/text_readers.h"

namespace norvex {

NX_LOG_UNIT("norvex");

namespace {

constexpr uint32_t kBlockOffset = 512;        // data area starts after 512 bytes of the buffer
constexpr uint32_t kBlockSize = 1024 * 1024;  // and holds 1 MiB; at least 512 zero bytes follow
constexpr int64_t kOverlap = 512;             // bytes each block repeats of the one before
constexpr size_t kPaddingBytes = 512;         // zero bytes behind every block's data

}  // namespace

namespace {

// The block loop of the raw scan; `read(offset, data, length)` puts the bytes from `offset` into
// `data` and returns how many it put, -1 on failure.
template <typename Read>
int ScanBlocks(TextSink& sink, const nxstring& what, uint32_t match_mode, WorkerBuffer buffer, int64_t bytes_find,
               Read read) {
    if (buffer.data == nullptr || buffer.size < kBlockOffset + kBlockSize + kOverlap) {
        NX_LOG(LOG_E, "ScanFileDataRAW", NX("No worker buffer for %ws\n"), what.c_str());
        return 0;
    }
    uint8_t* const data = buffer.data + kBlockOffset;
    int64_t offset = 0;
    int result = 0;
    for (;;) {
        sink.WaitWhilePaused();
        if (sink.IsStopScan()) break;
        const int64_t got = read(offset, data, kBlockSize);
        if (got <= 0) break;
        // The searchers read at most the padding past the data: a short block is
        // followed by zero bytes there (behind a full block they stay zero).
        std::memset(data + got, 0, std::min(kPaddingBytes, kBlockSize - static_cast<size_t>(got)));
        if (sink.Match(data, static_cast<uint32_t>(got), match_mode) == 1) {
            result = 1;
            if (sink.Finished()) break;
        }
        offset += got;
        if (bytes_find != 0 && offset >= bytes_find) break;
        if (got == kBlockSize) {
            // Step back so that a keyword straddling the border is whole in the next block.
            offset = (offset - kOverlap) / kOverlap * kOverlap;
        }
        sink.Pace(1);
    }
    return result;
}

}  // namespace

int ScanFileDataRAW(TextSink& sink, const nxstring& path, uint32_t match_mode, WorkerBuffer buffer,
                    int64_t bytes_find) {
    platform::InputFile file;
    if (buffer.data != nullptr && file.Open(path) != 0) return 0;
    int64_t position = 0;
    return ScanBlocks(sink, path, match_mode, buffer, bytes_find, [&](int64_t offset, uint8_t* data, size_t length) {
        if (offset != position && !file.Seek(offset)) return int64_t{-1};
        const int64_t got = ReadUpTo(file, data, length);
        position = offset + (got > 0 ? got : 0);
        return got;
    });
}

int ScanFileDataRAW(TextSink& sink, const MemoryFile& bytes, uint32_t match_mode, WorkerBuffer buffer,
                    int64_t bytes_find) {
    return ScanBlocks(sink, nxstring(NX("a member in memory")), match_mode, buffer, bytes_find,
                      [&](int64_t offset, uint8_t* data, size_t length) {
                          const size_t at = static_cast<size_t>(offset);
                          const size_t count = at < bytes.size ? std::min(length, bytes.size - at) : 0;
                          std::memcpy(data, bytes.data + at, count);
                          return static_cast<int64_t>(count);
                      });
}

}  // namespace norvex
