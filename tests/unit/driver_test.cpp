// Tests of the per-file scan, the driver's routing table, the output scan with its page pattern, and delivery.
#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <random>
#include <string>
#include <vector>

#if __has_include(<regex.h>)
#include <regex.h>
#define NORVEX_HAVE_POSIX_REGEX 1
#endif

#include "routes/page_pattern.h"
#include "routes/registry.h"
#include "text/convert.h"
#include "support/engine_fixture.h"
#include "support/log_capture.h"
#include "support/record_bytes.h"
#include "support/tlv_items.h"

using namespace norvex;

namespace {

using record_bytes::Utf16Le;

// ---- the page-file pattern ----

TEST(PagePatternTest, ReadsThePageNumberFromOutputNames) {
    const struct {
        const char* name;
        int page;   // -1: no match
    } cases[] = {
        {"~NXPDF00000A1CTXT_PAGE3_ID1.TXT", 3},
        {"~NXPDF00000A1CTXT_PAGE12_ID3.TXT", 12},
        {"~nxpdf00000a1ctxt_page7_id2.txt", 7},          // letter case ignored, hex included
        {"~NXDOCX0000BEEFIMG_PAGE9999_ID9999.PNG", 9999},
        {"xxNXTR00000A1CTXT_PAGE0042_ID1.", 42},         // anywhere in the name, leading zeros
        {"~NXPDF00000A1CTXT.TXT", -1},                   // no page part
        {"~NXPDF00000A1CTXT_PAGE12345_ID1.TXT", -1},     // five page digits
        {"~NXPDF00000A1CTXT_PAGE3_ID12345.TXT", -1},     // five id digits
        {"~NXPDF00000A1CTXT_PAGE3_ID1", -1},             // no dot after the id
        {"~NXPDF0000GA1CTXT_PAGE3_ID1.TXT", -1},         // G is not a hexadecimal digit
        {"~NXABCDE00000A1CTXT_PAGE3_ID1.TXT", -1},       // kind of five characters
        {"~NX00000A1CTXT_PAGE3_ID1.TXT", -1},            // no kind at all
        {"NXP00000A1CTXT_PAGE5_ID1.TXT~NXPDF00000A1CTXT_PAGE6_ID1.TXT", 5},  // leftmost match
        {"NX12345678ABCDTXT_PAGE8_ID1.TXT", 8},          // the kind may be digits too
        {"", -1},
    };
    for (const auto& c : cases) {
        int page = -1;
        EXPECT_EQ(MatchPageFileName(c.name, &page), c.page >= 0) << c.name;
        EXPECT_EQ(page, c.page) << c.name;
    }
}

#if defined(NORVEX_HAVE_POSIX_REGEX)
// The hand-written matcher must read the same page as the extended regular expression.
TEST(PagePatternTest, AgreesWithThePosixRegularExpression) {
    regex_t pattern;
    ASSERT_EQ(regcomp(&pattern, "NX.{1,4}[0-9A-F]{8}.{3}_PAGE([0-9]{1,4})_ID([0-9]{1,4})\\.",
                      REG_EXTENDED | REG_ICASE),
              0);
    // Names built from the pattern's own pieces, so that near-misses and ties are common.
    const std::vector<std::string> pieces = {"NX", "nx", "~", "PDF", "A", "0", "1", "12", "1234", "00000A1C",
                                             "TXT", "_PAGE", "_page", "_ID", ".", "_", "F", "x", "\xB0\xA1"};
    std::mt19937 random(12345);
    for (int round = 0; round < 200000; ++round) {
        std::string name;
        const int count = 1 + static_cast<int>(random() % 14);
        for (int i = 0; i < count; ++i) name += pieces[random() % pieces.size()];
        regmatch_t groups[3];
        int expected = -1;
        if (regexec(&pattern, name.c_str(), 3, groups, 0) == 0) {
            expected = std::stoi(name.substr(static_cast<size_t>(groups[1].rm_so),
                                             static_cast<size_t>(groups[1].rm_eo - groups[1].rm_so)));
        }
        int page = -1;
        MatchPageFileName(name, &page);
        ASSERT_EQ(page, expected) << name;
    }
    regfree(&pattern);
}
#endif

// ---- the per-file scan and the driver ----

class DriverTest : public EngineFixture {
protected:
    int ScanData(const nxstring& path, uint32_t text_mode = 0) {
        record_.Reset();
        record_.reported_path = path;
        return engine_.ScanFileData(context(), path, record_, text_mode);
    }
    int Scan(const nxstring& path, uint32_t value = 0) {
        record_.Reset();
        record_.reported_path = path;
        record_.value = value;
        return engine_.ScanFile(context(), path, record_);
    }
};

// Extensions reach their routes in table order, letter case ignored, each route with its
// converter fallback; every other extension goes to the raw route.
TEST(RouteTable, ExtensionsReachTheirRoutesInTableOrder) {
    const struct {
        const nxchar* ext;
        const char* route;
        const char* fallback;   // the converter switch after a route that found nothing
    } cases[] = {
        {NX("pdf"), "PDF", nullptr},
        {NX("RTF"), "RTF", nullptr},
        {NX("wps"), "Word automation", "/doc"},
        {NX("doc"), "Word automation", "/doc"},
        {NX("wpt"), "Converter", "/doc"},
        {NX("et"), "Excel automation", "/xls"},
        {NX("xls"), "Excel automation", "/xls"},
        {NX("ett"), "Converter", "/xls"},
        {NX("dpt"), "Converter", "/ppt"},
        {NX("docx"), "DOCX", "/docx"},
        {NX("xlsx"), "XLSX", "/xlsx"},
        {NX("ppt"), "PowerPoint automation", "/ppt"},
        {NX("dps"), "PowerPoint automation", "/ppt"},
        {NX("pptx"), "PPTX", "/pptx"},
        {NX("pps"), "Converter", "/pptx"},
        // The macro-enabled and template forms of the packages, and the other zip-of-XML documents.
        {NX("docm"), "DOCX", "/docx"},
        {NX("DOTX"), "DOCX", "/docx"},
        {NX("dotm"), "DOCX", "/docx"},
        {NX("xlsm"), "XLSX", "/xlsx"},
        {NX("xltx"), "XLSX", "/xlsx"},
        {NX("xltm"), "XLSX", "/xlsx"},
        {NX("pptm"), "PPTX", "/pptx"},
        {NX("potx"), "PPTX", "/pptx"},
        {NX("ppsx"), "PPTX", "/pptx"},
        {NX("odg"), "ODF", nullptr},
        {NX("ott"), "ODF", nullptr},
        {NX("fods"), "ODF", nullptr},
        {NX("epub"), "EPUB", nullptr},
        {NX("vsdx"), "VSDX", nullptr},
        {NX("ofd"), "OFD", nullptr},
        {NX("dib"), "DIB", nullptr},
        {NX("dxf"), "DXF", nullptr},
        {NX("JPG"), "OCR", nullptr},
        {NX("wmf"), "Metafile", nullptr},   // text records, before the image list's OCR
        {NX("EMF"), "Metafile", nullptr},
        {NX("eml"), "EML", nullptr},
        {NX("pst"), "PST", nullptr},
        {NX("msg"), "MSG", nullptr},
        {NX("mht"), "MHT", nullptr},
        {NX("txt"), "Text", nullptr},
        {NX("cfg"), "Raw", nullptr},
    };
    for (const auto& c : cases) {
        const Route& route = RouteFor(c.ext, RouteStage::kDriver);
        EXPECT_EQ(WideToUtf8(route.name), c.route) << WideToUtf8(c.ext);
        EXPECT_EQ(route.converter_switch == nullptr ? std::string("none") : WideToUtf8(route.converter_switch),
                  c.fallback == nullptr ? "none" : c.fallback)
            << WideToUtf8(c.ext);
        // The per-file scan takes the driver's route for everything but archives.
        EXPECT_EQ(&RouteFor(c.ext, RouteStage::kPerFileScan), &route) << WideToUtf8(c.ext);
    }
    // Archives are unpacked by the per-file scan; an archive a converter wrote is read raw.
    for (const nxchar* ext : {NX("zip"), NX("TGZ"), NX("7z"), NX("iso")}) {
        EXPECT_EQ(WideToUtf8(RouteFor(ext, RouteStage::kPerFileScan).name), "Archive") << WideToUtf8(ext);
        EXPECT_EQ(WideToUtf8(RouteFor(ext, RouteStage::kDriver).name), "Raw") << WideToUtf8(ext);
    }
}

// Each text route decodes as its mode says: a GBK file is found by txt, ini, htm and raw
// data, a UTF-16 one by txt, sql, htm and xml, a UTF-8 one by txt, htm, xml and raw data
// (which searches the blocks as UTF-8 third).
TEST_F(DriverTest, TextRoutesUseTheirTextModes) {
    InitEngine(NORVEX_FLAG_CONTENT_SCAN);
    engine_.SetKeyword(NX("机密"));
    const Bytes gbk = {'x', ' ', 0xBB, 0xFA, 0xC3, 0xDC, ' ', 'y'};
    const Bytes utf16 = Utf16Le(u"\uFEFFx \u673A\u5BC6 y");
    const Bytes utf8 = {'x', ' ', 0xE6, 0x9C, 0xBA, 0xE5, 0xAF, 0x86, ' ', 'y'};
    const struct {
        const char* extension;
        int gbk_found;
        int utf16_found;
        int utf8_found;
    } cases[] = {
        {"txt", 1, 1, 1}, {"ini", 1, 0, 0}, {"sql", 0, 1, 0}, {"htm", 1, 1, 1}, {"HTML", 1, 1, 1},
        {"xml", 0, 1, 1}, {"log", 1, 1, 1}, {"dat", 1, 1, 1}, {"pdf.txt", 1, 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScanData(Write(std::string("g.") + c.extension, gbk)), c.gbk_found) << c.extension;
        EXPECT_EQ(ScanData(Write(std::string("u.") + c.extension, utf16)), c.utf16_found) << c.extension;
        EXPECT_EQ(ScanData(Write(std::string("8.") + c.extension, utf8)), c.utf8_found) << c.extension;
    }
    // The text mode of the caller reaches the text route: ANSI only misses UTF-16.
    EXPECT_EQ(ScanData(Write("mode.txt", utf16), MATCH_ANSI), 0);
    EXPECT_EQ(ScanData(Write("mode.txt", utf16), MATCH_UTF16), 1);
}

// Raw files are searched alike in every pass: the UTF-8 pass over the whole
// block (zero bytes included) and under marks-only matching; the summary of
// a hit in UTF-8 text is read as UTF-8.
TEST_F(DriverTest, RawRouteHonoursEveryRuleInEveryPass) {
    const Bytes plan_utf8 = {'t', 'h', 'e', ' ', 0xE6, 0x9C, 0xBA, 0xE5, 0xAF, 0x86, ' ', 'p', 'l', 'a', 'n'};
    const Bytes marked_utf8 = {'a', ' ', 0xE3, 0x80, 0x90, 0xE6, 0x9C, 0xBA, 0xE5, 0xAF, 0x86, 0xE3, 0x80, 0x91, ' ', 'b'};
    Bytes after_zero = {0x00, 0x01};
    after_zero.insert(after_zero.end(), plan_utf8.begin(), plan_utf8.end());
    const Bytes plain_secret = {'t', 'h', 'e', ' ', 's', 'e', 'c', 'r', 'e', 't', ' ', 'p', 'l', 'a', 'n'};
    const struct {
        const char* name;
        uint32_t flag;
        Bytes bytes;
        int found;
        int64_t result_flag;   // the "Flag" item, -1 for none
    } cases[] = {
        {"unmarked UTF-8, marks only", NORVEX_FLAG_MARK_ONLY, plan_utf8, 0, -1},
        {"unmarked ASCII, marks only", NORVEX_FLAG_MARK_ONLY, plain_secret, 0, -1},
        {"marked UTF-8, marks only", NORVEX_FLAG_MARK_ONLY, marked_utf8, 1, 1},
        {"UTF-8 after a zero byte", 0, after_zero, 1, -1},
    };
    for (const auto& c : cases) {
        InitEngine(NORVEX_FLAG_CONTENT_SCAN | c.flag);
        engine_.SetKeyword(NX("机密"));
        engine_.SetKeyword(NX("secret"));
        EXPECT_EQ(ScanData(Write("raw.log", c.bytes)), c.found) << c.name;
        int64_t flag = -1;
        for (const TlvItem& item : TlvItems(record_.result.data(), record_.result.size())) {
            if (item.name == "Flag") flag = item.value[0];
        }
        EXPECT_EQ(flag, c.result_flag) << c.name;
    }

    InitEngine(NORVEX_FLAG_CONTENT_SCAN);
    engine_.SetKeyword(NX("secret"));
    const std::string log = WideToUtf8(NX("\x673A\x5BC6\x6587\x4EF6: the secret plan"));   // 机密文件
    ASSERT_EQ(ScanData(Write("utf8.log", Bytes(log.begin(), log.end()))), 1);
    const std::vector<TlvItem> entries = TlvItems(record_.match_list.data(), record_.match_list.size());
    ASSERT_EQ(entries.size(), 1u);
    nxstring content;
    for (const TlvItem& field : TlvItems(entries[0].value.data(), entries[0].value.size())) {
        if (field.name != "Content") continue;
        for (size_t i = 0; i + 1 < field.value.size(); i += 2) content += static_cast<nxchar>(field.value[i] | field.value[i + 1] << 8);
    }
    EXPECT_EQ(content, NX("\x673A\x5BC6\x6587\x4EF6: the secret plan"));
}

TEST_F(DriverTest, ContentScanBitAndFileNameMatch) {
    InitEngine(NORVEX_FLAG_FILE_NAME_MATCH);   // content scan off
    {
        LogCapture capture;
        EXPECT_EQ(ScanData(Write("Secret-plan.docx", "nothing")), 1);
        EXPECT_FALSE(capture.Contains("DOCX route"));
    }
    EXPECT_EQ(record_.state, STATE_FOUND | STATE_FINISHED);
    EXPECT_EQ(ScanData(Write("plain.txt", "secret inside")), 0);   // content is not read

    Internals(engine_).settings().flag = NORVEX_FLAG_CONTENT_SCAN | NORVEX_FLAG_FILE_NAME_MATCH;
    EXPECT_EQ(ScanData(Write("secret-notes.txt", "nothing")), 1);
    EXPECT_EQ(ScanData(Write("secret", "secret")), 0);             // no extension: not routed at all
}

TEST_F(DriverTest, PerFileScanReadsOnlyKnownTypesAndDeletesOnRequest) {
    InitEngine(NORVEX_FLAG_CONTENT_SCAN);
    const nxstring cfg = Write("settings.cfg", "secret");
    EXPECT_EQ(Scan(cfg), 0);   // no list holds cfg: not read
    // A document type the host lists itself is read, in GBK too, once its list counts.
    const nxstring csv = Write("table.csv", std::string("id,\xBB\xFA\xC3\xDC\n"));   // 机密 in GBK
    engine_.SetKeyword(NX("\u673A\u5BC6"));
    EXPECT_EQ(Scan(csv), 0);
    engine_.SetDocFileType(NX("csv"));
    EXPECT_EQ(Scan(csv), 1);
    Internals(engine_).settings().flag |= NORVEX_FLAG_BUILTIN_DOC_TYPES;
    EXPECT_EQ(Scan(csv), 0);   // the built-in document list stands in for the host's
    Internals(engine_).settings().flag &= ~NORVEX_FLAG_BUILTIN_DOC_TYPES;
    Internals(engine_).settings().flag |= NORVEX_FLAG_ALL_FILE_TYPES;
    EXPECT_EQ(Scan(cfg), 1);
    EXPECT_EQ(Scan(Write("tool.exe", "secret")), 0);
    // Without an extension a file is read with the all-types bit only; a folder's dot lends none.
    std::filesystem::create_directories(files_ / "v1.2");
    const nxstring readme = Write("v1.2/README", "secret");
    EXPECT_EQ(Scan(readme), 1);
    Internals(engine_).settings().flag &= ~NORVEX_FLAG_ALL_FILE_TYPES;
    EXPECT_EQ(Scan(readme), 0);
    EXPECT_EQ(Scan(Write("v1.2/notes.txt", "secret")), 1);
    Internals(engine_).settings().flag |= NORVEX_FLAG_ALL_FILE_TYPES;
    EXPECT_EQ(Scan(Write("song.wav", "secret")), 0);
    {
        LogCapture capture;
        EXPECT_EQ(Scan(Write("bundle.tar.gz", "secret")), 1);   // not an archive: unreadable
        EXPECT_TRUE(capture.Contains("E7zExtract("));
        EXPECT_EQ(record_.state, STATE_FOUND | STATE_FINISHED | STATE_ENCRYPTED);
    }

    // Delete-after-scan: gone whether or not it matched; kept when the scan is stopped.
    const nxstring hit = Write("hit.txt", "secret");
    const nxstring miss = Write("miss.txt", "nothing");
    EXPECT_EQ(Scan(hit, 1), 1);
    EXPECT_EQ(Scan(miss, 1), 0);
    EXPECT_FALSE(std::filesystem::exists(files_ / "hit.txt"));
    EXPECT_FALSE(std::filesystem::exists(files_ / "miss.txt"));
    const nxstring kept = Write("kept.txt", "secret");
    engine_.RequestStop();
    EXPECT_EQ(Scan(kept, 1), 0);
    EXPECT_TRUE(std::filesystem::exists(files_ / "kept.txt"));
}

int NORVEX_CALL ThrowingPause(void*) { throw std::bad_alloc(); }

// A failure inside a route ends only that file: logged, not found, and a temporary file still deleted.
TEST_F(DriverTest, AnExceptionInARouteEndsOnlyThatFile) {
    InitEngine(NORVEX_FLAG_CONTENT_SCAN);
    Internals(engine_).callbacks().on_pause = &ThrowingPause;
    LogCapture capture;
    EXPECT_EQ(Scan(Write("hit.txt", "secret"), 1), 0);
    EXPECT_FALSE(std::filesystem::exists(files_ / "hit.txt"));
    const std::vector<std::string> strings = capture.strings();
    ASSERT_EQ(strings.size(), 2u);
    EXPECT_NE(strings[0].find("[E] [Norvex.dll] [norvex,"), std::string::npos);
    EXPECT_NE(strings[0].find("] CNorvex::ScanFile : "), std::string::npos);
    EXPECT_EQ(strings[1], "Exception caught!\n");
    Internals(engine_).callbacks().on_pause = nullptr;
    EXPECT_EQ(Scan(Write("hit.txt", "secret")), 1);
}

// The single-file exports: a synchronous scan delivering under the reported path, and the type tests.
TEST_F(DriverTest, ParseFileAndTypeExports) {
    InitEngine(NORVEX_FLAG_DEFAULT);
    const NORVEX_HANDLE handle = handle_;
    EXPECT_EQ(Norvex_ParseFile(handle, Write("hit.txt", "secret").c_str(), NX("shown.txt"), 0), 1);
    ASSERT_EQ(delivered_.size(), 1u);
    const std::vector<TlvItem> items = TlvItems(delivered_[0].data(), delivered_[0].size());
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[2].name, "FilePath");
    EXPECT_EQ(items[2].value, Utf16Le(u"shown.txt"));
    EXPECT_EQ(items[3].name, "MatchInfo");
    EXPECT_EQ(Norvex_ParseFile(handle, Write("miss.txt", "nothing").c_str(), NX("miss.txt"), 1), 0);
    EXPECT_EQ(delivered_.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(files_ / "miss.txt"));
    {
        LogCapture capture;
        EXPECT_EQ(Norvex_ParseFile(handle, nullptr, NX("x"), 0), 0);
        EXPECT_EQ(Norvex_SetFileType(handle, nullptr), 0);
        EXPECT_EQ(Norvex_MatchDocFile(handle, nullptr), 0);
        EXPECT_EQ(capture.Count("Invalid Parameter!\n"), 3u);
    }

