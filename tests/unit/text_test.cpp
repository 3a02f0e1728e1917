// Tests of the code-page conversions and the string helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/convert.h"

using namespace norvex;

namespace {

// Converts fixed texts between wide strings, GBK and UTF-8 and compares the results with expected
// bytes, then runs the string helpers on small tables of input and result. The byte constants
// anchor the conversions, so that two directions wrong in the same way cannot hide behind a round
// trip. The replace and erase helpers change their argument in place and return a count, so their
// tests check both. The tests share no changing state.
const char kSecretGbk[] = "\xBB\xFA\xC3\xDC";                     // 机密
const char kSecretUtf8[] = "\xE6\x9C\xBA\xE5\xAF\x86";            // 机密
const char kMarksGbk[] = "\xA1\xBE\xA1\xBF\xA1\xB6\xA1\xB7\xA1\xB8\xA1\xB9\xA1\xBA\xA1\xBB";

TEST(ConvertTest, SecretMarkAndBracketsRoundTrip) {
    const struct {
        nxstring wide;
        std::string gbk;
    } cases[] = {{NX("机密"), kSecretGbk}, {NX("【】《》「」『』"), kMarksGbk},
                 {NX("绝密★ A-1"), "\xBE\xF8\xC3\xDC\xA1\xEF A-1"}};
    for (const auto& c : cases) {
        EXPECT_EQ(WideToAnsi(c.wide), c.gbk);
        EXPECT_EQ(AnsiToWide(c.gbk), c.wide);
        const std::string utf8 = WideToUtf8(c.wide);
        EXPECT_EQ(Utf8ToWide(utf8), c.wide);
        EXPECT_EQ(Utf8ToAnsi(utf8.c_str()), c.gbk);
    }
    EXPECT_EQ(WideToUtf8(NX("机密")), kSecretUtf8);
}

TEST(ConvertTest, StopsAtFirstZeroAndTreatsNullAsEmpty) {
    // What lies behind the inner zero must not show up: the result is "ab", not "abcd".
    const char bytes[] = {'a', 'b', 0, 'c', 'd', 0};
    EXPECT_EQ(Utf8ToWide(bytes), NX("ab"));
    EXPECT_EQ(AnsiToWide(bytes), NX("ab"));
    const nxchar wide[] = {u'a', 0, u'b', 0};
    EXPECT_EQ(WideToUtf8(wide), "a");
    EXPECT_EQ(Utf8ToWide(static_cast<const char*>(nullptr)), nxstring());
    EXPECT_EQ(WideToAnsi(static_cast<const nxchar*>(nullptr)), std::string());
    EXPECT_EQ(Utf8ToAnsi(nullptr), std::string());
    EXPECT_EQ(Utf8ToWide(""), nxstring());
}

TEST(ConvertTest, UnrepresentableCharactersBecomeQuestionMarks) {
    // U+0E01 (Thai) has no GBK form; a surrogate pair survives the UTF-8 round trip.
    EXPECT_EQ(WideToAnsi(NX("a\u0E01b")), "a?b");
    const nxstring text = NX("a\u0E01b\U0001F600c");
    // The literal is split before 'b' because a hex escape takes in every hex digit that follows,
    // so \x81b would be read as one escape.
    EXPECT_EQ(WideToUtf8(text), "a\xE0\xB8\x81" "b\xF0\x9F\x98\x80" "c");
    EXPECT_EQ(Utf8ToWide(WideToUtf8(text)), text);
}

TEST(ConvertTest, MalformedInputIsReplacedAndTheRestKept) {
    // The exact replacement is the platform converter's; both keep the valid text around it.
    EXPECT_EQ(Utf8ToWide("a\xFF" "b"), NX("a\uFFFDb"));
    EXPECT_EQ(Utf8ToWide("\x80\xE6\x9C\xBA"), NX("\uFFFD机"));
    EXPECT_EQ(Utf8ToAnsi("a\xFF" "b"), "a?b");
    EXPECT_EQ(AnsiToWide("x\xBB"), NX("x?"));
}

TEST(StringsTest, ReplaceAllNeverSearchesTheReplacement) {
    const struct {
        std::string text, find, replacement, expected;
        int count;
    } cases[] = {
        {"a&lt;&lt;b", "&lt;", "<", "a<<b", 2},
        {"aaa", "a", "aa", "aaaaaa", 3},
        {"abc", "x", "y", "abc", 0},
        {"abc", "", "y", "abc", 0},
        {"&amp;lt;", "&amp;", "&", "&lt;", 1},
    };
    // Copied by value, as the helper changes the text in place. For "aaa" with "a" to "aa" the
    // search goes on behind each inserted "aa", giving three replacements and six letters;
    // searching the new text as well would never end.
    for (auto c : cases) {
        EXPECT_EQ(ReplaceAll(c.text, c.find, c.replacement), c.count);
        EXPECT_EQ(c.text, c.expected);
    }
}

TEST(StringsTest, EraseAllSearchesAgainAtTheSamePosition) {
    const struct {
        nxstring text, find, expected;
        int count;
    } cases[] = {
        {NX("<<>"), NX("<"), NX(">"), 2},
        {NX("a<b<"), NX("<"), NX("ab"), 2},
        {NX("xyz"), NX(""), NX("xyz"), 0},
        {NX("abab"), NX("ab"), NX(""), 2},
    };
    for (auto c : cases) {
        EXPECT_EQ(EraseAll(c.text, c.find), c.count);
        EXPECT_EQ(c.text, c.expected);
    }
}

TEST(StringsTest, NextLineSplitsAtCrAndLf) {
    char text[] = "From: a\r\nTo: b";
    std::vector<std::string> lines;
    char* line = text;
    for (;;) {
        // NextLine puts a zero over the line end, so the text must be writable and the line is
        // read only after the call. For "\r\n" the cut at '\r' leaves '\n' at the start of the
        // next line, which gives the empty entry.
        char* next = NextLine(line);
        lines.push_back(line);
        if (next == nullptr) break;
        line = next;
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"From: a", "", "To: b"}));
    char last[] = "end\n";
    // A line end at the very end still yields a pointer, to an empty last line; null comes only
    // when no line end is left.
    char* after = NextLine(last);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(*after, '\0');
    EXPECT_EQ(NextLine(after), nullptr);
}

TEST(StringsTest, CaseFoldingIsAsciiOnly) {
    EXPECT_TRUE(EqualsNoCase(nxstring(NX("Report.DOCX")), nxstring(NX("report.docx"))));
    // These two letters differ only in case but lie outside ASCII, so they stay different.
    EXPECT_FALSE(EqualsNoCase(nxstring(NX("\u00C4")), nxstring(NX("\u00E4"))));
    EXPECT_FALSE(EqualsNoCase(nxstring(NX("ab")), nxstring(NX("abc"))));
    EXPECT_TRUE(EqualsNoCase(std::string("MIME-Version"), std::string("mime-version")));
    EXPECT_TRUE(StartsWithNoCase(NX("C:\\WXPE\\x"), NX("c:\\wxpe\\")));
    EXPECT_FALSE(StartsWithNoCase(NX("C:"), NX("c:\\")));
    EXPECT_TRUE(ContainsNoCase(NX("/home/Program Files/x"), NX("program files")));
    EXPECT_FALSE(ContainsNoCase(NX("abc"), NX("abd")));
    EXPECT_EQ(AsciiLower(u'Q'), u'q');
    EXPECT_EQ(AsciiLower(u'机'), u'机');
    EXPECT_EQ(AsciiToWide("NumberOfProcessors"), NX("NumberOfProcessors"));
}

}  // namespace
