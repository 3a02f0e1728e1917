// The document routes end to end through the real converter: pages of each hit in the delivered records, encrypted sources flagged, scanned pages reaching the picture step.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "record_decoder.h"
#include "support/compound_file_builder.h"
#include "support/document_builders.h"
#include "support/engine_fixture.h"
#include "support/office_binary_streams.h"
#include "support/private_companion.h"
#include "support/run_program.h"

namespace norvex {

namespace {

namespace fs = std::filesystem;
using documents::PdfPage;

// The encrypted PDF and the PDF with an attached file are made by qpdf, a tool of the build
// machine: where it cannot be run (under Wine) those cases are left out.
bool HasQpdf() { return std::system("qpdf --version > /dev/null 2>&1") == 0; }

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class DocumentRouteTest : public EngineFixture {
protected:
    // Every hit is recorded, not only the first of a file.
    void SetUp() override {
        InitEngine(NORVEX_FLAG_DEFAULT & ~NORVEX_FLAG_FIRST_HIT);
        UsePrivateCompanion(work_.path(), "Kavrin.dll");
    }

    fs::path File(const std::string& name, const std::string& bytes) {
        documents::WriteFile(files_ / name, bytes);
        return files_ / name;
    }
    fs::path Package(const std::string& name, const documents::Members& members) {
        EXPECT_TRUE(documents::WriteZip(files_ / name, members));
        return files_ / name;
    }

    // Norvex_ParseFile on `path`; the one record delivered, decoded.
    nxscan::ResultRecord Parse(const fs::path& path, int expected_result = 1) {
        delivered_.clear();
        const nxstring text = TempFolder::Text(path);
        EXPECT_EQ(Norvex_ParseFile(handle_, text.c_str(), text.c_str(), 0), expected_result);
        nxscan::ResultRecord record;
        if (delivered_.size() != 1) {
            ADD_FAILURE() << delivered_.size() << " records delivered for " << path;
            return record;
        }
        std::string error;
        EXPECT_TRUE(nxscan::DecodeResultRecord(delivered_[0].data(), delivered_[0].size(), record, error)) << error;
        return record;
    }

    static std::set<std::string> Pages(const nxscan::ResultRecord& record) {
        std::set<std::string> pages;
        for (const nxscan::MatchEntry& match : record.matches) pages.insert(match.page_index);
        return pages;
    }

    // Nothing of a conversion is left in the temporary root.
    bool TempRootClean() {
        for (const auto& entry : fs::directory_iterator(fs::path(Internals(engine_).folders().temp_root))) {
            if (!entry.is_directory()) return false;
        }
        return true;
    }
};

TEST_F(DocumentRouteTest, HitsCarryTheirPage) {
    using documents::WordPageBreak;
    using documents::WordParagraph;
    const struct {
        std::string name;
        fs::path file;
        std::set<std::string> pages;
    } cases[] = {
        {"docx", Package("report.docx", documents::Docx(WordParagraph("one") + WordPageBreak() + WordParagraph("the secret") +
                                                         WordPageBreak() + WordParagraph("three"))),
         {"2"}},
        {"xlsx", Package("book.xlsx", documents::Xlsx({{{"a"}}, {{"secret"}}})), {"2"}},
        {"pptx", Package("deck.pptx", documents::Pptx({"one", "two", "secret"})), {"3"}},
        {"odt", Package("notes.odt", documents::Odf("text", "<text:p>one</text:p><text:soft-page-break/><text:p>secret</text:p>")),
         {"2"}},
        {"ods", Package("sheet.ods", documents::Odf("spreadsheet",
                                                     "<table:table><table:table-row><table:table-cell><text:p>secret</text:p>"
                                                     "</table:table-cell></table:table-row></table:table>")),
         {"1"}},
        {"odp", Package("show.odp", documents::Odf("presentation", "<draw:page><text:p>one</text:p></draw:page>"
                                                                   "<draw:page><text:p>secret</text:p></draw:page>")),
         {"2"}},
        // Macro-enabled and template forms take their family's route.
        {"docm", Package("macro.docm", documents::Docx(WordParagraph("one") + WordPageBreak() + WordParagraph("secret"))),
         {"2"}},
        {"xltx", Package("form.xltx", documents::Xlsx({{{"a"}}, {{"secret"}}})), {"2"}},
        {"ppsx", Package("show.ppsx", documents::Pptx({"one", "secret"})), {"2"}},
        {"ott", Package("letter.ott", documents::Odf("text", "<text:p>secret</text:p>")), {"1"}},
        // Vector pictures by their text records, on their own and as a document's picture.
        {"emf", File("drawing.emf", documents::Emf({{10, u"the secret", ""}})), {"0"}},   // no pages, as a text file
        {"wmf", File("drawing.wmf", documents::Wmf({{10, u"", "the secret"}})), {"0"}},
        {"docx with an emf picture on page 2",
         Package("preview.docx",
                 documents::Docx(WordParagraph("one") + WordPageBreak() +
                                     "<w:p><w:r><w:drawing><a:blip xmlns:a=\"urn:a\" r:embed=\"rIdP\"/></w:drawing></w:r></w:p>",
                                 "<Relationship Id=\"rIdP\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                                 "relationships/image\" Target=\"media/image1.emf\"/>",
                                 {{"word/media/image1.emf", documents::Emf({{10, u"secret", ""}})}})),
         {"2"}},
        {"pdf", File("four.pdf", documents::Pdf({{PdfPage::kText, "secret"}, {PdfPage::kText, "two"},
                                                 {PdfPage::kText, "a secret"}, {PdfPage::kText, "four"}})),
         {"1", "3"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const nxscan::ResultRecord record = Parse(test.file);
        EXPECT_EQ(record.result, 1u);
        EXPECT_EQ(record.flag & nxscan::kFlagUnreadable, 0u);
        EXPECT_EQ(Pages(record), test.pages);
        EXPECT_TRUE(TempRootClean());
    }
}

TEST_F(DocumentRouteTest, RtfInGbkIsFound) {
    engine_.SetKeyword(NX("\u673A\u5BC6"));   // 机密
    const nxscan::ResultRecord record = Parse(File("memo.rtf", "{\\rtf1\\ansi\\ansicpg936 \\'bb\\'fa\\'c3\\'dc\\par}"));
    EXPECT_EQ(record.result, 1u);
    ASSERT_FALSE(record.matches.empty());
    EXPECT_EQ(record.matches[0].keyword, "\xE6\x9C\xBA\xE5\xAF\x86");
    EXPECT_TRUE(TempRootClean());
}

TEST_F(DocumentRouteTest, EncryptedSourcesAreDeliveredWithTheUnreadableFlag) {
    std::vector<fs::path> sources = {File("protected.docx", documents::CompoundFile({"EncryptionInfo", "EncryptedPackage"}))};
    if (HasQpdf()) {
        const fs::path plain = work_.path() / "plain.pdf";
        documents::WriteFile(plain, documents::Pdf({{PdfPage::kText, "secret"}}));
        sources.push_back(files_ / "locked.pdf");
        ASSERT_EQ(RunProgram({"/usr/bin/qpdf", "--encrypt", "user-pw", "owner-pw", "256", "--", plain.u8string(),
                              sources.back().u8string()}).status, 0);
    }
    for (const fs::path& source : sources) {
        SCOPED_TRACE(source.filename().u8string());
        // No keyword was found, so the call answers 0, and the record still tells the host.
        const nxscan::ResultRecord record = Parse(source, 0);
        EXPECT_EQ(record.result, 1u);
        EXPECT_NE(record.flag & nxscan::kFlagUnreadable, 0u);
        EXPECT_TRUE(TempRootClean());
    }
}

// Files embedded in documents are scanned like archive members and delivered under
// "document|name": a workbook and an OLE package in a .docx, an HTML chunk pulled into it, a
// file attached to a PDF.
TEST_F(DocumentRouteTest, EmbeddedFilesAreScannedAsMembersOfTheirDocument) {
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    ASSERT_TRUE(documents::WriteZip(work_.path() / "inner.xlsx", documents::Xlsx({{{"a"}}, {{"secret"}}})));
    const std::string workbook = ReadAll(work_.path() / "inner.xlsx");
    const std::string ole = CompoundFileBuilder()
                                .AddStream("\x01Ole10Native", office_streams::Ole10Native("plan.txt", "the secret plan"))
                                .Build();
    const fs::path docx = Package(
        "report.docx",
        documents::Docx(documents::WordParagraph("nothing here") + "<w:altChunk r:id=\"rA\"/>",
                        "<Relationship Id=\"rA\" Type=\"" + rel + "aFChunk\" Target=\"afchunk.htm\"/>",
                        {{"word/afchunk.htm", "<html><body><p>a secret chunk</p></body></html>"},
                         {"word/embeddings/Book1.xlsx", workbook},
                         {"word/embeddings/more/Book1.xlsx", workbook},   // the same name twice: both scanned
                         {"word/embeddings/oleObject1.bin", ole}}));
    const std::string path = docx.u8string();
    std::multiset<std::string> delivered;
    {
        const nxstring text = TempFolder::Text(docx);
        delivered_.clear();
        EXPECT_EQ(Norvex_ParseFile(handle_, text.c_str(), text.c_str(), 0), 1);
        for (const auto& bytes : delivered_) {
            nxscan::ResultRecord record;
            std::string error;
            ASSERT_TRUE(nxscan::DecodeResultRecord(bytes.data(), bytes.size(), record, error)) << error;
            if (!record.matches.empty()) delivered.insert(record.file_path);
        }
    }
    EXPECT_EQ(delivered, (std::multiset<std::string>{path + "|afchunk.htm", path + "|Book1.xlsx", path + "|Book1.xlsx",
                                                      path + "|plan.txt"}));
    EXPECT_TRUE(TempRootClean());
    EXPECT_TRUE(fs::is_empty(fs::path(Internals(engine_).folders().extract_root)));

    if (!HasQpdf()) return;
    const fs::path plain = work_.path() / "plain.pdf";
    const fs::path attached = work_.path() / "notes.txt";
    documents::WriteFile(plain, documents::Pdf({{PdfPage::kText, "cover"}}));
    documents::WriteFile(attached, "a secret note");
    const fs::path pdf = files_ / "with-file.pdf";
    ASSERT_EQ(RunProgram({"/usr/bin/qpdf", plain.u8string(), "--add-attachment", attached.u8string(), "--", pdf.u8string()}).status, 0);
    const nxscan::ResultRecord record = Parse(pdf);
    EXPECT_EQ(record.file_path, pdf.u8string() + "|notes.txt");
    EXPECT_TRUE(TempRootClean());
}

// A document embedded in an embedded document converts under the same tag as its parent: each
// level's files stay its own, the display path names every level, and the outer document's
// files after the embedded one are still scanned.
TEST_F(DocumentRouteTest, EmbeddedDocumentsNestUnderTheNameOfEachLevel) {
    for (const char* inner : {"the secret notes", "nothing"}) {
        SCOPED_TRACE(inner);
        ASSERT_TRUE(documents::WriteZip(work_.path() / "middle.docx",
                                        documents::Docx(documents::WordParagraph("middle"), "",
                                                        {{"word/embeddings/notes.txt", inner}})));
        const std::string middle = ReadAll(work_.path() / "middle.docx");
        const std::string late = std::string(inner) == "nothing" ? "a later secret" : "nothing later";
        const fs::path outer = Package("outer.docx", documents::Docx(documents::WordParagraph("outer"), "",
                                                                     {{"word/embeddings/middle.docx", middle},
                                                                      {"word/embeddings/late.txt", late}}));
        const nxscan::ResultRecord record = Parse(outer);   // the one matching file, under its levels
        EXPECT_EQ(record.file_path, outer.u8string() + (std::string(inner) == "nothing" ? "|late.txt" : "|middle.docx|notes.txt"));
        EXPECT_TRUE(TempRootClean());
        EXPECT_TRUE(fs::is_empty(fs::path(Internals(engine_).folders().extract_root)));
    }
}

// A password left in a macro: the VBA source of a macro-enabled package and of a Word file is read.
TEST_F(DocumentRouteTest, MacroSourceIsScanned) {
    using office_streams::VbaDir;
    using office_streams::VbaModuleStream;
    const std::string pcode(20, '\x01');
    auto add_project = [&](CompoundFileBuilder& file, const std::string& prefix) -> CompoundFileBuilder& {
        return file.AddStream(prefix + "VBA/dir", VbaDir(1252, {{"Module1", ""}}, pcode))
            .AddStream(prefix + "VBA/Module1", VbaModuleStream(pcode, "Sub AutoOpen()\r\n  pwd = \"secret\"\r\nEnd Sub\r\n"));
    };
    office_streams::WordLayout layout;
    layout.pieces = {{"nothing in the text\r", true}};
    const office_streams::WordFile word = office_streams::BuildWord(layout);
    CompoundFileBuilder word_file;
    add_project(word_file, "Macros/").AddStream("WordDocument", word.word_document).AddStream("1Table", word.table);
    const fs::path doc = File("macro.doc", word_file.Build());
    CompoundFileBuilder vba_project;
    add_project(vba_project, "");
    const fs::path docm = Package("macro.docm", documents::Docx(documents::WordParagraph("nothing"), "",
                                                                {{"word/vbaProject.bin", vba_project.Build()}}));
    for (const fs::path& file : {doc, docm}) {
        SCOPED_TRACE(file.filename().u8string());
        const nxscan::ResultRecord record = Parse(file);
        EXPECT_EQ(record.result, 1u);
        EXPECT_EQ(Pages(record), std::set<std::string>{"1"});
        EXPECT_TRUE(TempRootClean());
    }
}

TEST_F(DocumentRouteTest, ScannedPdfPageReachesThePictureStep) {
    const fs::path pdf = File("scan.pdf", documents::Pdf({{PdfPage::kText, "cover"}, {PdfPage::kImageOnly, ""}}));
    record_.Reset();
    // The page without text came out as a picture and went through the picture step (a 2 x 2
    // picture holds nothing to read).
    EXPECT_EQ(engine_.ScanFile(context(), TempFolder::Text(pdf), record_), 0);
    EXPECT_EQ(record_.picture_output, 1u);
    EXPECT_TRUE(TempRootClean());
}

}  // namespace

}  // namespace norvex