    EXPECT_EQ(Norvex_SetFileType(handle, NX("C:\\a\\report.DOCX")), 1);
    EXPECT_EQ(Norvex_SetFileType(handle, NX("JPG")), 1);
    EXPECT_EQ(Norvex_SetFileType(handle, NX("x.7z")), 1);
    EXPECT_EQ(Norvex_SetFileType(handle, NX("xyz")), 0);
    EXPECT_EQ(Internals(engine_).lists().doc_types, std::vector<nxstring>{NX("DOCX")});
    EXPECT_EQ(Internals(engine_).lists().img_types, std::vector<nxstring>{NX("JPG")});
    EXPECT_EQ(Internals(engine_).lists().zip_types, std::vector<nxstring>{NX("7z")});

    // The default Flag selects the built-in lists.
    EXPECT_EQ(Norvex_MatchDocFile(handle, NX("a.pdf")), 1);
    EXPECT_EQ(Norvex_MatchImgFile(handle, NX("a.PNG")), 1);
    EXPECT_EQ(Norvex_MatchZipFile(handle, NX("a.tar.gz")), 1);
    EXPECT_EQ(Norvex_MatchZipFile(handle, NX("a.pdf")), 0);
    EXPECT_EQ(Norvex_MatchDocFile(handle, NX("pdf")), 0);
}

