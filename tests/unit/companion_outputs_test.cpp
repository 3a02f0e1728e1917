// Tests that the names the companions write are the names the engine's output scans select and read.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "routes/page_pattern.h"
#include "platform/platform.h"
#include "protocol/companion_outputs.h"
#include "text/convert.h"

using namespace norvex;

namespace {

// A worker's conversion tag, as the engine names the stem it hands over.
const std::string kTag = "~NXPDF00000A1C";

TEST(CompanionOutputsTest, EngineSelectsAndReadsTheNamesCompanionsWrite) {
    const nxstring texts = outputs::KindPattern(outputs::kText, outputs::kTextExtension);
    const nxstring pictures = outputs::KindPattern(outputs::kPicture, "*");
    const nxstring htmls = outputs::KindPattern(outputs::kHtml, outputs::kHtmlExtension);
    const nxstring attachments = outputs::KindPattern(outputs::kAttachment, "*");
    const struct {
        std::string name;         // after the tag
        const nxstring* pattern;  // the scan that must take it
        int page;                 // -1: no page in the name
    } cases[] = {
        {outputs::PageName(outputs::kText, 1, 1) + ".TXT", &texts, 1},
        {outputs::PageName(outputs::kText, 9999, 12) + ".TXT", &texts, 9999},
        {outputs::PageName(outputs::kPicture, 3, 2) + ".png", &pictures, 3},
        {outputs::IdName(outputs::kText, 0) + ".TXT", &texts, -1},
        {outputs::IdName(outputs::kHtml, 2) + ".HTM", &htmls, -1},
        {outputs::IdName(outputs::kAttachment, 4) + ".docx", &attachments, -1},
        {outputs::EncryptedName(), &texts, -1},
    };
    for (const auto& c : cases) {
        const std::string name = kTag + c.name;
        const nxstring wide = AsciiToWide(name.c_str());
        EXPECT_TRUE(platform::WildcardMatch(AsciiToWide(kTag.c_str()) + *c.pattern, wide)) << name;
        for (const nxstring* other : {&texts, &pictures, &htmls, &attachments}) {
            if (other != c.pattern) EXPECT_FALSE(platform::WildcardMatch(AsciiToWide(kTag.c_str()) + *other, wide)) << name;
        }
        int page = -1;
        EXPECT_EQ(MatchPageFileName(name, &page), c.page >= 0) << name;
        EXPECT_EQ(page, c.page) << name;
    }
    EXPECT_NE(outputs::EncryptedName().find(outputs::kEncryptedMark), std::string::npos);
}

TEST(CompanionOutputsTest, PagedTextSplitsIntoItsWholePieces) {
    const std::string paged = outputs::PagedPieceHeader(3, 1, 4) + std::string("\xFF\xFEo\0", 4) +
                              outputs::PagedPieceHeader(3, 2, 0) + outputs::PagedPieceHeader(12, 1, 2) + "ab";
    const std::string signed_paged = outputs::kPagedSignature + paged;
    using Piece = std::tuple<int, int, std::string>;
    const struct {
        const char* what;
        std::string file;
        std::vector<Piece> pieces;
    } cases[] = {
        {"whole file", signed_paged, {{3, 1, std::string("\xFF\xFEo\0", 4)}, {3, 2, ""}, {12, 1, "ab"}}},
        {"last piece cut short", signed_paged.substr(0, signed_paged.size() - 1),
         {{3, 1, std::string("\xFF\xFEo\0", 4)}, {3, 2, ""}}},
        {"header cut short", signed_paged.substr(0, 4 + 12 + 4 + 5), {{3, 1, std::string("\xFF\xFEo\0", 4)}}},
        {"only the signature", outputs::kPagedSignature, {}},
        {"no signature", paged, {}},
        {"empty", "", {}},
        {"page beyond int", std::string(outputs::kPagedSignature) + std::string(3, '\0') + "\x80" +
                                std::string(8, '\0'), {}},
    };
    for (const auto& c : cases) {
        std::vector<Piece> pieces;
        for (const outputs::PagedPiece& piece : outputs::SplitPagedText(c.file)) {
            pieces.emplace_back(piece.page, piece.id, std::string(piece.bytes));
        }
        EXPECT_EQ(pieces, c.pieces) << c.what;
    }
    // No scan of a single output kind takes the paged-text file for one of its own.
    const nxstring paged_name = AsciiToWide((kTag + outputs::kPagedText).c_str());
    for (const nxstring& pattern : {outputs::KindPattern(outputs::kText, outputs::kTextExtension),
                                    outputs::KindPattern(outputs::kPicture, "*"), outputs::EmbeddedPattern(),
                                    outputs::KindPattern(outputs::kAttachment, "*")}) {
        EXPECT_FALSE(platform::WildcardMatch(AsciiToWide(kTag.c_str()) + pattern, paged_name));
    }
}

}  // namespace
