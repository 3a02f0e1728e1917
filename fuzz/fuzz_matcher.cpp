// libFuzzer target: the content matcher and its reference implementation must agree on every input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "match/match_mode.h"
#include "support/matcher_oracle.h"
#include "text/convert.h"

using namespace norvex;

namespace {

// Reads the input front to back; past its end every byte reads as 0.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::string Bytes(size_t count) {
        std::string bytes;
        while (count-- > 0 && at_ < size_) bytes += static_cast<char>(data_[at_++]);
        return bytes;
    }
    std::vector<uint8_t> Rest() { return std::vector<uint8_t>(data_ + std::min(at_, size_), data_ + size_); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

nxstring Units(const std::string& bytes) {
    nxstring units;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        units += static_cast<nxchar>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
    }
    return units.substr(0, units.find(nxchar(0)));
}

// Layout: settings (3 bytes; bit 64 of the first: a raw block), keyword count, keywords (a length byte with the
// exclude bit 0x80, then the bytes), then the text.
oracle::MatchCase ReadCase(Input& in) {
    oracle::MatchCase c;
    const uint8_t settings = in.Byte();
    c.entry = static_cast<oracle::MatchCase::Entry>(settings & 3);
    c.flag = ((settings & 4) != 0 ? NORVEX_FLAG_MARK_ONLY : 0) | ((settings & 8) != 0 ? NORVEX_FLAG_FIRST_HIT : 0);
    c.exclude_set = (settings & 16) != 0;
    c.first_hit_only = (settings & 32) != 0 ? 1 : 0;
    const uint8_t limits = in.Byte();
    const int32_t values[] = {0, 1, 2, 3, 5, 0, 0, -1};
    c.mode = (limits & 7) | ((settings & 64) != 0 ? MATCH_RAW_BLOCK : 0);
    c.max_matched = values[(limits >> 3) & 7];
    c.max_summary = values[limits >> 6];
    const uint8_t host = in.Byte();
    c.page_index = host & 3;
    c.stop_after = (host & 0x80) != 0 ? (host >> 2) & 31 : -1;

    // Up to 40 keywords: sets of more than 16 take their candidates from the prefix table's scan.
    const size_t keywords = in.Byte() % 41;
    for (size_t i = 0; i < keywords; ++i) {
        const uint8_t head = in.Byte();
        const bool exclude = (head & 0x80) != 0;
        const int value = exclude ? 0 : 1;
        const std::string bytes = in.Bytes(1 + head % 8);
        const nxstring wide = Units(bytes);
        switch (c.entry) {
            case oracle::MatchCase::Entry::kAnsi: (exclude ? c.exclude_a : c.keywords_a)[bytes] = value; break;
            case oracle::MatchCase::Entry::kUtf8: (exclude ? c.exclude_u : c.keywords_u)[bytes] = value; break;
            case oracle::MatchCase::Entry::kWide:
                if (!wide.empty()) (exclude ? c.exclude_w : c.keywords_w)[wide] = value;
                break;
            case oracle::MatchCase::Entry::kDispatcher:
                // As the host sets them: one keyword in its three forms, and the raw bytes as ANSI.
                if (!wide.empty()) {
                    (exclude ? c.exclude_w : c.keywords_w)[wide] = value;
                    (exclude ? c.exclude_a : c.keywords_a)[WideToAnsi(wide)] = value;
                    (exclude ? c.exclude_u : c.keywords_u)[WideToUtf8(wide)] = value;
                }
                (exclude ? c.exclude_a : c.keywords_a)[bytes] = value;
                break;
        }
    }
    c.texts.push_back(in.Rest());
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    const std::string difference = oracle::CompareWithReference(ReadCase(in));
    if (!difference.empty()) {
        std::fprintf(stderr, "matcher and reference differ: %s\n", difference.c_str());
        std::abort();
    }
    return 0;
}
