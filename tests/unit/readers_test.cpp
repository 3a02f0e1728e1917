// Tests of the text-like file readers: the raw block scan and the whole-file text, HTML and XML handlers.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "readers/character_references.h"
#include "readers/html_text.h"
#include "readers/text_readers.h"
#include "support/engine_fixture.h"
#include "support/log_capture.h"
#include "support/record_bytes.h"

using namespace norvex;

namespace {

using record_bytes::Utf16Le;

constexpr size_t kMiB = 1024 * 1024;

class ReadersTest : public EngineFixture {
protected:
    // Every hit recorded, so that repeated hits can be counted.
    void SetUp() override { InitEngine(NORVEX_FLAG_CONTENT_SCAN); }

    RecordSink sink_{engine_, record_};

    int Raw(const nxstring& path, uint32_t mode = MATCH_ANSI) {
        record_.Reset();
        return ScanFileDataRAW(sink_, path, mode, context().worker_buffer(), Internals(engine_).settings().bytes_find);
    }

    // A file of `size` dots with words written at given offsets.
    nxstring WriteWithWords(const std::string& name, size_t size,
                            const std::vector<std::pair<size_t, std::string>>& words) {
        std::string text(size, '.');
        for (const auto& [offset, word] : words) text.replace(offset, word.size(), word);
        return Write(name, text);
    }
};

// Blocks start at 0, 1 048 064, 2 096 128 and 3 144 192: each repeats the last
// 512 bytes of the one before, so a word in that overlap is found twice and a
// word across a block border once.
TEST_F(ReadersTest, RawScanReadsOverlappingBlocks) {
    engine_.SetKeyword(NX("overlap"));
    engine_.SetKeyword(NX("border"));
    engine_.SetKeyword(NX("tail"));
    engine_.SetKeyword(NX("head"));
    const nxstring path = WriteWithWords("big.bin", 3 * kMiB,
                                         {{10, "head"},
                                          {kMiB - 100, "overlap"},
                                          {kMiB - 3, "border"},
                                          {2096128 + kMiB - 200, "overlap"},
                                          {3145000, "tail"}});
    EXPECT_EQ(Raw(path), 1);
    EXPECT_EQ(record_.HitCount("head"), 1);
    EXPECT_EQ(record_.HitCount("overlap"), 4);
    EXPECT_EQ(record_.HitCount("border"), 1);
    EXPECT_EQ(record_.HitCount("tail"), 1);
}

// Around the block size: a file shorter than a block is read once; a file of exactly
// 1 MiB repeats its last 512 bytes in a second block; one byte more and a word across
// the border is whole only in the second block.
TEST_F(ReadersTest, RawScanAtTheBlockSize) {
    const struct {
        size_t size;
        int tail_hits;   // of a word ending at the end of the file
    } cases[] = {{100, 1}, {kMiB - 1, 1}, {kMiB, 2}, {kMiB + 1, 1}};
    engine_.SetKeyword(NX("tail"));
    for (const auto& c : cases) {
        const nxstring path = WriteWithWords("edge.bin", c.size, {{c.size - 4, "tail"}});
        EXPECT_EQ(Raw(path), 1) << c.size;
        EXPECT_EQ(record_.HitCount("tail"), c.tail_hits) << c.size;
    }
}

// The byte limit ends the scan after the block in which it is reached.
TEST_F(ReadersTest, RawScanStopsAfterTheBlockReachingTheByteLimit) {
    engine_.SetKeyword(NX("early"));
    engine_.SetKeyword(NX("late"));
    Internals(engine_).settings().bytes_find = 1000;
    const nxstring path = WriteWithWords("limited.bin", 2 * kMiB, {{5000, "early"}, {kMiB + 1000, "late"}});
    EXPECT_EQ(Raw(path), 1);
    EXPECT_EQ(record_.HitCount("early"), 1);
    EXPECT_EQ(record_.HitCount("late"), 0);
}

// First-hit mode finishes the file: no further block is searched.
TEST_F(ReadersTest, RawScanEndsAtTheRecordsStopBits) {
    Internals(engine_).settings().flag |= NORVEX_FLAG_FIRST_HIT;
    const nxstring path = WriteWithWords("first.bin", 2 * kMiB, {{10, "secret"}, {kMiB + 10, "secret"}});
    EXPECT_EQ(Raw(path), 1);
    EXPECT_EQ(record_.HitCount("secret"), 1);
}

TEST_F(ReadersTest, RawScanFailsCleanlyWithoutAFileOrBuffer) {
    EXPECT_EQ(Raw(Write("empty.bin", "")), 0);
    EXPECT_EQ(Raw(FilesFolder() + NX("/missing.bin")), 0);
    EXPECT_EQ(Raw(FilesFolder()), 0);   // a folder
    const nxstring path = Write("a.bin", "secret");
    engine_.RequestStop();
    EXPECT_EQ(Raw(path), 0);
    Internals(engine_).stop() = 0;

    CThreadContext bare;
    bare.engine = &engine_;
    bare.ReleaseBuffer();
    LogCapture capture;
    EXPECT_EQ(ScanFileDataRAW(sink_, path, MATCH_ANSI, bare.worker_buffer(), 0), 0);
    EXPECT_TRUE(capture.Contains("No worker buffer"));
}

#if !defined(_WIN32)
// A FIFO nobody writes to must neither block a reader nor be read.
TEST_F(ReadersTest, FifoIsRefusedWithoutBlocking) {
    const std::filesystem::path fifo = files_ / "pipe.txt";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const nxstring path = TempFolder::Text(fifo);
    EXPECT_EQ(Raw(path), 0);
    WholeFile file;
    EXPECT_FALSE(ReadWholeFile(path, file));
    EXPECT_EQ(ScanFileDataTXT(sink_, path, 7), 0);
}
#endif

TEST_F(ReadersTest, WholeFileBufferHasZeroPadding) {
    const struct {
        size_t size;
        size_t capacity;
    } cases[] = {{1, 4096}, {3584, 4096}, {3585, 8192}, {10000, 12288}};
    for (const auto& c : cases) {
        WholeFile file;
        ASSERT_TRUE(ReadWholeFile(Write("whole.bin", std::string(c.size, 'x')), file));
        EXPECT_EQ(file.size, c.size);
        ASSERT_EQ(file.buffer.size(), c.capacity);
        EXPECT_GE(c.capacity - c.size, 512u);
        for (size_t i = c.size; i < c.capacity; ++i) ASSERT_EQ(file.buffer[i], 0) << i;
    }
    WholeFile empty;
    EXPECT_TRUE(ReadWholeFile(Write("empty.bin", ""), empty));
    EXPECT_EQ(empty.size, 0u);
    WholeFile missing;
    EXPECT_FALSE(ReadWholeFile(FilesFolder() + NX("/missing.bin"), missing));
}

// Which decodings each handler tries, on one sentence in each encoding.
TEST_F(ReadersTest, HandlersDecodeInTheirTextModes) {
    engine_.SetKeyword(NX("机密"));
    const Bytes utf8 = {'x', ' ', 0xE6, 0x9C, 0xBA, 0xE5, 0xAF, 0x86, ' ', 'y'};
    const Bytes gbk = {'x', ' ', 0xBB, 0xFA, 0xC3, 0xDC, ' ', 'y'};
    const Bytes utf16 = Utf16Le(u"\uFEFFx \u673A\u5BC6 y");
    enum Handler { TXT, HTM, XML };
    const struct {
        Handler handler;
        uint32_t mode;
        int utf8_found, gbk_found, utf16_found;
    } cases[] = {
        {TXT, 7, 1, 1, 1},
        {TXT, MATCH_UTF8, 1, 0, 0},
        {TXT, MATCH_ANSI, 0, 1, 0},    // ini
        {TXT, MATCH_UTF16, 0, 0, 1},   // sql
        {TXT, 0, 0, 0, 0},
        {HTM, 0, 1, 1, 1},             // a low byte of 0 tries all three
        {HTM, 0x100, 1, 1, 1},
        {HTM, MATCH_ANSI, 0, 1, 0},
        {HTM, MATCH_UTF8 | MATCH_UTF16, 1, 0, 1},
        {XML, 0, 1, 0, 1},
    };
    auto run = [&](Handler handler, uint32_t mode, const Bytes& bytes) {
        const nxstring path = Write("text.any", bytes);
        record_.Reset();
        if (handler == TXT) return ScanFileDataTXT(sink_, path, mode);
        if (handler == HTM) return ScanFileDataHTM(sink_, path, mode);
        return ScanFileDataXML(sink_, path);
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.handler, c.mode, utf8), c.utf8_found) << c.handler << " mode " << c.mode;
        EXPECT_EQ(run(c.handler, c.mode, gbk), c.gbk_found) << c.handler << " mode " << c.mode;
        EXPECT_EQ(run(c.handler, c.mode, utf16), c.utf16_found) << c.handler << " mode " << c.mode;
    }
}

