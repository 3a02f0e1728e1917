// The byte decoders and the UTF-8 encoder against iconv, byte for byte: UTF-8 and GBK, every replacement and every zero byte included.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/wide_decode.h"
#include "platform/platform.h"
#include "support/iconv_reference.h"

using namespace norvex;

namespace {

using Bytes = std::string;

// The buffer holds one UTF-16 unit per input byte, which suffices for both encodings: a 4-byte
// UTF-8 character gives 2 units, a GBK pair gives 1. The decoder reports through `units` how many
// it wrote, and the string is cut to that. A decoder that returns false is recorded as a failure
// but does not end the test.
std::u16string Decode(platform::CodePage page, const Bytes& bytes) {
    std::u16string out(bytes.size(), u'\0');
    size_t units = 0;
    EXPECT_TRUE(platform::DecodeToWide(page, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &out[0],
                                       units));
    out.resize(units);
    return out;
}

// The same bytes go through both decoders, whichever encoding they were written for, so GBK text
// also exercises the UTF-8 replacements and the other way round. The Ansi page is compared with
// GBK, so the tests rely on it meaning GBK here.
void ExpectSameAsIconv(const Bytes& bytes) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    EXPECT_EQ(Decode(platform::CodePage::Utf8, bytes), norvex_test::IconvDecode("UTF-8", data, bytes.size()));
    EXPECT_EQ(Decode(platform::CodePage::Ansi, bytes), norvex_test::IconvDecode("GBK", data, bytes.size()));
}

TEST(WideDecodePosixTest, HandPickedInputsDecodeAsIconvDoes) {
    // Some literals are split, as in "a\xFF" "b", because a hex escape swallows every hex digit
    // after it. Input with zero bytes needs the constructor with a length, since a plain literal
    // would end at the first zero.
    const Bytes cases[] = {
        "",
        "plain ASCII text that is longer than one sixteen-byte block",
        Bytes("a\0b\0\0c", 6),                                      // zero bytes are characters
        "\xE6\x9C\xBA\xE5\xAF\x86",                                  // UTF-8 Chinese
        "\xBB\xFA\xC3\xDC",                                          // GBK Chinese
        "a\xFF" "b", "\xE6\x9C" "x", "x\xE6\x9C", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
        "\xF0\x9F\x98\x80",                                          // a surrogate pair
        "\xEF\xBB\xBF" "bom", "\xEF\xBF\xBD",                        // BOM and U+FFFD itself
        "x\xBB", "\xFF" "y", "\x80", "\xA1\x20", "\x81\x7F", "\xFE\xFE",
        "0123456789abcde\xE6\x9C\xBA" "0123456789abcdef",            // a character across a block border
    };
    for (const Bytes& bytes : cases) ExpectSameAsIconv(bytes);
}

// Covers all 65536 pairs, as 256 strings of 768 bytes, one string per lead byte.
TEST(WideDecodePosixTest, EveryByteAndEveryPairDecodesAsIconvDoes) {
    Bytes all;
    for (int lead = 0; lead < 256; ++lead) {
        Bytes pairs;
        for (int trail = 0; trail < 256; ++trail) {
            pairs += static_cast<char>(lead);
            pairs += static_cast<char>(trail);
            pairs += ' ';   // keeps each pair apart from the next
        }
        ExpectSameAsIconv(pairs);
        all += static_cast<char>(lead);
    }
    // The 256 byte values in rising order with no spaces between them, so a lead byte meets its
    // neighbour as trail: 0x81 takes 0x82.
    ExpectSameAsIconv(all);
}

TEST(WideDecodePosixTest, RandomMixturesDecodeAsIconvDoes) {
    // A fixed seed gives the same sequence on every run, so a failing round can be repeated.
    std::mt19937 random(10);
    // Some pieces are parts of characters, and neighbours can join into a new one: "\xC3" followed
    // by "\x80" is a well-formed two-byte UTF-8 character.
    const Bytes pieces[] = {"a", " ", Bytes(1, '\0'), "\xE6\x9C\xBA", "\xBB\xFA", "\xF0\x9F\x98\x80", "\x80", "\xFF",
                            "\xE6", "\xC3", "0123456789abcdef"};
    for (int round = 0; round < 2000; ++round) {
        Bytes bytes;
        const int count = static_cast<int>(random() % 40);
        for (int i = 0; i < count; ++i) bytes += pieces[random() % (sizeof pieces / sizeof pieces[0])];
        ExpectSameAsIconv(bytes);
    }
}