// ---- the output scan ----

class OutputScanTest : public DriverTest {
protected:
    int ScanOutputs(const nxstring& reported, const nxstring& pattern) {
        record_.Reset();
        record_.reported_path = reported;
        return RunOutputScan(ExtensionOf(reported), FilesFolder(), pattern);
    }
    // "PageIndex" of every entry in the match list, in order.
    std::vector<std::string> PageIndexes() {
        std::vector<std::string> pages;
        for (const TlvItem& entry : TlvItems(record_.match_list.data(), record_.match_list.size())) {
            for (const TlvItem& item : TlvItems(entry.value.data(), entry.value.size())) {
                if (item.name == "PageIndex") pages.emplace_back(item.value.begin(), item.value.end());
            }
        }
        return pages;
    }
};

TEST_F(OutputScanTest, PageNumbersComeFromTheNamesAndCarryOver) {
    InitEngine(NORVEX_FLAG_CONTENT_SCAN);
    Write("~NXPDF00000A1CTXT_PAGE12_ID3.TXT", "secret");
    Write("~NXPDF00000A1CTXT_PAGE3_ID1.TXT", "secret");
    Write("~NXPDF00000A1CTXT~.TXT", "secret");          // no page: keeps the last one
    Write(".~NXPDF00000A1CTXT_PAGE9_ID1.TXT", "secret");  // dot names are skipped
    EXPECT_EQ(ScanOutputs(NX("report.pdf"), NX("*NXPDF00000A1CTXT*.TXT")), 1);
    EXPECT_EQ(PageIndexes(), (std::vector<std::string>{"12", "3", "3"}));
    EXPECT_EQ(record_.page_index, 3);
    EXPECT_EQ(ScanOutputs(NX("report.pdf"), NX("~NXNONE*.TXT")), 0);
}

