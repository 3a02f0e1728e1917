// fuzz_msg: the MSG companion's reader over arbitrary bytes: compressed RTF and RTF bodies, property streams, attachment names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "compressed_rtf.h"
#include "msg_outputs.h"
#include "msg_reader.h"
#include "rtf_text.h"

namespace {

void ReadBody(std::string_view compressed) {
    std::string rtf;
    std::string problem;
    const bool expanded = tessvar::DecompressRtf(compressed, &rtf, &problem);
    if (!expanded && problem.empty()) std::abort();   // a refusal always says why
    tessvar::ReadRtfBody(rtf);
}

void ReadName(std::string_view name) {
    const std::string extension = tessvar::AttachmentExtension(name);
    if (extension.empty() || extension.size() > 8) std::abort();
    for (const char c : extension) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!plain) std::abort();   // nothing of an outside name but letters and digits reaches a file name
    }
}

}  // namespace

// The first byte picks the part: 0 compressed RTF, 1 an RTF body as it stands, 2 a property stream
// of a message, 3 of an embedded message, anything else an attachment name. The compound file
// container itself is libolecf's, read through companions/ole2.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0]) {
        case 0: ReadBody(rest); break;
        case 1: tessvar::ReadRtfBody(rest); break;
        case 2:
        case 3:
            // Every fixed value read as the time it may stand for.
            for (const auto& entry : tessvar::ParsePropertyStream(rest, data[0] == 2 ? 32 : 24)) {
                tessvar::FormatFileTime(entry.second);
            }
            break;
        default: ReadName(rest); break;
    }
    return 0;
}