TEST_F(ReadersTest, HandlersMatchTheTextAsItStands) {
    // Tags are not removed; an HTML character reference stands for its character.
    engine_.SetKeyword(NX("<b>"));
    record_.Reset();
    EXPECT_EQ(ScanFileDataHTM(sink_, Write("page.html", "a &lt;b&gt; c"), 0), 1);
    record_.Reset();
    EXPECT_EQ(ScanFileDataTXT(sink_, Write("empty.txt", ""), 7), 0);
    EXPECT_EQ(ScanFileDataHTM(sink_, Write("empty.htm", ""), 0), 0);
    EXPECT_EQ(ScanFileDataXML(sink_, Write("empty.xml", "")), 0);
    EXPECT_EQ(ScanFileDataXML(sink_, FilesFolder() + NX("/missing.xml")), 0);
    EXPECT_EQ(record_.match_list.size(), 0u);
}

// The whole file is decoded: a zero byte hides nothing behind it.
TEST_F(ReadersTest, KeywordsAfterAZeroByteAreFound) {
    const Bytes bytes = {'a', 0, 's', 'e', 'c', 'r', 'e', 't'};
    EXPECT_EQ(ScanFileDataTXT(sink_, Write("zero.txt", bytes), MATCH_UTF8 | MATCH_ANSI), 1);
    for (const uint32_t mode : {uint32_t(MATCH_UTF8), uint32_t(MATCH_ANSI)}) {
        record_.Reset();
        EXPECT_EQ(ScanFileDataTXT(sink_, Write("zero.txt", bytes), mode), 1) << mode;
    }
    record_.Reset();
    EXPECT_EQ(ScanFileDataHTM(sink_, Write("zero.htm", bytes), 0), 1);
    record_.Reset();
    EXPECT_EQ(ScanFileDataXML(sink_, Write("zero.xml", bytes)), 1);
}

