// Reading a file whole into page memory, and reading a span of an open file.
#include "readers/whole_file.h"

#include <algorithm>
#include <cstring>

#include "log/log.h"

namespace norvex {

NX_LOG_UNIT("norvex");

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

bool ReadWholeFile(const nxstring& path, WholeFile& file) {
    file.size = 0;
    platform::InputFile input;
    return input.Open(path) == 0 && ReadWholeFile(input, path, file);
}

bool ReadWholeFile(platform::InputFile& input, const nxstring& path, WholeFile& file) {
    file.size = 0;
    const int64_t size = input.Size();
    if (size < 0 || !input.Seek(0)) return false;
    if (size > kLargestWholeFile) {
        NX_LOG(LOG_W, "ReadWholeFile", NX("File too large to read whole (%I64d bytes): %ws\n"),
               static_cast<long long>(size), path.c_str());
        return false;
    }
    const size_t capacity = (static_cast<size_t>(size) + 4607u) / 4096u * 4096u;
    if (!file.buffer.Resize(capacity)) return false;
    if (ReadUpTo(input, file.buffer.data(), static_cast<size_t>(size)) != size) return false;
    std::memset(file.buffer.data() + size, 0, capacity - static_cast<size_t>(size));
    file.size = static_cast<uint32_t>(size);
    return true;
}

bool HoldWholeBytes(const uint8_t* data, size_t size, WholeFile& file) {
    file.size = 0;
    if (static_cast<uint64_t>(size) > static_cast<uint64_t>(kLargestWholeFile)) return false;
    const size_t capacity = (size + 4607u) / 4096u * 4096u;
    if (!file.buffer.Resize(capacity)) return false;
    std::copy_n(data, size, file.buffer.data());
    std::memset(file.buffer.data() + size, 0, capacity - size);
    file.size = static_cast<uint32_t>(size);
    return true;
}

}  // namespace norvex
