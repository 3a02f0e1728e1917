// Tests of large text files scanned in windows: hits across window borders in every decoding, long skip runs, exclude keywords, marks far from the hit, and records identical to the whole-file scan.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"

#include "readers/refined_windows.h"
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

// What a scan left in the record, for comparing two scans byte for byte.
struct Snapshot {
    int result = 0;
    Bytes list, written;
    uint32_t state = 0;
    decltype(CFileInfo::keyword_hits) counts;

    Snapshot(int scan_result, const CFileInfo& record)
        : result(scan_result), list(record.match_list.data(), record.match_list.data() + record.match_list.size()),
          written(record.result.data(), record.result.data() + record.result.size()), state(record.state),
          counts(record.keyword_hits) {}
};

void ExpectSame(const Snapshot& windowed, const Snapshot& whole, const std::string& what) {
    EXPECT_EQ(windowed.result, whole.result) << what;
    EXPECT_EQ(windowed.list, whole.list) << what;
    EXPECT_EQ(windowed.written, whole.written) << what;
    EXPECT_EQ(windowed.state, whole.state) << what;
    EXPECT_EQ(windowed.counts, whole.counts) << what;
}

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
        const Snapshot in_windows(windowed, record_);
        record_.Reset();
        WholeFileSink whole(sink_);
        const int whole_result = ScanFileDataTXT(whole, path, mode);
        ExpectSame(in_windows, Snapshot(whole_result, record_), what);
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

// A page or XML file of about `size` bytes in `encoding`: `head`, then `filler` with `items`
// between its copies, one after every `spacing` bytes in turn.
Bytes Markup(Encoding encoding, const nxstring& head, const nxstring& filler, const std::vector<nxstring>& items,
             size_t spacing, size_t size) {
    Bytes bytes;
    if (encoding == Encoding::kUtf16LeMarked) bytes = {0xFF, 0xFE};
    if (encoding == Encoding::kUtf16BeMarked) bytes = {0xFE, 0xFF};
    const Bytes start = Encode(encoding, head), fill = Encode(encoding, filler);
    bytes.insert(bytes.end(), start.begin(), start.end());
    for (size_t next = spacing, i = 0; bytes.size() < size; ++i, next += spacing) {
        while (bytes.size() < next) bytes.insert(bytes.end(), fill.begin(), fill.end());
        const Bytes item = Encode(encoding, items.empty() ? nxstring() : items[i % items.size()]);
        bytes.insert(bytes.end(), item.begin(), item.end());
    }
    return bytes;
}

