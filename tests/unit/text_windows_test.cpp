// Tests of large text files scanned in windows: hits across window borders in every decoding, long skip runs, exclude keywords, marks far from the hit, and records identical to the whole-file scan.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"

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

// The record sink, naming no keyword length: the handler matches the file whole.
class WholeFileSink final : public TextSink {
public:
    explicit WholeFileSink(TextSink& sink) : sink_(sink) {}
    int Match(const void* text, size_t length, uint32_t mode) override { return sink_.Match(text, length, mode); }
    bool Finished() const override { return sink_.Finished(); }
    int Probe(const void* text, size_t length, uint32_t mode) override { return sink_.Probe(text, length, mode); }
    size_t LongestKeywordUnits() override { return 0; }
    std::unique_ptr<WindowedMatch> MatchInWindows() override { return sink_.MatchInWindows(); }
    void WaitWhilePaused() override { sink_.WaitWhilePaused(); }
    int IsStopScan() override { return sink_.IsStopScan(); }

private:
    TextSink& sink_;
};

enum class Encoding { kUtf8, kGbk, kUtf16Le, kUtf16LeMarked, kUtf16BeMarked };

Bytes Encode(Encoding encoding, const nxstring& text) {
    Bytes bytes;
    switch (encoding) {
        case Encoding::kUtf8:
        case Encoding::kGbk: {
            std::string narrow;
            const auto page = encoding == Encoding::kUtf8 ? platform::CodePage::Utf8 : platform::CodePage::Ansi;
            EXPECT_TRUE(platform::WideToMultiByte(page, text.c_str(), narrow));
            return Ascii(narrow);
        }
        case Encoding::kUtf16Le:
        case Encoding::kUtf16LeMarked:
            return record_bytes::Utf16Le(text);
        case Encoding::kUtf16BeMarked:
            for (const nxchar unit : text) {
                bytes.push_back(static_cast<uint8_t>(unit >> 8));
                bytes.push_back(static_cast<uint8_t>(unit));
            }
            return bytes;
    }
    return bytes;
}

// A 9 MiB text in `encoding`: filler, with `items` at about the byte offsets given.
Bytes Document(Encoding encoding, const std::vector<std::pair<size_t, nxstring>>& items) {
    Bytes bytes;
    if (encoding == Encoding::kUtf16LeMarked) bytes = {0xFF, 0xFE};
    if (encoding == Encoding::kUtf16BeMarked) bytes = {0xFE, 0xFF};
    const Bytes filler = Encode(encoding, NX("plain words \u4F60\u597D nothing here, \u4E00\u4E9B\u6587\u5B57\n"));
    const auto fill_to = [&](size_t size) {
        while (bytes.size() < size) bytes.insert(bytes.end(), filler.begin(), filler.end());
    };
    for (const auto& [offset, item] : items) {
        fill_to(offset);
        const Bytes encoded = Encode(encoding, item);
        bytes.insert(bytes.end(), encoded.begin(), encoded.end());
    }
    fill_to(kFileBytes);
    return bytes;
}

// A hit at the start, hits of every kind packed around the first window border, and a chain of
// overlapping hits through the second ("aaaaa" in "a a a …" begins on every
// fifth "a" only, so a search that does not go on where the last window left
// it starts the chain elsewhere).
std::vector<std::pair<size_t, nxstring>> HitsAroundBorders() {
    const nxstring kinds[] = {NX("secret"), NX("[\u673A\u5BC6]"), NX("\n  secret \n"), NX("s e\tc r e t"),
                              NX("\u673A\u3000\u5BC6"), NX("\u2605\u7EDD\u5BC6"), NX("secrets"),
                              NX("\u5BC6\u7EA7 ")};
    std::vector<std::pair<size_t, nxstring>> items = {{0, NX("secret\n")}};
    size_t i = 0;
    for (size_t offset = 4 * kMiB - 4000; offset < 4 * kMiB + 600; offset += 13, ++i) {
        items.push_back({offset, kinds[i % std::size(kinds)] + nxstring(i % 5, 'x') + NX(" ")});
    }
    nxstring chain;
    for (size_t a = 0; a < 2500; ++a) chain += NX("a ");
    items.push_back({8 * kMiB - 3000, chain});
    return items;
}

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

// Far-apart words count as in a small file with the same words: an exclude
// keyword in a later window than the hit, a marker word long before a hit in
// marks-only matching (which the whole file decides), a byte-order mark.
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

