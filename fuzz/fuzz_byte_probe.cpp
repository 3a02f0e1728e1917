// libFuzzer target: what the byte probes rule out, the loose search of the ANSI or UTF-8 decoding never finds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "match/byte_probe.h"
#include "platform/platform.h"
#include "support/matcher_oracle.h"

using namespace norvex;

// Layout: a settings byte (bit 1: UTF-8, else ANSI; bits 2-4: keyword count),
// keywords (a length byte with the exclude bit 0x80, then UTF-16LE units),
// then the text's bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    size_t at = 0;
    const uint8_t settings = data[at++];
    const ByteDecoding decoding = (settings & 1) != 0 ? ByteDecoding::kUtf8 : ByteDecoding::kAnsi;
    std::map<nxstring, int> keywords, excludes;
    const size_t count = 1 + ((settings >> 1) & 7) * ((settings & 0x80) != 0 ? 4 : 1);   // up to 29: prefix tables too
    for (size_t k = 0; k < count && at < size; ++k) {
        const uint8_t head = data[at++];
        nxstring keyword;
        for (size_t u = 0; u < 1u + head % 6 && at + 1 < size; ++u, at += 2) {
            keyword += static_cast<nxchar>(data[at] | data[at + 1] << 8);
        }
        keyword = keyword.substr(0, keyword.find(nxchar(0)));
        if (!keyword.empty()) ((head & 0x80) != 0 ? excludes : keywords)[keyword] = 1;
    }
    std::vector<uint8_t> bytes(data + at, data + size);
    const size_t length = bytes.size();
    bytes.resize(length + 2, 0);

    const ByteProbe probe(keywords, excludes);
    if (probe.Probe(decoding, bytes.data(), length) != ProbeAnswer::kNo) return 0;
    std::vector<nxchar> wide(length + 2, 0);
    size_t units = 0;
    const auto page = decoding == ByteDecoding::kAnsi ? platform::CodePage::Ansi : platform::CodePage::Utf8;
    if (!platform::DecodeToWide(page, bytes.data(), length, wide.data(), units)) return 0;
    const std::vector<uint16_t> text(wide.begin(), wide.begin() + units);
    for (const auto* set : {&keywords, &excludes}) {
        for (const auto& entry : *set) {
            oracle::LooseHit hit;
            if (oracle::FindKeywordLooseW(text.data(), text.size(), 0, entry.first, &hit)) {
                std::fprintf(stderr, "the probe ruled out a text whose decoding holds a keyword\n");
                std::abort();
            }
        }
    }
    return 0;
}
