// Tests of the shared UTF-8 and UTF-16 encoders in base/.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/utf8.h"

using namespace norvex;

namespace {

// Encodes code points and UTF-16 units as UTF-8 and compares the bytes with fixed sequences. The
// encoder asks for a unit count and a function that returns the unit at an index; this helper
// wraps a string that way for the first two tests. The last test calls the encoder itself, to pass
// a handler for unpaired surrogates.
std::string Utf8Of(const std::u16string& units) {
    return base::Utf16ToUtf8(units.size(), [&units](size_t i) { return units[i]; });
}

TEST(Utf8Test, EachCodePointTakesTheShortestFormAtEveryLengthBoundary) {
    const struct {
        char32_t code_point;
        std::string utf8;
    } cases[] = {
        {0x00, std::string(1, '\0')}, {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},           {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},      {0xFFFD, "\xEF\xBF\xBD"},
        {0xFFFF, "\xEF\xBF\xBF"},     {0x10000, "\xF0\x90\x80\x80"},
        {0x1F600, "\xF0\x9F\x98\x80"}, {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<uint32_t>(c.code_point));
        // The leading x shows that the encoder appends and does not overwrite.
        std::string out = "x";
        base::AppendUtf8(out, c.code_point);
        EXPECT_EQ(out, "x" + c.utf8);
        std::u16string units;
        base::AppendUtf16(units, c.code_point);
        // From 0x10000 on a code point needs a surrogate pair; the bytes made from its units must
        // equal those made from it directly.
        EXPECT_EQ(units.size(), c.code_point < 0x10000 ? 1u : 2u);
        EXPECT_EQ(Utf8Of(units), c.utf8);
    }
}

TEST(Utf8Test, SurrogatePairsCombineAndUnpairedSurrogatesAreReplaced) {
    const std::string fffd = "\xEF\xBF\xBD";
    const struct {
        std::u16string units;
        std::string utf8;
    } cases[] = {
        {u"", ""},
        {u"a\u673Ab", "a\xE6\x9C\xBA" "b"},
        {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {{0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF"},
        {{u'a', 0xD800}, "a" + fffd},                // high at the end
        {{0xDC00, u'a'}, fffd + "a"},                // low without a high
        {{0xD800, 0xD800, 0xDC00}, fffd + "\xF0\x90\x80\x80"},  // the second high pairs
        {{0xDC00, 0xD800}, fffd + fffd},             // reversed order is no pair
    };
    // D83D DE00 combines to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high unit followed by
    // another high one is replaced alone, and the second is then tried as the start of a pair.
    for (const auto& c : cases) {
        // Copied to plain integers so that a failure prints the unit values as numbers.
        const std::vector<uint16_t> units(c.units.begin(), c.units.end());
        EXPECT_EQ(Utf8Of(c.units), c.utf8) << testing::PrintToString(units);
    }
}

TEST(Utf8Test, UnpairedHandlerSeesEachLoneSurrogateInOrder) {
    const std::u16string units = {0xDC41, u'b', 0xD83D, 0xDE00, 0xD801};
    std::vector<char32_t> seen;
    const std::string out = base::Utf16ToUtf8(units.size(), [&units](size_t i) { return units[i]; },
                                              [&seen](std::string& text, char32_t unit) {
                                                  // The handler writes the replacement itself, and the
                                                  // encoder then adds no U+FFFD. The valid pair D83D
                                                  // DE00 does not reach it.
                                                  seen.push_back(unit);
                                                  text += '?';
                                              });
    EXPECT_EQ(out, "?b\xF0\x9F\x98\x80?");
    EXPECT_EQ(seen, (std::vector<char32_t>{0xDC41, 0xD801}));
}

}  // namespace