TEST_F(OutputScanTest, EncryptedOutputMarksTheSource) {
    InitEngine(NORVEX_FLAG_CONTENT_SCAN);
    Write("~NXTR00000A1CTXT_ENCRYPTED.TXT", "nothing");
    Write("~NXTR00000A1CTXT_PAGE1_ID1.TXT", "secret");   // after the stop bit: not scanned
    ScanOutputs(NX("report.doc"), NX("~NXTR00000A1CTXT*.TXT"));
    EXPECT_EQ(record_.state, STATE_FOUND | STATE_FINISHED | STATE_ENCRYPTED);
    uint32_t flag = 0;
    ASSERT_TRUE(record_.result.ReadFlag(&flag));
    EXPECT_EQ(flag, 2u);
    CTransTLVS::Item result;
    ASSERT_TRUE(record_.result.Find("Result", &result));
    EXPECT_EQ(result.value[0], 1);
    EXPECT_EQ(record_.match_list.CountEntries(), 0);
}

TEST_F(OutputScanTest, ExcludeKeywordInAnOutputEndsTheFolder) {
    InitEngine(NORVEX_FLAG_CONTENT_SCAN);
    engine_.SetExcludeKeyword(NX("draft"));
    Write("~NXTR00000A1CTXT_PAGE1_ID1.TXT", "draft");
    Write("~NXTR00000A1CTXT_PAGE2_ID1.TXT", "secret");
    EXPECT_EQ(ScanOutputs(NX("report.doc"), NX("~NXTR*.TXT")), 1);
    EXPECT_EQ(record_.state, STATE_EXCLUDED | STATE_FINISHED);
    EXPECT_EQ(record_.HitCount("secret"), 0);
}