// Which keywords each kind of file yields: bytes that are not UTF-8 are
// decoded in the ANSI code page first, and a byte-order mark decides.
TEST_F(ReadersTest, EncodingOfTheBytesChoosesTheDecoding) {
    engine_.SetKeyword(NX("机密"));
    auto be = [](const std::u16string& text) {
        Bytes bytes;
        for (const char16_t unit : text) {
            bytes.push_back(static_cast<uint8_t>(unit >> 8));
            bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
        }
        return bytes;
    };
    const Bytes utf8_bom = {0xEF, 0xBB, 0xBF, 's', 'e', 'c', 'r', 'e', 't', ' ', 0xE6, 0x9C, 0xBA, 0xE5, 0xAF, 0x86};
    const struct {
        const char* name;
        Bytes bytes;
        int secret_hits, chinese_hits;
    } cases[] = {
        {"gbk.txt", {'s', 'e', 'c', 'r', 'e', 't', ' ', 0xBB, 0xFA, 0xC3, 0xDC}, 1, 1},
        {"gbk.htm", {'s', 'e', 'c', 'r', 'e', 't', ' ', 0xBB, 0xFA, 0xC3, 0xDC}, 1, 1},
        {"utf8.txt", {'s', 'e', 'c', 'r', 'e', 't', ' ', 0xE6, 0x9C, 0xBA, 0xE5, 0xAF, 0x86}, 1, 1},
        {"bom8.txt", utf8_bom, 1, 1},
        {"le.txt", Utf16Le(u"\uFEFFsecret \u673A\u5BC6"), 1, 1},
        {"be.txt", be(u"\uFEFFsecret \u673A\u5BC6"), 1, 1},
        {"be.htm", be(u"\uFEFFsecret \u673A\u5BC6"), 1, 1},
        {"be.xml", be(u"\uFEFFsecret \u673A\u5BC6"), 1, 1},
        {"ascii.txt", {'a', ' ', 's', 'e', 'c', 'r', 'e', 't'}, 1, 0},
    };
    for (const auto& c : cases) {
        record_.Reset();
        const nxstring path = Write(c.name, c.bytes);
        const std::string name = c.name;
        const int found = name.find(".xml") != std::string::npos   ? ScanFileDataXML(sink_, path)
                          : name.find(".htm") != std::string::npos ? ScanFileDataHTM(sink_, path, 0)
                                                                   : ScanFileDataTXT(sink_, path, 7);
        EXPECT_EQ(found, 1) << c.name;
        EXPECT_EQ(record_.HitCount("secret"), c.secret_hits) << c.name;
        EXPECT_EQ(record_.HitCount("\xBB\xFA\xC3\xDC"), c.chinese_hits) << c.name;
    }
}

