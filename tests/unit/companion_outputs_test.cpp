// Tests that the names the companions write are the names the engine's output scans select and read.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
