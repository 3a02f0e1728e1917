// The converter companion run directly on small documents: pages, sheets and slides of each hit, pictures of scanned pages, encrypted sources, RTF text in GBK, and hostile input.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "support/document_builders.h"
#include "support/private_companion.h"
#include "support/run_program.h"
#include "support/temp_folder.h"

namespace norvex {

namespace {

namespace fs = std::filesystem;
using documents::Members;
using documents::PdfPage;

const char kStem[] = "~NXCONV00000A1C";

std::string ReadAll(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// A UTF-16LE output (with its byte-order mark) as UTF-8, ASCII and CJK enough for the checks.
std::string Utf16ToUtf8(const std::string& bytes) {
    std::string out;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        const unsigned unit = static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (unit < 0x80) {
            out += static_cast<char>(unit);
        } else if (unit < 0x800) {
            out += static_cast<char>(0xC0 | unit >> 6);
            out += static_cast<char>(0x80 | (unit & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | unit >> 12);
            out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (unit & 0x3F));
        }
    }
    return out;
}

class ConverterTest : public ::testing::Test {
protected:
    fs::path Source(const std::string& name, const std::string& bytes) {
        const fs::path path = work_.path() / name;
        documents::WriteFile(path, bytes);
        return path;
    }
    fs::path Package(const std::string& name, const Members& members) {
        const fs::path path = work_.path() / name;
        EXPECT_TRUE(documents::WriteZip(path, members));
        return path;
    }

    RunResult Convert(const std::string& conversion_switch, const fs::path& source) {
        fs::create_directories(out_);
        return RunProgram({PrivateProgram(KAVRIN_PROGRAM), conversion_switch, "/src_file", source.string(), "/dst_file",
                           (out_ / kStem).string(), "/tmp_path", out_.string()});
    }

    // Every output by its name after the stem.
    std::map<std::string, std::string> Outputs() const {
        std::map<std::string, std::string> outputs;
        if (!fs::exists(out_)) return outputs;
        for (const auto& entry : fs::directory_iterator(out_)) {
            std::string name = entry.path().filename().string();
            EXPECT_EQ(name.rfind(kStem, 0), 0u) << name;
            outputs[name.substr(sizeof(kStem) - 1)] = ReadAll(entry.path());
        }
        return outputs;
    }

    // The pages of the text outputs "TXT_PAGE<n>_ID1.TXT" that hold `keyword`.
    std::set<int> PagesHolding(const std::string& keyword, bool utf16) const {
        std::set<int> pages;
        for (const auto& [name, bytes] : Outputs()) {
            int page = 0;
            if (std::sscanf(name.c_str(), "TXT_PAGE%d_ID1.TXT", &page) != 1) continue;
            if (utf16) {
                EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE") << name;
            }
            const std::string text = utf16 ? Utf16ToUtf8(bytes) : bytes;
            if (text.find(keyword) != std::string::npos) pages.insert(page);
        }
        return pages;
    }