TEST_F(OutputScanTest, PictureOutputsAreFlaggedAndMailPicturesSkipped) {
    InitEngine(NORVEX_FLAG_CONTENT_SCAN);
    // A picture type no image library decodes: the image route names it in its log line.
    Write("~NXPDF00000A1CIMG_PAGE1_ID1.WMF", "picture");
    const struct {
        const nxchar* reported;
        uint32_t extra_flag;
        uint32_t picture_output;
        bool scanned;
    } cases[] = {
        {NX("report.pdf"), 0, 1, true},
        {NX("photo.jpg"), 0, 0, true},     // a picture of a picture is no picture output
        {NX("mail.msg"), 0, 1, false},     // pictures out of mail are skipped ...
        {NX("mail.EML"), 0, 1, false},
        {NX("mail.msg"), NORVEX_FLAG_MAIL_IMAGES, 1, true},   // ... unless asked for
    };
    for (const auto& c : cases) {
        Internals(engine_).settings().flag = NORVEX_FLAG_CONTENT_SCAN | c.extra_flag;
        LogCapture capture;
        ScanOutputs(c.reported, NX("~NXPDF*IMG*.*"));
        EXPECT_EQ(record_.picture_output, c.picture_output);
        EXPECT_EQ(capture.Contains("GetImageFileTypeW("), c.scanned);
    }
}

