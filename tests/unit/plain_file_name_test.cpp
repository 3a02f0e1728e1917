// Tests of PlainFileName: outside names reduced to a final component that cannot leave its folder.
#include <gtest/gtest.h>

#include "text/convert.h"
#include "text/paths.h"

using namespace norvex;

TEST(PlainFileName, KeepsOnlyAPlainFinalComponent) {
    const struct {
        const char* name;
        const char* plain;
    } cases[] = {
        {"plan.final.docx", "plan.final.docx"},
        {"a.\\..\\..\\x.docx", "x.docx"},
        {"../../etc/passwd", "passwd"},
        {"C:evil.doc", "evil.doc"},
        {"x.d\\..\\..\\evil", "evil"},   // the extension never carries a separator
        {"..", ""},
        {"folder\\", ""},
        {"report. . ", "report"},
        {"", ""},
        {"a<b>?.txt", "a_b__.txt"},   // reserved characters cannot reach the file system
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WideToUtf8(PlainFileName(Utf8ToWide(c.name))), c.plain) << c.name;
    }
}
