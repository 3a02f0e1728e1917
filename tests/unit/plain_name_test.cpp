// Tests of PlainFinalName: outside names reduced to a final component that cannot leave its folder.
#include <gtest/gtest.h>

#include "text/convert.h"
#include "text/plain_name.h"

using namespace norvex;

TEST(PlainFinalName, KeepsOnlyAPlainFinalComponent) {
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
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WideToUtf8(PlainFinalName(Utf8ToWide(c.name))), c.plain) << c.name;
    }
}
