// fuzz_ole2_text: the Word, BIFF8, PowerPoint, metafile and VBA project readers over arbitrary streams; every result must be well formed.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "excel_binary.h"
#include "metafile_text.h"
#include "vba_project.h"
#include "powerpoint_binary.h"
#include "word_binary.h"

namespace {

// Input: one byte choosing the reader (0 Word, 1 BIFF8, 2 PowerPoint, 3 EMF or WMF, 4 VBA dir and
// the module stream of every module it names), then its streams separated
// by this marker (WordDocument, 0Table, 1Table; Workbook; PowerPoint Document, Current User).
// Missing streams are empty. The seeds in fuzz/ole2_text_seeds are the streams of the reader
// tests (tests/support/office_binary_streams) and those of page_break.doc and slides.ppt of
// tests/fixtures/office_binary.
constexpr std::string_view kSeparator("\x00NXS\x00", 5);

std::vector<std::string_view> SplitStreams(std::string_view input) {
    std::vector<std::string_view> streams;
    size_t start = 0;
    while (streams.size() < 3) {
        const size_t end = input.find(kSeparator, start);
        if (end == std::string_view::npos) {
            streams.push_back(input.substr(start));
            break;
        }
        streams.push_back(input.substr(start, end - start));
        start = end + kSeparator.size();
    }
    streams.resize(3);
    return streams;
}

void Check(const kavrin::OfficeText& text) {
    switch (text.status) {
        case kavrin::OfficeText::Status::kRead:
            for (const kavrin::PageText& piece : text.pages) {
                if (piece.page < 1 || !kavrin::HasVisibleText(piece.text)) std::abort();
            }
            break;
        case kavrin::OfficeText::Status::kMalformed:
            if (!text.pages.empty() || text.problem.empty()) std::abort();
            break;
        case kavrin::OfficeText::Status::kEncrypted:
            if (!text.pages.empty()) std::abort();
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::vector<std::string_view> streams =
        SplitStreams(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    switch (data[0] % 5) {
        case 0:
            Check(kavrin::ReadWordText({streams[0], streams[1], streams[2]}));
            break;
        case 1:
            Check(kavrin::ReadExcelText(streams[0]));
            break;
        case 2:
            Check(kavrin::ReadPowerPointText({streams[0], streams[1]}));
            break;
        case 3:
            // 8-bit strings widened byte by byte: the decoder is not what is tested here.
            kavrin::ReadMetafileText(streams[0], [](int, std::string_view bytes, std::u16string& out) {
                for (const char c : bytes) out += static_cast<char16_t>(static_cast<unsigned char>(c));
            });
            break;
        default:
            kavrin::ReadVbaSource(streams[0], [&](const std::string&) { return std::string(streams[1]); }, nullptr);
            break;
    }
    return 0;
}
