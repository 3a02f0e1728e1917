// Tests of the byte probes: what the bytes rule out, a search of their ANSI or UTF-8 decoding never finds.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "match/byte_probe.h"
#include "platform/platform.h"
#include "support/matcher_oracle.h"
#include "text/convert.h"

using namespace norvex;

namespace {

// Text pieces as UTF-16: letters in both cases, skip characters, Chinese
// characters (the keywords' and others), a unit GBK has no form for.
const std::vector<nxstring> kPieces = {
    NX("s"), NX("S"), NX("e"), NX("c"), NX("r"), NX("t"), NX("a"), NX(" "), NX("\t"), NX("\r\n"), NX("\x3000"),
    NX("\x673A"), NX("\x5BC6"), NX("\x4E2D"), NX("\x6587"), NX("\xFF0C"), NX("\x3002"), NX("\x00E9"), NX("\x0E01")};

// Bytes no decoding makes from the pieces: stray bytes, lone lead bytes, a zero byte.
const std::vector<std::string> kStrays = {"\x81", "\xC3", "\xE6\x9C", "\xFF", std::string(1, '\0'), "\x80"};

struct Case {
    std::map<nxstring, int> keywords, excludes;
    std::string bytes;
};

class Generator {
public:
    explicit Generator(uint32_t seed) : random_(seed) {}
    size_t Below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }

    nxstring Keyword() {
        nxstring keyword;
        const size_t length = 1 + Below(4);
        while (keyword.size() < length) keyword += kPieces[Below(kPieces.size())];
        return keyword;
    }

    Case Make(ByteDecoding decoding) {
        Case c;
        const size_t count = Below(4) == 0 ? 17 + Below(30) : 1 + Below(4);   // prefix tables too
        for (size_t i = 0; i < count; ++i) (Below(5) == 0 ? c.excludes : c.keywords)[Keyword()] = 1;
        const size_t pieces = Below(200);
        for (size_t i = 0; i < pieces; ++i) {
            if (Below(30) == 0) {
                c.bytes += kStrays[Below(kStrays.size())];
                continue;
            }
            // Now and then a keyword itself, its letters in another case.
            const nxstring text = Below(15) == 0 ? c.keywords.empty() ? Keyword() : c.keywords.begin()->first
                                                 : kPieces[Below(kPieces.size())];
            c.bytes += decoding == ByteDecoding::kAnsi ? WideToAnsi(text) : WideToUtf8(text);
        }
        return c;
    }

private:
    std::mt19937 random_;
};

// Whether the decoding, searched as the UTF-16 search does, holds a keyword.
bool DecodingHolds(const Case& c, ByteDecoding decoding) {
    std::vector<nxchar> wide(c.bytes.size() + 2, 0);
    size_t units = 0;
    const auto page = decoding == ByteDecoding::kAnsi ? platform::CodePage::Ansi : platform::CodePage::Utf8;
    EXPECT_TRUE(platform::DecodeToWide(page, reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(),
                                       wide.data(), units));
    const std::vector<uint16_t> text(wide.begin(), wide.begin() + units);
    for (const auto* set : {&c.keywords, &c.excludes}) {
        for (const auto& entry : *set) {
            oracle::LooseHit hit;
            if (oracle::FindKeywordLooseW(text.data(), text.size(), 0, entry.first, &hit)) return true;
        }
    }
    return false;
}

TEST(ByteProbeTest, BytesRuleOutOnlyWhatTheDecodingCannotHold) {
    for (const ByteDecoding decoding : {ByteDecoding::kAnsi, ByteDecoding::kUtf8}) {
        int ruled_out = 0, held = 0, undecided = 0;
        for (uint32_t seed = 1; seed <= 4000; ++seed) {
            Generator generator(seed);
            const Case c = generator.Make(decoding);
            const ByteProbe probe(c.keywords, c.excludes);
            std::string padded = c.bytes + std::string(2, '\0');
            const ProbeAnswer answer =
                probe.Probe(decoding, reinterpret_cast<const uint8_t*>(padded.data()), c.bytes.size());
            const bool holds = DecodingHolds(c, decoding);
            if (holds) {
                ++held;
                EXPECT_NE(answer, ProbeAnswer::kNo) << "seed " << seed << " decoding " << static_cast<int>(decoding);
            }
            ruled_out += answer == ProbeAnswer::kNo;
            undecided += answer == ProbeAnswer::kUndecided;
        }
        // The cases reach hits and texts ruled out; stray bytes leave ANSI text to its decoding.
        EXPECT_GT(held, 400) << static_cast<int>(decoding);
        EXPECT_GT(ruled_out, 500) << static_cast<int>(decoding);
        if (decoding == ByteDecoding::kAnsi) {
            EXPECT_GT(undecided, 10);
        }
    }
}

