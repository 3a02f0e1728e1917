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

int64_t ReadUpTo(platform::InputFile& file, uint8_t* data, size_t length) {
    size_t total = 0;
    while (total < length) {
        const int64_t n = file.Read(data + total, length - total);
        if (n < 0) return total > 0 ? static_cast<int64_t>(total) : -1;
        if (n == 0) break;
        total += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(total);
}

int ScanFileDataRAW(TextSink& sink, const nxstring& path, uint32_t match_mode, WorkerBuffer buffer,
                    int64_t bytes_find) {
    if (buffer.data == nullptr || buffer.size < kBlockOffset + kBlockSize + kOverlap) {
        NX_LOG(LOG_E, "ScanFileDataRAW", NX("No worker buffer for %ws\n"), path.c_str());
        return 0;
    }
    platform::InputFile file;
    if (file.Open(path) != 0) return 0;

    uint8_t* const data = buffer.data + kBlockOffset;
    int64_t offset = 0;
    int result = 0;
    for (;;) {
        sink.WaitWhilePaused();
        if (sink.IsStopScan()) break;
        const int64_t got = ReadUpTo(file, data, kBlockSize);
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
            if (!file.Seek(offset)) break;
        }
        platform::SleepMs(1);
    }
    return result;
}

}  // namespace norvex
