// fuzz_msg: the MSG companion's reader over arbitrary bytes: compressed RTF and RTF bodies, property streams, whole compound files.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "compressed_rtf.h"
#include "msg_reader.h"
#include "ole2_storage.h"
#include "rtf_text.h"

namespace {

void ReadBody(std::string_view compressed) {
    std::string rtf;
    std::string problem;
    const bool expanded = tessvar::DecompressRtf(compressed, &rtf, &problem);
    if (!expanded && problem.empty()) std::abort();   // a refusal always says why
    tessvar::ReadRtfBody(rtf);
}

void ReadMessage(std::string_view bytes) {
    ole2::Error error;
    const auto file = ole2::CompoundFile::OpenMemory(bytes, &error);
    if (file == nullptr) return;
    tessvar::MsgMessage message;
    std::string problem;
    if (!tessvar::ReadMessage(*file, &message, &problem)) return;
    ReadBody(message.rtf_compressed);
}

}  // namespace

// The first byte picks the part: 0 compressed RTF, 1 an RTF body as it stands, 2 a property stream,
// anything else a whole message file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0]) {
        case 0: ReadBody(rest); break;
        case 1: tessvar::ReadRtfBody(rest); break;
        case 2: tessvar::ParsePropertyStream(rest, 32); break;
        default: ReadMessage(rest); break;
    }
    return 0;
}