    TempFolder work_;
    fs::path out_ = work_.path() / "out";
};

// --- OOXML and OpenDocument packages ------------------------------------------------------------

struct PackageCase {
    const char* name;
    const char* conversion_switch;
    Members members;
    std::set<int> pages;   // where "secret" is found
};

std::string Header(const std::string& text) {
    return std::string("<w:hdr xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">") +
           documents::WordParagraph(text) + "</w:hdr>";
}

const std::string kWordNotes = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
const std::string kRelationshipType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

std::vector<PackageCase> PackageCases() {
    using documents::WordPageBreak;
    using documents::WordParagraph;
    const std::string three_pages = WordParagraph("first page") + WordPageBreak() + WordParagraph("the secret plan") +
                                    WordPageBreak() + WordParagraph("third page");
    const std::string comment_on_page_2 =
        WordParagraph("one") + WordPageBreak() +
        "<w:p><w:r><w:t>two</w:t></w:r><w:r><w:commentReference w:id=\"7\"/></w:r></w:p>";
    const std::string odt_styles =
        "<style:style style:name=\"P9\" style:family=\"paragraph\"><style:paragraph-properties "
        "fo:break-before=\"page\"/></style:style>";
    return {
        {"docx keyword on page 2 of 3", "/xunzipdocx", documents::Docx(three_pages), {2}},
        {"docx fallback switch reads the same", "/docx", documents::Docx(three_pages), {2}},
        {"docx rendered break after an explicit one starts no further page", "/xunzipdocx",
         documents::Docx(WordParagraph("one") + WordPageBreak() +
                         "<w:p><w:r><w:lastRenderedPageBreak/><w:t>secret</w:t></w:r></w:p>"),
         {2}},
        {"docx rendered break alone starts a page", "/xunzipdocx",
         documents::Docx(WordParagraph("one") + "<w:p><w:r><w:lastRenderedPageBreak/><w:t>secret</w:t></w:r></w:p>"),
         {2}},
        {"docx keyword only in a header", "/xunzipdocx",
         documents::Docx(WordParagraph("body") + "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdH\"/></w:sectPr>",
                         "<Relationship Id=\"rIdH\" Type=\"" + kRelationshipType + "header\" Target=\"header1.xml\"/>",
                         {{"word/header1.xml", Header("secret mark")}}),
         {1}},
        {"docx keyword only in a comment on page 2", "/xunzipdocx",
         documents::Docx(comment_on_page_2,
                         "<Relationship Id=\"rIdC\" Type=\"" + kRelationshipType + "comments\" Target=\"comments.xml\"/>",
                         {{"word/comments.xml", "<w:comments " + kWordNotes + "><w:comment w:id=\"7\">" +
                                                    WordParagraph("secret remark") + "</w:comment></w:comments>"}}),
         {2}},
        {"docx keyword in a text box given twice by alternate content", "/xunzipdocx",
         documents::Docx("<w:p><w:r><mc:AlternateContent xmlns:mc=\"urn:mc\"><mc:Choice><w:t>secret</w:t></mc:Choice>"
                         "<mc:Fallback><w:t>other</w:t></mc:Fallback></mc:AlternateContent></w:r></w:p>"),
         {1}},
        {"xlsx keyword on sheet 2", "/xunzipxlsx", documents::Xlsx({{{"a", "=1.5"}}, {{"b", "secret"}}}), {2}},
        {"xlsx inline string on sheet 1", "/xlsx", documents::Xlsx({{{"~secret"}}, {{"x"}}}), {1}},
        {"pptx keyword on slide 3", "/xunzippptx", documents::Pptx({"one", "two", "secret"}), {3}},
        {"pptx keyword in the notes of slide 2", "/pptx", documents::Pptx({"one", "two", "three"}, {{2, "secret note"}}), {2}},
        {"odt keyword after an explicit page break", "/xunzipodf",
         documents::Odf("text", "<text:p>one</text:p><text:p text:style-name=\"P9\">secret</text:p>", odt_styles), {2}},
        {"odt keyword after a soft page break", "/xunzipodf",
         documents::Odf("text", "<text:p>one</text:p><text:soft-page-break/><text:p>two</text:p><text:soft-page-break/>"
                                "<text:p>the<text:s/>secret</text:p>"),
         {3}},
        {"ods keyword on sheet 2", "/xunzipodf",
         documents::Odf("spreadsheet", "<table:table table:name=\"A\"><table:table-row><table:table-cell><text:p>x</text:p>"
                                       "</table:table-cell></table:table-row></table:table><table:table table:name=\"B\">"
                                       "<table:table-row><table:table-cell><text:p>secret</text:p></table:table-cell>"
                                       "</table:table-row></table:table>"),
         {2}},
        {"odp keyword in the notes of slide 2", "/xunzipodf",
         documents::Odf("presentation", "<draw:page draw:name=\"a\"><draw:frame><text:p>one</text:p></draw:frame></draw:page>"
                                        "<draw:page draw:name=\"b\"><presentation:notes><text:p>secret</text:p>"
                                        "</presentation:notes></draw:page>"),
         {2}},
    };
}

TEST_F(ConverterTest, PackagesGiveEachHitItsPage) {
    for (const PackageCase& test : PackageCases()) {
        SCOPED_TRACE(test.name);
        fs::remove_all(out_);
        const RunResult run = Convert(test.conversion_switch, Package("document.zip", test.members));
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(PagesHolding("secret", true), test.pages);
    }
}

TEST_F(ConverterTest, XlsxNumbersAreShownInTheGeneralFormat) {
    const RunResult run = Convert("/xunzipxlsx", Package("numbers.xlsx", documents::Xlsx({{{"=0.30000000000000004", "=1e20", "=12", "=-0.5"}}})));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(PagesHolding("0.3\t1E+20\t12\t-0.5\t", true), std::set<int>{1});
}

// Output names carry at most four digits of a page: text past page 9999 joins that page.
TEST_F(ConverterTest, PagesPastTheLastNumberJoinIt) {
    std::string body;
    for (int page = 1; page <= 10002; ++page) body += documents::WordParagraph(page > 9999 ? "secret" : "x") + documents::WordPageBreak();
    const RunResult run = Convert("/xunzipdocx", Package("long.docx", documents::Docx(body)));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(PagesHolding("secret", true), std::set<int>{9999});
    EXPECT_EQ(Outputs().size(), 9999u);
}

TEST_F(ConverterTest, DocxPictureIsWrittenForThePageThatShowsIt) {
    const std::string png = "\x89PNG\r\n\x1A\n-picture-bytes";
    const Members docx = documents::Docx(
        documents::WordParagraph("one") + documents::WordPageBreak() +
            "<w:p><w:r><w:drawing><a:blip xmlns:a=\"urn:a\" r:embed=\"rIdP\"/></w:drawing></w:r></w:p>",
        "<Relationship Id=\"rIdP\" Type=\"" + kRelationshipType + "image\" Target=\"media/image1.png\"/>",
        {{"word/media/image1.png", png}, {"word/media/unused.png", png + "2"}, {"word/media/clip.mp4", "movie"}});
    const RunResult run = Convert("/xunzipdocx", Package("pictures.docx", docx));
    ASSERT_EQ(run.status, 0) << run.err;
    const auto outputs = Outputs();
    EXPECT_EQ(outputs.at("IMG_PAGE2_ID1.png"), png);
    EXPECT_EQ(outputs.at("IMG_PAGE1_ID1.png"), png + "2");   // shown on no page: page 1
    EXPECT_EQ(outputs.size(), 3u);                             // the text of page 1 and two pictures
}

// Documents an office suite wrote (tests/fixtures/documents/make-fixtures.sh): the keyword where
// the suite laid it out, UTF-16 for the packages and UTF-8 for the PDFs.
TEST_F(ConverterTest, DocumentsOfAnOfficeSuite) {
    const struct {
        const char* file;
        const char* conversion_switch;
        const char* keyword;
        std::set<int> pages;
    } cases[] = {
        {"report.docx", "/xunzipdocx", "secret", {2}},
        {"report.pdf", "/pdf", "secret", {2}},
        {"chinese.pdf", "/pdf", "\xE6\x9C\xBA\xE5\xAF\x86", {1}},   // 机密 in an embedded CJK font
        {"book.xlsx", "/xunzipxlsx", "secret", {2}},
        {"deck.pptx", "/xunzippptx", "secret", {3}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.file);
        fs::remove_all(out_);
        const RunResult run = Convert(test.conversion_switch, fs::path(KAVRIN_FIXTURES) / test.file);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(PagesHolding(test.keyword, std::string(test.conversion_switch) != "/pdf"), test.pages);
    }
}

// --- PDF -----------------------------------------------------------------------------------------

TEST_F(ConverterTest, PdfTextPerPage) {
    const fs::path pdf = Source("four.pdf", documents::Pdf({{PdfPage::kText, "the secret plan"},
                                                             {PdfPage::kText, "page two"},
                                                             {PdfPage::kText, "another\nsecret line"},
                                                             {PdfPage::kText, "page four"}}));
    const RunResult run = Convert("/pdf", pdf);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(PagesHolding("secret", false), (std::set<int>{1, 3}));
    EXPECT_EQ(Outputs().size(), 4u);
}

TEST_F(ConverterTest, PdfChineseText) {
    const RunResult run = Convert("/pdf", Source("chinese.pdf", documents::Pdf({{PdfPage::kChinese, "\xE6\x9C\xBA\xE5\xAF\x86\xE6\x96\x87\xE4\xBB\xB6"}})));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(PagesHolding("\xE6\x9C\xBA\xE5\xAF\x86", false), std::set<int>{1});   // 机密
}

TEST_F(ConverterTest, PdfPageWithoutTextIsRenderedAsBmpAt300Dpi) {
    const RunResult run = Convert("/pdf", Source("scan.pdf", documents::Pdf({{PdfPage::kText, "cover"}, {PdfPage::kImageOnly, ""}})));
    ASSERT_EQ(run.status, 0) << run.err;
    const auto outputs = Outputs();
    ASSERT_EQ(outputs.count("IMG_PAGE2_ID1.BMP"), 1u);
    EXPECT_EQ(outputs.count("IMG_PAGE1_ID1.BMP"), 0u);   // a page with text is not rendered
    EXPECT_EQ(outputs.count("TXT_PAGE2_ID1.TXT"), 0u);
    const std::string& bmp = outputs.at("IMG_PAGE2_ID1.BMP");
    auto le32 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<unsigned char>(bmp[at]) | static_cast<unsigned char>(bmp[at + 1]) << 8 |
                                     static_cast<unsigned char>(bmp[at + 2]) << 16 |
                                     static_cast<uint32_t>(static_cast<unsigned char>(bmp[at + 3])) << 24);
    };
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(le32(2), bmp.size());
    EXPECT_EQ(le32(18), 300u);   // one inch at 300 dpi
    EXPECT_EQ(le32(22), 300u);
    EXPECT_EQ(bmp[28], 24);
    EXPECT_EQ(bmp.size(), 54u + 900u * 300u);   // 300 × 3 bytes per row, already a multiple of 4
}

// --- Encrypted sources ---------------------------------------------------------------------------

bool HaveQpdf() { return std::system("qpdf --version > /dev/null 2>&1") == 0; }

TEST_F(ConverterTest, EncryptedSourcesLeaveTheEncryptedMark) {
    if (!HaveQpdf()) GTEST_SKIP() << "qpdf is not installed (scripts/install-deps.sh)";
    const fs::path plain = Source("plain.pdf", documents::Pdf({{PdfPage::kText, "the secret plan"}}));
    const fs::path locked = work_.path() / "locked.pdf";
    const fs::path owner_only = work_.path() / "owner.pdf";
    ASSERT_EQ(RunProgram({"/usr/bin/qpdf", "--encrypt", "user-pw", "owner-pw", "256", "--", plain.string(), locked.string()}).status, 0);
    ASSERT_EQ(RunProgram({"/usr/bin/qpdf", "--encrypt", "", "owner-pw", "256", "--print=none", "--", plain.string(),
                          owner_only.string()}).status, 0);

    RunResult run = Convert("/pdf", locked);
    EXPECT_EQ(run.status, 4) << run.err;
    EXPECT_EQ(Outputs(), (std::map<std::string, std::string>{{"TXT_ENCRYPTED.TXT", "ENCRYPTED"}}));

    fs::remove_all(out_);
    run = Convert("/pdf", owner_only);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(PagesHolding("secret", false), std::set<int>{1});

    for (const char* conversion_switch : {"/xunzipdocx", "/docx", "/xunzipxlsx", "/xunzippptx"}) {
        SCOPED_TRACE(conversion_switch);
        fs::remove_all(out_);
        run = Convert(conversion_switch, Source("protected.docx", documents::CompoundFile({"EncryptionInfo", "EncryptedPackage"})));
        EXPECT_EQ(run.status, 4) << run.err;
        EXPECT_EQ(Outputs().count("TXT_ENCRYPTED.TXT"), 1u);
    }
    fs::remove_all(out_);
    run = Convert("/xunzipodf", Package("protected.odt", {{"mimetype", "application/vnd.oasis.opendocument.text"},
                                                          {"META-INF/manifest.xml",
                                                           "<m:manifest xmlns:m=\"urn:m\"><m:file-entry m:full-path=\"content.xml\">"
                                                           "<m:encryption-data/></m:file-entry></m:manifest>"},
                                                          {"content.xml", "scrambled"}}));
    EXPECT_EQ(run.status, 4) << run.err;
    EXPECT_EQ(Outputs().count("TXT_ENCRYPTED.TXT"), 1u);
}

// --- RTF -----------------------------------------------------------------------------------------

struct RtfCase {
    const char* name;
    std::string rtf;
    std::string gbk;   // the expected output
};

TEST_F(ConverterTest, RtfTextInGbk) {
    const std::string secret_gbk = "\xBB\xFA\xC3\xDC";   // 机密
    const std::vector<RtfCase> cases = {
        {"GBK bytes in the document's code page", "{\\rtf1\\ansi\\ansicpg936 \\'bb\\'fa\\'c3\\'dc plan\\par}", secret_gbk + " plan\n"},
        {"unicode escapes with their fallback skipped", "{\\rtf1\\ansi\\uc1 \\u26426?\\u23494?\\par}", secret_gbk + "\n"},
        {"two fallback bytes per escape", "{\\rtf1\\ansi\\ansicpg936\\uc2 \\u26426\\'bb\\'fa\\u23494\\'c3\\'dc}", secret_gbk},
        {"negative escape", "{\\rtf1 \\u-1?}", "?"},   // U+FFFF has no GBK form
        {"Latin-1 bytes of code page 1252", "{\\rtf1\\ansi\\ansicpg1252 caf\\'e9}", "caf\xA8\xA6"},
        {"tables and metadata are skipped", "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0;}{\\*\\generator Writer;}"
                                            "{\\info{\\title secret}}{\\pict\\pngblip 89504e47}body}", "body"},
        {"field instruction skipped, result kept", "{\\rtf1{\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt link}}}", "link"},
        {"binary data is stepped over", "{\\rtf1 a\\bin3 }{}b}", "ab"},
        {"breaks", "{\\rtf1 a\\tab b\\line c\\page d\\cell e\\row}", "a\tb\nc\fd\te\n"},
        {"escaped braces and backslash", "{\\rtf1 \\{x\\}\\\\}", "{x}\\"},
    };
    for (const RtfCase& test : cases) {
        SCOPED_TRACE(test.name);
        fs::create_directories(out_);
        const fs::path destination = out_ / (std::string(kStem) + ".TMP");
        const RunResult run = RunProgram({PrivateProgram(KAVRIN_PROGRAM), "/rtf", "/src_file", Source("doc.rtf", test.rtf).string(),
                                          "/dst_file", destination.string(), "/tmp_path", out_.string()});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ReadAll(destination), test.gbk);
        fs::remove_all(out_);
    }
}