// Long text goes through the 64-byte blocks of both decoders: characters across
// block borders, pairs with no form, stray bytes, ill-formed UTF-8 among well-formed.
TEST(WideDecodePosixTest, LongTextDecodesAsIconvDoes) {
    std::mt19937 random(17);
    const Bytes well_formed[] = {"a", " ", "0123456789abcdefghij", "\xBB\xFA", "\xC3\xDC", "\xA1\xA1", "\x81\x40",
                                 "\xFE\x7E", "\xE6\x9C\xBA", "\xF0\x9F\x98\x80", "\xC3\xA9"};
    const Bytes stray[] = {"\x81\x7F", "\xA1\x0A", "\x80", "\xFF", "\xB0", Bytes(1, '\0'), "\xE6\x9C", "\xC0\xAF",
                           "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE0\x80"};
    for (int round = 0; round < 3000; ++round) {
        Bytes bytes;
        // With `rare` at 1 every piece is a stray one; at 40 about one in forty is, which leaves
        // long well-formed runs between the faults.
        const unsigned rare = 1 + random() % 40;   // one in `rare` pieces is a stray one
        const size_t length = random() % 400;
        while (bytes.size() < length) {
            bytes += random() % rare == 0 ? stray[random() % (sizeof stray / sizeof stray[0])]
                                          : well_formed[random() % (sizeof well_formed / sizeof well_formed[0])];
        }
        ExpectSameAsIconv(bytes);
    }
    // Offsets run past 64 so that the piece also straddles the first block border: at offset 63
    // the lead byte of a pair ends one block and its trail opens the next.
    for (size_t offset = 0; offset < 80; ++offset) {   // a character or a part of one at every place of a block
        for (const Bytes& piece : {Bytes("\xBB\xFA"), Bytes("\xBB"), Bytes("\xBB\x0A"), Bytes("\xF0\x9F\x98\x80"),
                                   Bytes("\xE6\x9C\xBA"), Bytes("\xE6\x9C")}) {
            // The filler shows whether the decoder stays in step. After a lone "\xBB" the GBK
            // pairs shift by one byte, to BB C3, DC C3 and so on, leaving a single DC at the end.
            Bytes bytes = Bytes(offset, 'x') + piece;
            while (bytes.size() < 200) bytes += "\xC3\xDC";
            ExpectSameAsIconv(bytes);
        }
    }
}

// UTF-16 to UTF-8: surrogate pairs, lone and reversed surrogates, the ends of each range.
TEST(WideDecodePosixTest, Utf8EncodingIsIconvs) {
    std::mt19937 random(23);
    // Zero is left out of the units because the text is passed by pointer without a length, so
    // only the terminator marks its end.
    const char16_t units[] = {u'a', 0x7F, 0x80, 0x7FF, 0x800, 0x673A, 0xD7FF, 0xD800, 0xDBFF, 0xDC00, 0xDFFF,
                              0xE000, 0xFFFD, 0xFFFF};
    for (int round = 0; round < 3000; ++round) {
        std::u16string text;
        const size_t length = random() % 24;
        while (text.size() < length) text += units[random() % (sizeof units / sizeof units[0])];
        std::string ours;
        ASSERT_TRUE(platform::WideToMultiByte(platform::CodePage::Utf8, text.c_str(), ours));
        EXPECT_EQ(ours, norvex_test::IconvEncodeUtf8(text));
    }
}

// Empty input and zero bytes count as ASCII. An encoded U+FFFD is well-formed UTF-8, while a
// cut-off character or an encoded surrogate makes the whole text kOther. IsAscii has to agree with
// ClassifyBytes on each case.
TEST(WideDecodePosixTest, ClassifyBytesAndIsAsciiTellAsciiUtf8AndOther) {
    const struct {
        Bytes bytes;
        base::ByteText kind;
    } cases[] = {
        {"", base::ByteText::kAscii},
        {Bytes("ab\0c", 4), base::ByteText::kAscii},
        {"x \xE6\x9C\xBA y", base::ByteText::kUtf8},
        {"\xEF\xBF\xBD", base::ByteText::kUtf8},
        {"x \xBB\xFA\xC3\xDC y", base::ByteText::kOther},
        {"x\xE6\x9C", base::ByteText::kOther},
        {"\xED\xA0\x80", base::ByteText::kOther},
        {std::string(40, 'a') + "\x80", base::ByteText::kOther},
    };
    for (const auto& c : cases) {
        const auto* data = reinterpret_cast<const uint8_t*>(c.bytes.data());
        EXPECT_EQ(base::ClassifyBytes(data, c.bytes.size()), c.kind) << c.bytes;
        EXPECT_EQ(base::IsAscii(data, c.bytes.size()), c.kind == base::ByteText::kAscii) << c.bytes;
    }
}

}  // namespace
