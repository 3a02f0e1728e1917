// Writes the large DOC, XLS and PPT files of bench/office_binary_compare.sh from the test builders, so no office suite is needed.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/compound_file_builder.h"
#include "support/office_binary_streams.h"

namespace {

using namespace norvex;
using namespace norvex::office_streams;

// `pages` pages of numbered lines, the keyword on one line of the last page.
std::string DocumentText(int pages, const std::string& keyword) {
    std::string text;
    for (int p = 1; p <= pages; ++p) {
        for (int l = 1; l <= 60; ++l) {
            text += "page " + std::to_string(p) + " line " + std::to_string(l) +
                    " lorem ipsum dolor sit amet consectetur adipiscing elit";
            if (p == pages && l == 30) text += " " + keyword;
            text += '\r';
        }
    }
    return text;
}

bool WriteDoc(const std::string& path, int pages, const std::string& keyword) {
    WordLayout layout;
    layout.pieces.push_back({DocumentText(pages, keyword), true});
    WordFile file = BuildWord(layout);
    // Saved in full, not fast-saved: the text lies between fcMin and fcMac as other readers expect.
    const uint32_t text_at = 1024, text_end = text_at + static_cast<uint32_t>(layout.pieces[0].bytes.size());
    file.word_document[0x0A] = static_cast<char>(file.word_document[0x0A] & ~0x04);
    file.word_document.replace(0x18, 8, Le32(text_at) + Le32(text_end));
    CompoundFileBuilder builder;
    builder.AddStream("WordDocument", file.word_document).AddStream("1Table", file.table);
    return builder.WriteTo(path);
}

// A text cell (LABEL) and a number cell (NUMBER) per row.
std::string Row(uint16_t row, const std::string& text, double number) {
    const std::string cell = Le16(row) + Le16(0) + Le16(0);
    std::string bytes(8, '\0');
    for (size_t i = 0; i < 8; ++i) bytes[i] = reinterpret_cast<const char*>(&number)[i];
    return BiffRecord(0x0204, cell + Le16(static_cast<uint16_t>(text.size())) + '\0' + text) +
           BiffRecord(0x0203, Le16(row) + Le16(1) + Le16(0) + bytes);
}

bool WriteXls(const std::string& path, int sheets, const std::string& keyword) {
    const int rows = 6000;
    std::vector<BiffSheet> list;
    for (int t = 1; t <= sheets; ++t) {
        std::string cells;
        for (int r = 0; r < rows; ++r) {
            std::string text = "item " + std::to_string(r + 1) + " of sheet " + std::to_string(t);
            if (t == sheets && r == rows - 5) text += " " + keyword;
            cells += Row(static_cast<uint16_t>(r), text, r + 1.25);
        }
        list.push_back({"Sheet" + std::to_string(t), cells});
    }
    CompoundFileBuilder builder;
    builder.AddStream("Workbook", BuildWorkbook("", list));
    return builder.WriteTo(path);
}

bool WritePpt(const std::string& path, int slides, const std::string& keyword) {
    PptLayout layout;
    layout.text_in_slide_list = true;
    for (int s = 1; s <= slides; ++s) {
        std::string text = "Title " + std::to_string(s) + "\rSlide " + std::to_string(s) + " body text lorem ipsum dolor sit amet";
        if (s == slides - 1) text += " " + keyword;
        layout.slides.push_back({std::u16string(text.begin(), text.end()), u""});
    }
    const PptFile file = BuildPresentation(layout);
    CompoundFileBuilder builder;
    builder.AddStream("PowerPoint Document", file.document).AddStream("Current User", file.current_user);
    return builder.WriteTo(path);
}

}  // namespace

// office_fixtures FOLDER SCALE KEYWORD: writes FOLDER/big.doc (40*SCALE pages), big.xls
// (3*SCALE sheets of 6000 rows) and big.ppt (50*SCALE slides), the keyword once in each.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: office_fixtures FOLDER SCALE KEYWORD\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int scale = std::atoi(argv[2]);
    const std::string keyword = argv[3];
    if (scale <= 0) return 2;
    const bool written = WriteDoc(folder + "/big.doc", 40 * scale, keyword) &&
                         WriteXls(folder + "/big.xls", 3 * scale, keyword) &&
                         WritePpt(folder + "/big.ppt", 50 * scale, keyword);
    if (!written) std::fprintf(stderr, "cannot write into %s\n", folder.c_str());
    return written ? 0 : 1;
}