// Windows record what the whole file records, byte for byte, in every
// decoding and under every limit: hits, their order, pages, summaries, the
// Flag, exclude keywords, and marks that windows decide only together.
TEST_F(TextWindowsTest, RecordsAsTheWholeFile) {
    const auto expect_same = [&](const Bytes& bytes, uint32_t mode, const std::string& what) {
        const nxstring path = Write("big.txt", bytes);
        Order order;
        for (const auto& [bit, decoding] : {std::pair{MATCH_UTF8, Decoding::kUtf8}, std::pair{MATCH_ANSI, Decoding::kAnsi},
                                            std::pair{MATCH_UTF16, Decoding::kUtf16}}) {
            if ((mode & bit) != 0) order.push_back(decoding);
        }
        record_.Reset();
        int windowed = -1;
        platform::InputFile input;
        ASSERT_EQ(input.Open(path), 0) << what;
        ASSERT_TRUE(ScanInWindows(sink_, input, Handling{order}, windowed)) << what;
        const Bytes list(record_.match_list.data(), record_.match_list.data() + record_.match_list.size());
        const Bytes result(record_.result.data(), record_.result.data() + record_.result.size());
        const uint32_t state = record_.state;
        const auto counts = record_.keyword_hits;
        record_.Reset();
        WholeFileSink whole(sink_);
        EXPECT_EQ(ScanFileDataTXT(whole, path, mode), windowed) << what;
        EXPECT_EQ(Bytes(record_.match_list.data(), record_.match_list.data() + record_.match_list.size()), list) << what;
        EXPECT_EQ(Bytes(record_.result.data(), record_.result.data() + record_.result.size()), result) << what;
        EXPECT_EQ(record_.state, state) << what;
        EXPECT_EQ(record_.keyword_hits, counts) << what;
    };
    const struct {
        const char* name;
        Encoding encoding;
        uint32_t mode;
    } encodings[] = {
        {"utf8", Encoding::kUtf8, kAllText},
        {"gbk", Encoding::kGbk, kAllText},
        {"utf16le", Encoding::kUtf16Le, kAllText},   // no decoding of the bytes finds anything; the UTF-16 match does
        {"utf16le marked", Encoding::kUtf16LeMarked, kAllText},
        {"utf16be marked", Encoding::kUtf16BeMarked, kAllText},
    };
    const struct {
        const char* name;
        uint32_t flag;
        int32_t max_matched;
        int32_t max_summary;
        const nxchar* exclude;
    } limits[] = {
        {"all hits", 0, 0, 0, nullptr},
        {"first hit", NORVEX_FLAG_FIRST_HIT, 0, 0, nullptr},
        {"seven entries", 0, 7, 0, nullptr},
        {"two summaries", 0, 0, 2, nullptr},
        {"exclude found", 0, 0, 0, NX("secrets")},
        {"exclude absent", 0, 0, 0, NX("\u4E0D\u5728")},
    };
    for (const auto& limit : limits) {
        InitEngine(NORVEX_FLAG_CONTENT_SCAN | limit.flag);
        for (const nxchar* keyword : {NX("\u673A\u5BC6"), NX("\u7EDD\u5BC6"), NX("secrets"), NX("\u4F60\u597D\u5417"),
                                     NX("aaaaa")}) {
            engine_.SetKeyword(keyword);
        }
        Internals(engine_).settings().max_matched_times = limit.max_matched;
        Internals(engine_).settings().max_content_summary = limit.max_summary;
        if (limit.exclude != nullptr) engine_.SetExcludeKeyword(limit.exclude);
        for (const auto& e : encodings) {
            expect_same(Document(e.encoding, HitsAroundBorders()), e.mode, std::string(e.name) + ", " + limit.name);
        }
    }

    // Marks that only text in another window decides, seen in the Flag.
    InitEngine(NORVEX_FLAG_CONTENT_SCAN);
    const nxstring blanks(6000, ' ');
    const struct {
        const char* name;
        std::vector<std::pair<size_t, nxstring>> items;
        uint32_t flag;
    } marks[] = {
        {"alone up to a line end past the border", {{4 * kMiB - 2000, NX("\nsecret") + blanks + NX("\n")}}, 1},
        {"not alone past the border", {{4 * kMiB - 2000, NX("\nsecret") + blanks + NX("x\n")}}, 0},
        {"alone from a line start before the border", {{4 * kMiB - 3000, NX("\n") + blanks + NX("secret\n")}}, 1},
        {"not alone before the border", {{4 * kMiB - 3000, NX("x") + blanks + NX("secret\n")}}, 0},
        {"marker word two windows back", {{4 * kMiB - 700, NX("\u5BC6\u7EA7")}, {8 * kMiB + 500 * 1024, NX(" secret ")}}, 1},
        {"marker word after the hit", {{4 * kMiB - 700, NX(" secret ")}, {8 * kMiB + 500 * 1024, NX("\u5BC6\u7EA7")}}, 0},
    };
    const auto expect_flag = [&](const Bytes& bytes, uint32_t mode, uint32_t mark, const std::string& what) {
        expect_same(bytes, mode, what);
        uint32_t flag = 0;
        EXPECT_TRUE(record_.result.ReadFlag(&flag)) << what;
        EXPECT_EQ(flag & kResultFlagMark, mark) << what;
    };
    for (const auto& m : marks) {
        for (const auto& e : encodings) expect_flag(Document(e.encoding, m.items), e.mode, m.flag, std::string(e.name) + ", " + m.name);
    }
    // A window that starts inside the blanks before a hit: the line start lies in the window before.
    for (size_t back = 150; back <= 450; back += 30) {
        for (const char* before : {"\n", "x"}) {
            const nxstring line = nxstring(1, static_cast<nxchar>(before[0])) + blanks + NX("secret\n");
            const Bytes bytes = Document(Encoding::kUtf8, {{4 * kMiB - back - blanks.size() - 1, line}});
            expect_flag(bytes, kAllText, before[0] == '\n' ? 1 : 0, "line start " + std::to_string(back));
        }
    }
}

}  // namespace