TEST(ByteProbeTest, AnswersForPlainTexts) {
    const struct {
        ByteDecoding decoding;
        std::string bytes;
        nxstring keyword;
        ProbeAnswer answer;
    } cases[] = {
        {ByteDecoding::kAnsi, "x \xBB\xFA\xC3\xDC y", NX("\x673A\x5BC6"), ProbeAnswer::kMaybe},           // 机密 in GBK
        {ByteDecoding::kUtf8, "x \xE6\x9C\xBA\xE5\xAF\x86 y", NX("\x673A\x5BC6"), ProbeAnswer::kMaybe},  // in UTF-8
        {ByteDecoding::kUtf8, "top \xE3\x80\x80 SECRET", NX("top secret"), ProbeAnswer::kMaybe},
        {ByteDecoding::kAnsi, "nothing here", NX("secret"), ProbeAnswer::kNo},
        {ByteDecoding::kUtf8, "\xE6\x9C\xBA \xE5\xAF", NX("\x673A\x5BC6"), ProbeAnswer::kNo},
        {ByteDecoding::kAnsi, "a\x81", NX("a"), ProbeAnswer::kMaybe},        // one cut at the end
        {ByteDecoding::kUtf8, "a\xFF", NX("a\xFFFD"), ProbeAnswer::kUndecided},   // U+FFFD: what stray bytes decode to
    };
    for (const auto& c : cases) {
        const ByteProbe probe({{c.keyword, 1}}, {});
        const std::string padded = c.bytes + std::string(2, '\0');
        EXPECT_EQ(probe.Probe(c.decoding, reinterpret_cast<const uint8_t*>(padded.data()), c.bytes.size()), c.answer)
            << c.bytes;
    }
    // A lead byte that the decoder takes alone (with a trail it has no pair for) leaves ANSI text undecided.
    const std::vector<nxchar> pairs = AnsiPairUnits(0x81);
    for (unsigned trail = 1; trail < 0x100; ++trail) {
        if (pairs[trail] != 0) continue;
        const ByteProbe probe({{NX("a"), 1}}, {});
        const std::string bytes = std::string{'\x81', static_cast<char>(trail)} + " a";
        const std::string padded = bytes + std::string(2, '\0');
        EXPECT_EQ(probe.Probe(ByteDecoding::kAnsi, reinterpret_cast<const uint8_t*>(padded.data()), bytes.size()),
                  ProbeAnswer::kUndecided)
            << trail;
        break;
    }
}

// The pairs decoded in one call are those decoded one by one.
TEST(ByteProbeTest, PairUnitsAreThoseOfEachPairAlone) {
    for (const unsigned lead : {0x41u, 0x80u, 0x81u, 0xA1u, 0xA3u, 0xB0u, 0xD7u, 0xF8u, 0xFEu, 0xFFu}) {
        const std::vector<nxchar> units = AnsiPairUnits(static_cast<uint8_t>(lead));
        for (unsigned trail = 1; trail < 0x100; ++trail) {
            const uint8_t pair[2] = {static_cast<uint8_t>(lead), static_cast<uint8_t>(trail)};
            nxchar wide[4];
            size_t count = 0;
            ASSERT_TRUE(platform::DecodeToWide(platform::CodePage::Ansi, pair, 2, wide, count));
            EXPECT_EQ(units[trail], count == 1 ? wide[0] : nxchar(0)) << lead << " " << trail;
        }
    }
}

}  // namespace
