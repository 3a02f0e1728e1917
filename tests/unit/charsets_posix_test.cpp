// The charset decoding against iconv, byte for byte, over every code page a mail may name.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/iconv_reference.h"
#include "text/charsets.h"

using namespace norvex;

namespace {

TEST(CharsetsPosixTest, RandomBytesDecodeAsIconvDoes) {
    const struct {
        const char* charset;   // the name a mail gives
        const char* iconv;     // iconv's name of its code page
    } cases[] = {
        {"gb2312", "GBK"},          {"gb18030", "GB18030"},       {"big5", "CP950"},
        {"utf-8", "UTF-8"},         {"iso-8859-1", "ISO-8859-1"}, {"iso-8859-7", "ISO-8859-7"},
        {"iso-8859-15", "ISO-8859-15"}, {"windows-1251", "CP1251"}, {"shift_jis", "CP932"},
        {"euc-kr", "CP949"},        {"koi8-r", "KOI8-R"},         {"us-ascii", "ASCII"},
    };
    // One string mixes the lengths of GB18030: BB FA is a two-byte character, 81 30 81 30 is
    // U+0080, and 90 30 81 30 is U+10000, which takes two UTF-16 units.
    nxstring four_byte;
    ASSERT_TRUE(DecodeText(CodePageOfCharset("GB18030"), "\xBB\xFA\x81\x30\x81\x30\x90\x30\x81\x30", four_byte));
    EXPECT_EQ(four_byte, u"\u673A\u0080\U00010000");
    // The fixed seed gives the same bytes on every run, so a failing round can be repeated.
    std::mt19937 random(20261224);
    for (const auto& c : cases) {
        for (int round = 0; round < 50; ++round) {
            std::string bytes(1 + random() % 64, '\0');
            // About a third of the bytes are ASCII and the rest are 128 or higher. Lead bytes thus
            // meet both fitting and wrong followers, and the handling of malformed input is
            // compared as well as that of whole characters.
            for (char& b : bytes) b = static_cast<char>(random() % 3 == 0 ? random() % 128 : 128 + random() % 128);
            nxstring text;
            ASSERT_TRUE(DecodeText(CodePageOfCharset(c.charset), bytes, text)) << c.charset;
            const std::u16string expected =
                norvex_test::IconvDecode(c.iconv, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            // The assertion ends the test at the first difference, and the charset with the round
            // number tells which input it was.
            ASSERT_EQ(std::u16string(text.begin(), text.end()), expected) << c.charset << " round " << round;
        }
    }
}

}  // namespace