// --- Hostile input -------------------------------------------------------------------------------

TEST_F(ConverterTest, BadInputWritesNothingAndFails) {
    std::mt19937 random(7);
    std::string noise(64 * 1024, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    const std::string docx_bytes = [&] {
        const fs::path path = Package("whole.docx", documents::Docx(documents::WordParagraph("secret")));
        return ReadAll(path);
    }();
    std::string deep;
    for (int i = 0; i < 10000; ++i) deep += "<w:sdt>";
    deep += documents::WordParagraph("secret");
    for (int i = 0; i < 10000; ++i) deep += "</w:sdt>";
    const struct {
        const char* name;
        const char* conversion_switch;
        fs::path source;
    } cases[] = {
        {"random bytes as PDF", "/pdf", Source("noise.pdf", noise)},
        {"random bytes as DOCX", "/xunzipdocx", Source("noise.docx", noise)},
        {"random bytes as XLSX", "/xunzipxlsx", Source("noise.xlsx", noise)},
        {"random bytes as PPTX", "/xunzippptx", Source("noise.pptx", noise)},
        {"random bytes as ODF", "/xunzipodf", Source("noise.odt", noise)},
        {"random bytes as RTF", "/rtf", Source("noise.rtf", noise)},
        {"truncated DOCX", "/xunzipdocx", Source("cut.docx", docx_bytes.substr(0, docx_bytes.size() / 2))},
        {"truncated RTF", "/rtf", Source("cut.rtf", "{\\rtf1 secret {\\b bold")},
        {"a compound file that is no package", "/xunzipdocx", Source("plain.docx", documents::CompoundFile({"WordDocument"}))},
        {"XML nested 10 000 levels", "/xunzipdocx", Package("deep.docx", documents::Docx(deep))},
        {"a zip bomb member", "/xunzipdocx",
         Package("bomb.docx", documents::Docx(documents::WordParagraph(std::string(130u << 20, 'x'))))},
        {"a missing file", "/xunzipdocx", work_.path() / "absent.docx"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        fs::remove_all(out_);
        const RunResult run = Convert(test.conversion_switch, test.source);
        EXPECT_NE(run.status, 0);
        EXPECT_GT(run.status, 0) << "the converter crashed";
        EXPECT_TRUE(Outputs().empty());
    }
}

}  // namespace

}  // namespace norvex
