// Tests of large text files judged in windows: hits across window borders in every decoding, long skip runs, exclude keywords and marks far from the hit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "readers/text_readers.h"
#include "readers/text_windows.h"
#include "support/engine_fixture.h"
#include "support/record_bytes.h"

using namespace norvex;

namespace {

using record_bytes::Ascii;
using record_bytes::Bytes;

constexpr size_t kMiB = 1024 * 1024;
constexpr size_t kFileBytes = 9 * kMiB;   // three windows and a bit
constexpr uint32_t kAllText = MATCH_UTF8 | MATCH_ANSI | MATCH_UTF16;

class TextWindowsTest : public EngineFixture {
protected:
    void SetUp() override { InitEngine(NORVEX_FLAG_CONTENT_SCAN); }

    // `filler` repeated to kFileBytes with `word` written at `offset`.
    static Bytes Fill(const Bytes& filler, size_t offset, const Bytes& word) {
        Bytes bytes;
        bytes.reserve(kFileBytes);
        while (bytes.size() < kFileBytes) bytes.insert(bytes.end(), filler.begin(), filler.end());
        bytes.resize(kFileBytes);
        std::copy(word.begin(), word.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
        return bytes;
    }

    int ScanTxt(const Bytes& bytes, uint32_t mode = kAllText) {
        record_.Reset();
        return ScanFileDataTXT(sink_, Write("big.txt", bytes), mode);
    }

    RecordSink sink_{engine_, record_};
};

// Every window border, in every decoding: a hit ending just past one is found
// however far back it begins, also through a run of skip characters longer
// than the overlap.
TEST_F(TextWindowsTest, HitsAcrossWindowBordersAreFound) {
    engine_.SetKeyword(NX("机密"));
    const Bytes ascii_filler = Ascii("plain words, nothing to find here\n");
    const Bytes gbk_filler = {0xB0, 0xA1, 0xB0, 0xA2, ' ', 0xC4, 0xE3, ',', 0xBA, 0xC3};
    const Bytes utf8_filler = {0xE4, 0xBD, 0xA0, 0xE5, 0xA5, 0xBD, ' ', 'x', 0xE5, 0x95, 0x8A};
    const Bytes utf16_filler = record_bytes::Utf16Le(u"plain \u4F60\u597D ");
    const Bytes utf8_word = {0xE6, 0x9C, 0xBA, 0xE5, 0xAF, 0x86};
    const Bytes spaced = [] {
        Bytes word = Ascii("s");
        word.insert(word.end(), 300000, ' ');
        for (const char c : std::string("ecret")) word.push_back(static_cast<uint8_t>(c));
        return word;
    }();
    const Bytes utf8_mark = {0xEF, 0xBB, 0xBF}, utf16_mark = {0xFF, 0xFE};
    const struct {
        const char* name;
        const Bytes& filler;
        const Bytes& word;
        uint32_t mode;
        Bytes mark = {};   // the file's first bytes
    } cases[] = {
        {"ascii", ascii_filler, Ascii("secret"), kAllText},
        {"ascii spaced", ascii_filler, spaced, kAllText},
        // A byte below 0x40 first, so that the pair before cannot take the word's first byte.
        {"gbk", gbk_filler, Bytes{' ', 0xBB, 0xFA, 0xC3, 0xDC}, MATCH_ANSI},
        {"gbk after one more byte", gbk_filler, Bytes{' ', '1', 0xBB, 0xFA, 0xC3, 0xDC}, MATCH_ANSI},
        {"utf8", utf8_filler, utf8_word, MATCH_UTF8},
        {"utf16", utf16_filler, record_bytes::Utf16Le(u"\u673A\u5BC6"), MATCH_UTF16},
        {"utf8 marked", utf8_filler, utf8_word, kAllText, utf8_mark},
        {"utf16 marked", utf16_filler, record_bytes::Utf16Le(u"\u673A\u5BC6"), kAllText, utf16_mark},
    };
    for (const auto& c : cases) {
        // Ending 1, 2, 3 and 7 bytes past the first border (even ends for UTF-16), and past the second.
        const std::pair<size_t, size_t> borders[] = {{1, 1}, {1, 2}, {1, 3}, {1, 7}, {2, 1}};
        for (const auto& [window, past] : borders) {
            const bool utf16 = c.mode == MATCH_UTF16 || !c.mark.empty();
            const size_t end = window * 4 * kMiB + (utf16 ? (past + 1) & ~size_t(1) : past);
            Bytes bytes = Fill(c.filler, end - c.word.size(), c.word);
            std::copy(c.mark.begin(), c.mark.end(), bytes.begin());
            EXPECT_EQ(ScanTxt(bytes, c.mode), 1) << c.name << " window " << window << " past " << past;
        }
    }
    // The same hit at the very end, and nowhere.
    EXPECT_EQ(ScanTxt(Fill(ascii_filler, kFileBytes - 6, Ascii("secret"))), 1);
    EXPECT_EQ(ScanTxt(Fill(ascii_filler, 0, {})), 0);
    EXPECT_EQ(record_.match_list.size(), 0u);
    EXPECT_EQ(ScanTxt(Fill(gbk_filler, 0, {}), MATCH_ANSI), 0);
    EXPECT_EQ(ScanTxt(Fill(utf16_filler, 0, utf16_mark)), 0);
}

// What the windows cannot tell, the whole file decides, as for a small file
// with the same words: an exclude keyword in a later window than the hit, a
// marker word long before a hit in marks-only matching, a byte-order mark.
TEST_F(TextWindowsTest, FarApartWordsCountAsInASmallFile) {
    const Bytes filler = Ascii("plain words, nothing to find here\n");
    const auto spread = [&](size_t size, const std::string& early, const std::string& late) {
        Bytes bytes = Fill(filler, 100, Ascii(early));
        bytes.resize(size);
        const Bytes tail = Ascii(late);
        std::copy(tail.begin(), tail.end(), bytes.end() - 100);
        return bytes;
    };
    const auto expect_as_small = [&](const std::string& early, const std::string& late, int hits) {
        const int small = ScanTxt(spread(64 * 1024, early, late), MATCH_UTF8);
        const int small_hits = record_.HitCount("secret");
        const uint32_t small_state = record_.state;
        EXPECT_EQ(small_hits, hits) << early << " / " << late;
        EXPECT_EQ(ScanTxt(spread(kFileBytes, early, late), MATCH_UTF8), small) << early << " / " << late;
        EXPECT_EQ(record_.HitCount("secret"), small_hits) << early << " / " << late;
        EXPECT_EQ(record_.state, small_state) << early << " / " << late;
    };
    Bytes marked = Fill(record_bytes::Utf16Le(u"plain "), 8 * kMiB, record_bytes::Utf16Le(u"secret"));
    marked[0] = 0xFF;
    marked[1] = 0xFE;
    EXPECT_EQ(ScanTxt(marked, MATCH_UTF16), 1);

    engine_.SetExcludeKeyword(NX("draft"));
    expect_as_small("secret", "draft", 0);
    expect_as_small("draft", "secret", 0);
    expect_as_small("secret", "secret", 2);
    engine_.SetExcludeKeyword(nullptr);

    InitEngine(NORVEX_FLAG_CONTENT_SCAN | NORVEX_FLAG_MARK_ONLY);
    engine_.SetKeyword(NX("secret"));
    expect_as_small("\xE5\xAF\x86\xE7\xBA\xA7", "xx secret yy", 1);   // a marker word far before the hit
    expect_as_small("plain", "xx secret yy", 0);
}

}  // namespace
