// fuzz_rtf: the converter's RTF reader over arbitrary bytes, with its own code-page decoder and the GBK encoding of what it read.
#include <cstdint>
#include <string>
#include <string_view>

#include "code_pages.h"
#include "rtf_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string text;
    const kavrin::RtfStatus status =
        kavrin::ReadRtf(std::string_view(reinterpret_cast<const char*>(data), size), kavrin::DecodeCodePage, text);
    // Every byte yields at most two units (a byte decoded from a code page, or a \u escape
    // from several bytes), so the text stays within a bound of the input.
    if (text.size() > 2 * size + 16) __builtin_trap();
    if (status == kavrin::RtfStatus::kRead) kavrin::EncodeAnsi(text);
    return 0;
}
