// Tests that the names the companions write are the names the engine's output scans select and read.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>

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

TEST(CompanionOutputsTest, PagedPieceHeadersReadBackAsWritten) {
    const outputs::PagedPiece cases[] = {{1, 1, 0}, {3, 2, 4}, {9999, 12, 0x01020304u}, {INT32_MAX, INT32_MAX, UINT32_MAX}};
    for (const outputs::PagedPiece& c : cases) {
        const std::string header = outputs::PagedPieceHeader(c.page, c.id, c.size);
        ASSERT_EQ(header.size(), outputs::kPagedHeaderBytes);
        outputs::PagedPiece piece;
        ASSERT_TRUE(outputs::ReadPagedPieceHeader(reinterpret_cast<const unsigned char*>(header.data()), piece));
        EXPECT_EQ(std::tie(piece.page, piece.id, piece.size), std::tie(c.page, c.id, c.size)) << c.page;
    }
    // Page or id numbers beyond int's range end the reading.
    for (const size_t field : {0, 4}) {
        std::string header = outputs::PagedPieceHeader(1, 1, 1);
        header[field + 3] = '\x80';
        outputs::PagedPiece piece;
        EXPECT_FALSE(outputs::ReadPagedPieceHeader(reinterpret_cast<const unsigned char*>(header.data()), piece));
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
