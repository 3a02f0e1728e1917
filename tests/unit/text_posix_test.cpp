// Exact replacement characters of the POSIX converters (iconv with our replacement rules).
#include <gtest/gtest.h>

#include <string>

#include "text/convert.h"

using namespace norvex;

namespace {

TEST(ConvertPosixTest, UnrepresentableCharactersBecomeQuestionMarks) {
    // U+0E01 (Thai) and U+1F600 (a surrogate pair) have no GBK form.
    const nxstring text = NX("a\u0E01b\U0001F600c");
    EXPECT_EQ(WideToAnsi(text), "a?b?c");
    EXPECT_EQ(WideToUtf8(text), "a\xE0\xB8\x81" "b\xF0\x9F\x98\x80" "c");
    EXPECT_EQ(Utf8ToWide(WideToUtf8(text)), text);
}

TEST(ConvertPosixTest, MalformedInputIsReplaced) {
    const struct {
        const char* utf8;
        nxstring wide;
    } cases[] = {
        {"a\xFF" "b", NX("a\uFFFDb")},
        {"\xE6\x9C" "x", NX("\uFFFDx")},             // cut three-byte sequence: one replacement
        {"x\xE6\x9C", NX("x\uFFFD")},                // cut at the end
        {"\xC0\xAF", NX("\uFFFD\uFFFD")},            // overlong form
        {"\xED\xA0\x80", NX("\uFFFD\uFFFD\uFFFD")},  // encoded surrogate
        {"\xF4\x90\x80\x80", NX("\uFFFD\uFFFD\uFFFD\uFFFD")},  // above U+10FFFF
        {"\x80\xE6\x9C\xBA", NX("\uFFFD机")},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8ToWide(c.utf8), c.wide) << c.utf8;
    // U+FFFD has no GBK form either, so malformed UTF-8 ends as '?' on the ANSI side.
    EXPECT_EQ(Utf8ToAnsi("a\xFF" "b"), "a?b");
    // A GBK lead byte without its trail byte, and a byte GBK does not use.
    EXPECT_EQ(AnsiToWide("x\xBB"), NX("x?"));
    EXPECT_EQ(AnsiToWide("\xFF" "y"), NX("?y"));
    // A lone surrogate unit.
    const nxchar lone[] = {u'a', 0xD800, u'b', 0};
    EXPECT_EQ(WideToUtf8(lone), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(WideToAnsi(lone), "a?b");
}

}  // namespace