// HTML character references are decoded before matching; other text stays as it is.
// HTML and XML files alike: character references are decoded before matching.
TEST_F(ReadersTest, MarkupCharacterReferencesAreDecoded) {
    engine_.SetKeyword(NX("机密"));
    engine_.SetKeyword(NX("a&b"));
    // HTML5 reads a few legacy names without their ';' in a page's text, as browsers do; the
    // markup and XML do not.
#if NORVEX_HAS_GUMBO
    constexpr int kLegacyNameInHtml = 1;
#else
    constexpr int kLegacyNameInHtml = 0;
#endif
    const struct {
        const char* html;
        int found;
        int html_found = -1;   // when the page's text content decides otherwise
    } cases[] = {
        {"s&#101;cret", 1},
        {"s&#x65;cret", 1},
        {"&#x673A&#X5BC6", 1},                 // the ';' may be left out of a numeric reference
        {"&#26426;&#x5BC6;", 1},
        {"a&amp;b", 1},
        {"s&#0;cret", 0},                      // U+FFFD, not a character of the keyword
        {"s&eacute;cret", 0},                  // not one of the common names
        {"s&#;ecret", 0},
        {"a&ampb", 0, kLegacyNameInHtml},      // a name needs its ';'
        {"&#99999999999999999999;secret", 1},  // an overlong number is one U+FFFD
    };
    for (const auto& c : cases) {
        record_.Reset();
        EXPECT_EQ(ScanFileDataHTM(sink_, Write("refs.html", c.html), 0), c.html_found >= 0 ? c.html_found : c.found) << c.html;
        record_.Reset();
        EXPECT_EQ(ScanFileDataXML(sink_, Write("refs.xml", std::string("<a>") + c.html + "</a>")), c.found) << c.html;
    }
    record_.Reset();
    EXPECT_EQ(ScanFileDataHTM(sink_, Write("refs16.html", Utf16Le(u"\uFEFFs&#101;cret")), MATCH_UTF16), 1);
    record_.Reset();
    EXPECT_EQ(ScanFileDataXML(sink_, Write("refs16.xml", Utf16Le(u"\uFEFF<a>s&#101;cret</a>"))), 1);
    record_.Reset();
    EXPECT_EQ(ScanFileDataTXT(sink_, Write("refs.txt", "s&#101;cret"), 7), 0);   // only markup has references
}

// A page whose markup splits a keyword is found by its text content: inline tags, comments and
// references between its characters; script and style bodies are no text. The whole HTML5 table
// of named references is read where the build has the HTML5 tokenizer.
TEST_F(ReadersTest, HtmlPagesAreMatchedByTheirTextContentToo) {
    engine_.SetKeyword(NX("有什么需要"));
    engine_.SetKeyword(NX("[secret]"));
    engine_.SetKeyword(NX("topsecret"));
    const struct {
        const char* html;
        bool found;
    } cases[] = {
        {"<p>\xE6\x9C\x89\xE4\xBB\x80\xE4\xB9\x88<strong>\xE9\x9C\x80\xE8\xA6\x81</strong></p>", true},
        {"<p>top<!-- a note -->secret</p>", true},
        {"<p>top<span class=\"x\">s</span>ecret</p>", true},
        {"top<style>p{}</style>secret", true},                   // a style body is no text
        {"top<script>var a = 1;</script>secret", true},          // nor is a script's
        {"top<b>s</b>e<u>c</u>r<i>e</i>x", false},
        {"<p>&#91;secret&#93;</p>", true},
#if NORVEX_HAS_GUMBO
        {"<p>&lbrack;secret&rbrack;</p>", true},
        {"<p>&lsqb;secr<i>e</i>t&rsqb;</p>", true},
#endif
    };
    for (const auto& c : cases) {
        record_.Reset();
        EXPECT_EQ(ScanFileDataHTM(sink_, Write("page.html", c.html), 0), c.found ? 1 : 0) << c.html;
    }
    // Pages too deep or too long for a parse tree are read by the tag scanner, in bounded memory.
    std::string deep;
    for (int i = 0; i < 2000; ++i) deep += "<div>";
    deep += "top<b>secret</b>";
    record_.Reset();
    EXPECT_EQ(ScanFileDataHTM(sink_, Write("deep.html", deep), 0), 1);
    std::string long_page(3u << 20, 'x');
    long_page += "<p>top<i>secret</i></p>";
    record_.Reset();
    EXPECT_EQ(ScanFileDataHTM(sink_, Write("long.html", long_page), 0), 1);
    // A GBK page, and the text content of a UTF-16 page.
    record_.Reset();
    EXPECT_EQ(ScanFileDataHTM(sink_, Write("gbk.html", "<b>\xBB\xFA</b>\xC3\xDC top<i>secret</i>"), 0), 1);
    record_.Reset();
    EXPECT_EQ(ScanFileDataHTM(sink_, Write("le.html", Utf16Le(u"\uFEFF<b>top</b>se<u>cret</u>")), 0), 1);
}

