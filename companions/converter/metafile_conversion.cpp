// The "/metafile" switch: the text an EMF or WMF picture draws, as one UTF-16 text without a page.
#include <cstdio>

#include "code_pages.h"
#include "conversions.h"
#include "metafile_text.h"
#include "source_file.h"

namespace kavrin {

namespace {

constexpr uint64_t kMaxMetafileBytes = 128u << 20;

}  // namespace

int ConvertMetafile(const ConversionJob& job) {
    std::string bytes;
    if (!ReadSourceFile(job.source, kMaxMetafileBytes, bytes) || MetafileKindOf(bytes) == MetafileKind::kNone) {
        std::fprintf(stderr, "Kavrin: %s is not a readable EMF or WMF picture\n", job.source.c_str());
        return kExitUnreadable;
    }
    const std::u16string text = ReadMetafileText(bytes, DecodeCodePage);
    if (text.empty()) return kExitConverted;
    // UTF-16LE without a page in its name: a picture of a document keeps the page that shows it.
    std::string utf16("\xFF\xFE", 2);
    for (const char16_t unit : text) {
        utf16 += static_cast<char>(unit & 0xFF);
        utf16 += static_cast<char>(unit >> 8);
    }
    ConversionOutputs outputs(job.destination);
    return outputs.IdText(1, utf16) ? kExitConverted : kExitOutputFailed;
}

}  // namespace kavrin
