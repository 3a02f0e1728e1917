// The "/rtf" switch: reads the document with the RTF reader and writes its text in GBK to the destination path itself.
#include <cstdio>
#include <fstream>
#include <string>

#include "code_pages.h"
#include "conversions.h"
#include "rtf_reader.h"

namespace kavrin {

namespace {

// 512 MiB; a larger file is refused before any memory is taken for it.
constexpr std::streamoff kMaxRtfBytes = 512ll << 20;

bool ReadSource(const std::string& path, std::string& bytes) {
    // Opening at the end makes tellg give the file's size; the position is set back before the
    // read.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) return false;
    const std::streamoff size = file.tellg();
    if (size < 0 || size > kMaxRtfBytes) return false;
    bytes.resize(static_cast<size_t>(size));
    file.seekg(0);
    // A read that comes up short sets the stream's fail state, so a file that shrank meanwhile
    // counts as unreadable.
    return static_cast<bool>(file.read(bytes.data(), size));
}

}  // namespace

int ConvertRtf(const ConversionJob& job) {
    std::string rtf;
    if (!ReadSource(job.source, rtf)) {
        std::fprintf(stderr, "Kavrin: %s cannot be read\n", job.source.c_str());
        return kExitUnreadable;
    }
    std::u16string text;
    const RtfStatus status = ReadRtf(rtf, DecodeCodePage, text);
    // Text decoded before the reader gave up is discarded, so a truncated document yields no
    // partial output.
    if (status != RtfStatus::kRead) {
        std::fprintf(stderr, "Kavrin: %s is %s\n", job.source.c_str(),
                     status == RtfStatus::kNotRtf ? "not RTF" : status == RtfStatus::kTruncated ? "truncated" : "nested too deeply");
        return kExitUnreadable;
    }
    ConversionOutputs outputs(job.destination);
    return outputs.DestinationText(EncodeAnsi(text)) ? kExitConverted : kExitOutputFailed;
}

}  // namespace kavrin
