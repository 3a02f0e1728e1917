// fuzz_dxf: the DXF reader over arbitrary bytes, ASCII and binary, must end with a result and within its bounds.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dxf_reader.h"

namespace {

class BytesSource final : public norvex::DxfSource {
public:
    BytesSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    int64_t Read(void* buffer, size_t length) override {
        // Short reads, so that values cross the reader's buffer edges.
        const size_t count = std::min({length, size_ - at_, size_t(7)});
        if (count > 0) std::memcpy(buffer, data_ + at_, count);
        at_ += count;
        return static_cast<int64_t>(count);
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

class CheckedSink final : public norvex::DxfTextSink {
public:
    bool Text(const norvex::nxstring& text) override {
        if (text.empty() || text.size() > norvex::kMaxDxfItemBytes * 2) std::abort();
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BytesSource source(data, size);
    CheckedSink sink;
    const norvex::DxfError error = norvex::ReadDxf(source, sink);
    if (norvex::DxfErrorText(error)[0] == '\0') std::abort();
    return 0;
}