// ---- the delivery rule ----

TEST_F(DriverTest, DeliveryRuleCountsAndDelivers) {
    InitEngine(NORVEX_FLAG_CONTENT_SCAN);
    const struct {
        uint32_t state;
        const nxchar* path;
        uint32_t flag;
        uint32_t picture_output;
        bool delivered;
        int hits;
        int encrypted;
    } cases[] = {
        {STATE_FOUND, NX("a.txt"), 0, 0, true, 1, 0},
        {STATE_FOUND | STATE_FINISHED, NX("a.ZIP"), 0, 0, false, 1, 0},   // members were delivered
        {STATE_FOUND | STATE_ENCRYPTED, NX("a.zip"), 0, 0, true, 0, 1},
        {STATE_INITIAL, NX("a.jpg"), 0, 0, false, 0, 0},
        {STATE_INITIAL, NX("a.jpg"), NORVEX_FLAG_DELIVER_PICTURES, 0, true, 0, 0},
        {STATE_INITIAL, NX("a.pdf"), NORVEX_FLAG_DELIVER_PICTURES, 1, true, 0, 0},
        {STATE_INITIAL, NX("a.pdf"), NORVEX_FLAG_DELIVER_PICTURES, 0, false, 0, 0},
        {STATE_EXCLUDED | STATE_FINISHED, NX("a.txt"), 0, 0, false, 0, 0},
    };
    for (const auto& c : cases) {
        Internals(engine_).settings().flag = NORVEX_FLAG_CONTENT_SCAN | c.flag;
        Internals(engine_).counters().hits = 0;
        Internals(engine_).counters().encrypted = 0;
        delivered_.clear();
        record_.Reset();
        record_.reported_path = c.path;
        record_.state = c.state;
        record_.picture_output = c.picture_output;
        engine_.DeliverRecord(record_, c.path, DeliveryRule::kScannedFile);
        EXPECT_EQ(delivered_.size(), c.delivered ? 1u : 0u) << c.state;
        EXPECT_EQ(Internals(engine_).counters().hits.load(), c.hits);
        EXPECT_EQ(Internals(engine_).counters().encrypted.load(), c.encrypted);
    }
}

}  // namespace