// Markup scanned in windows records what it records read whole, byte for byte: character
// references inside keywords and cut by pieces, runs of references that refine to a few units
// (the look-ahead counts the refined text), hits in attributes, hits that only the text content
// holds (split by tags and comments), declared encodings, byte-order marks, and record limits.
TEST_F(TextWindowsTest, MarkupRecordsAsTheWholeFile) {
    constexpr size_t kMarkupBytes = kFileBytes / 2;
    const nxstring filler = NX("<p class=\"c\">plain words &amp; \u4F60\u597D &lt;b&gt; nothing &#x4E00;&#20123; "
                               "here<br/>\n</p><script>var s = '&#';</script><!-- note &amp -->\n");
    // "secret" with a run of spaces refined from references after its first letter.
    const auto spaced_hit = [](int spaces) {
        nxstring hit = NX("s");
        for (int i = 0; i < spaces; ++i) hit += NX("&#32;");
        return hit + NX("ecret ");
    };
    const nxstring spaced = spaced_hit(150);
    // Runs of several lengths, so that window ends fall in every part of such a hit.
    const std::vector<nxstring> spaced_hits = {spaced_hit(150), spaced_hit(151), spaced_hit(157), spaced_hit(170)};
    // Hits that the markup holds, many of them through references.
    const std::vector<nxstring> markup_hits = {
        NX("se&#99;ret "), NX("&#x673A;&#23494; "), NX("<a title=\"secret\">x</a>"), spaced,
        NX("\u673A\u5BC6 "), NX("a&amp;b "), NX("&#00000000000000000000115;ecret "), NX("&#x673a&#x5bc6 "),
        NX("top&nbsp;secret top secret "), NX("&am"), NX("p;&"), NX("#"), NX("x673A;&#"), NX("23494;"),
    };
    // Hits that only the text content holds, and a markup that holds none.
    const std::vector<nxstring> content_hits = {
        NX("sec<b>ret</b> "), NX("\u673A<i>\u5BC6</i> "), NX("se<!-- x -->cret "), NX("s<em>e&#99;</em>ret "),
        NX("<div>\u673A</div><style>p{}</style>\u5BC6"), NX("a<b>&amp;</b>b "),
    };
    const nxstring html_gbk = NX("<html><head><meta charset=\"GBK\"></head>\n");
    const nxstring html_utf8 = NX("<html><head><meta charset=\"utf-8\"></head>\n");
    const nxstring xml_gbk = NX("<?xml version=\"1.0\" encoding=\"GBK\"?>\n<doc>");
    const nxstring xml_utf8 = NX("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<doc>");
    const struct {
        const char* name;
        bool xml;
        Encoding encoding;
        const nxstring& head;
    } files[] = {
        {"html utf8 declared", false, Encoding::kUtf8, html_utf8},
        {"html gbk declared", false, Encoding::kGbk, html_gbk},
        {"html gbk undeclared", false, Encoding::kGbk, NX("<html>\n")},
        {"html utf16le marked", false, Encoding::kUtf16LeMarked, html_utf8},
        {"html utf16be marked", false, Encoding::kUtf16BeMarked, html_utf8},
        {"xml utf8 declared", true, Encoding::kUtf8, xml_utf8},
        {"xml gbk declared", true, Encoding::kGbk, xml_gbk},
        {"xml utf16le marked", true, Encoding::kUtf16LeMarked, xml_utf8},
    };
    const struct {
        const char* name;
        const std::vector<nxstring>& items;
        size_t spacing;
    } contents[] = {
        {"markup hits", markup_hits, 7919},
        {"content hits", content_hits, 6007},
        {"no hits", {}, 5003},
        {"long refined hits back to back", spaced_hits, 1},
    };
    const struct {
        const char* name;
        uint32_t flag;
        int32_t max_matched;
        const nxchar* exclude;
    } limits[] = {
        {"all hits", 0, 0, nullptr},
        {"first hit", NORVEX_FLAG_FIRST_HIT, 0, nullptr},
        {"seven entries", 0, 7, nullptr},
        {"exclude found", 0, 0, NX("a&b")},
    };
    // Small pieces and windows put thousands of borders among the references; the real sizes a few.
    const WindowSizes small{3002, 5000};
    for (const auto& limit : limits) {
        InitEngine(NORVEX_FLAG_CONTENT_SCAN | limit.flag);
        for (const nxchar* keyword : {NX("\u673A\u5BC6"), NX("secret"), NX("top secret"), NX("a&b")}) {
            engine_.SetKeyword(keyword);
        }
        Internals(engine_).settings().max_matched_times = limit.max_matched;
        if (limit.exclude != nullptr) engine_.SetExcludeKeyword(limit.exclude);
        for (const auto& f : files) {
            for (const auto& c : contents) {
                if (c.items.empty() && &limit != limits) continue;   // limits change nothing without hits
                const std::string what = std::string(f.name) + ", " + c.name + ", " + limit.name;
                const nxstring path = Write(f.xml ? "big.xml" : "big.html",
                                            Markup(f.encoding, f.head, filler, c.items, c.spacing, kMarkupBytes));
                const std::vector<Handling> handlings = f.xml ? XmlHandlings() : HtmlHandlings(0);
                record_.Reset();
                int windowed = -1;
                platform::InputFile input;
                ASSERT_EQ(input.Open(path), 0) << what;
                ASSERT_TRUE(ScanMarkupInWindows(sink_, input, handlings, windowed, small)) << what;
                const Snapshot in_windows(windowed, record_);
                record_.Reset();
                WholeFileSink whole(sink_);
                const int whole_result = f.xml ? ScanFileDataXML(whole, path) : ScanFileDataHTM(whole, path, 0);
                ExpectSame(in_windows, Snapshot(whole_result, record_), what);
                // XML has no text content pass: hits split by tags are not found there.
                EXPECT_EQ(whole_result, c.items.empty() || (f.xml && &c.items == &content_hits) ? 0 : 1) << what;
                if (limit.flag == 0 && limit.max_matched == 0 && limit.exclude == nullptr && &c == contents) {
                    record_.Reset();
                    ASSERT_TRUE(ScanMarkupInWindows(sink_, input, handlings, windowed)) << what;
                    ExpectSame(Snapshot(windowed, record_), in_windows, what + ", real sizes");
                }
            }
        }
    }
}

}  // namespace