// A page read in two pieces, cut anywhere, strips and decodes as it does whole: the tag scanner
// carries open tags, comments and script bodies across the cut, and a cut at SettledPrefix keeps
// every character reference whole.
TEST(MarkupPiecesTest, TwoPiecesReadAsTheWholePage) {
    const nxstring pages[] = {
        NX("<script>x<</script>y</script>z"), NX("<SCRIPT>a</scrip</SCRIPT >b<style>p</style\n>c"),
        NX("<style/>text<script/>more"), NX("<!-->a-->b<!--->c--->d<!-- e -- > f -->g"),
        NX("</>x<>y<br/>z</p>w<P>v"), NX("<blockquotex>a</blockquote>b<averyveryverylongnamep>c"), NX("x<!-"),
        NX("<script>abc"), NX("t<b"), NX("&#00000000065;&#x41&amp&amp;&nbsp;&#;&"), NX("&#x1F600;&#99999999999;&#x&#"),
        NX("&quo&quot;&apos&lt&gt;x&"), NX("a<b>&am</b>p;c&#<i>x41</i>;"),
    };
    const auto strip_whole = [](nxstring text) {
        HtmlTagStripper stripper;
        text.resize(stripper.Strip(&text[0], text.size()));
        return text;
    };
    // What the first pages strip to: a script ends at the first "</script" whatever stands before.
    const nxchar* const stripped_pages[] = {NX("yz"), NX("bc"), NX("textmore"), NX("bdg"), NX("xy\nz\nw\nv"), NX("a\nbc")};
    for (size_t p = 0; p < std::size(stripped_pages); ++p) EXPECT_EQ(strip_whole(pages[p]), stripped_pages[p]) << p;
    const auto decode = [](nxstring text) {
        text.resize(DecodeCharacterReferences(&text[0], text.size()));
        return text;
    };
    for (size_t p = 0; p < std::size(pages); ++p) {
        const nxstring& page = pages[p];
        const nxstring stripped = strip_whole(page), decoded = decode(page);
        for (size_t cut = 0; cut <= page.size(); ++cut) {
            HtmlTagStripper stripper;
            nxstring first = page.substr(0, cut), second = page.substr(cut);
            first.resize(stripper.Strip(&first[0], first.size()));
            second.resize(stripper.Strip(&second[0], second.size()));
            EXPECT_EQ(first + second, stripped) << "page " << p << ", cut " << cut;
            const size_t settled = SettledPrefix(page.data(), cut);
            EXPECT_EQ(decode(page.substr(0, settled)) + decode(page.substr(settled)), decoded)
                << "page " << p << ", cut " << cut;
        }
    }
}

// A declared encoding decides the first decoding of markup. XML has no ANSI
// decoding of its own: a GBK keyword is found only when the file declares the
// ANSI code page. Both HTML declaration forms are read.
TEST_F(ReadersTest, DeclaredEncodingOfMarkupIsHonoured) {
    engine_.SetKeyword(NX("机密"));
    const std::string gbk = "\xBB\xFA\xC3\xDC";
    const struct {
        const char* name;
        std::string text;
        int found;
    } cases[] = {
        {"a.xml", "<?xml version=\"1.0\" encoding=\"GBK\"?><a>" + gbk + "</a>", 1},
        {"b.xml", "<?xml version='1.0' encoding='gb2312'?><a>" + gbk + "</a>", 1},
        {"c.xml", "<?xml version=\"1.0\" encoding=\"CP936\"?><a>" + gbk + "</a>", 1},
        {"d.xml", "<?xml version=\"1.0\"?><a>" + gbk + "</a>", 0},                       // UTF-8, as before
        {"e.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>" + gbk + "</a>", 0},
        {"f.html", "<meta charset=gbk><p>" + gbk, 1},
        {"g.html", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=GB2312\">" + gbk, 1},
    };
    for (const auto& c : cases) {
        record_.Reset();
        const nxstring path = Write(c.name, c.text);
        const int found = std::string(c.name).find(".xml") != std::string::npos ? ScanFileDataXML(sink_, path)
                                                                                 : ScanFileDataHTM(sink_, path, MATCH_UTF8 | MATCH_ANSI);
        EXPECT_EQ(found, c.found) << c.name;
        EXPECT_EQ(record_.HitCount("\xBB\xFA\xC3\xDC"), c.found) << c.name;
    }
}

}  // namespace
