// The "/rtf" switch: reads the document with the RTF reader and writes its text in GBK to the destination path itself.
#include <cstdio>
#include <string>

#include "code_pages.h"
#include "conversions.h"
#include "rtf_reader.h"
#include "source_file.h"

namespace kavrin {

namespace {

constexpr uint64_t kMaxRtfBytes = 512ull << 20;

}  // namespace

int ConvertRtf(const ConversionJob& job) {
    std::string rtf;
    if (!ReadSourceFile(job.source, kMaxRtfBytes, rtf)) {
        std::fprintf(stderr, "Kavrin: %s cannot be read\n", job.source.c_str());
        return kExitUnreadable;
    }
    std::u16string text;
    const RtfStatus status = ReadRtf(rtf, DecodeCodePage, text);
    if (status != RtfStatus::kRead) {
        std::fprintf(stderr, "Kavrin: %s is %s\n", job.source.c_str(),
                     status == RtfStatus::kNotRtf ? "not RTF" : status == RtfStatus::kTruncated ? "truncated" : "nested too deeply");
        return kExitUnreadable;
    }
    ConversionOutputs outputs(job.destination);
    return outputs.DestinationText(EncodeAnsi(text)) ? kExitConverted : kExitOutputFailed;
}

}  // namespace kavrin
