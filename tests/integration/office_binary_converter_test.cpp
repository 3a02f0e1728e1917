// Kavrin.dll's "/doc", "/xls" and "/ppt" run on real Word, Excel and PowerPoint files: page outputs, encryption marks, bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include <zlib.h>

#include "base/utf8.h"
#include "support/compound_file_builder.h"
#include "support/converter_outputs.h"
#include "support/office_binary_streams.h"
#include "support/private_companion.h"
#include "support/run_program.h"
#include "support/temp_folder.h"

namespace norvex {
namespace {

namespace fs = std::filesystem;

const char kStem[] = "~NXTR00001A2B";

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A UTF-16LE output with its byte-order mark, as UTF-8; "<not UTF-16LE>" when the mark is missing.
std::string Utf16Output(const std::string& bytes) {
    if (bytes.size() < 2 || bytes.compare(0, 2, "\xFF\xFE") != 0) return "<not UTF-16LE>";
    std::string out;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        base::AppendUtf8(out, static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8));
    }
    return out;
}

class ConverterRun {
public:
    ConverterRun() { EXPECT_TRUE(folder_.ok()); }

    // Runs the converter on `source` and returns its exit status.
    int Convert(const std::string& option, const fs::path& source) {
        const RunResult result = RunProgram({PrivateProgram(KAVRIN_PROGRAM), option, "/src_file", source.u8string(), "/dst_file",
                                             (folder_.path() / kStem).u8string(), "/tmp_path", folder_.path().u8string()});
        stderr_ = result.err;
        return result.status;
    }

    // The outputs by the part of their name after the stem, with their text (UTF-8).
    std::map<std::string, std::string> Outputs() const {
        std::map<std::string, std::string> outputs;
        for (const auto& [name, bytes] : ConverterOutputFiles(folder_.path())) {
            if (name.rfind(kStem, 0) == 0) outputs[name.substr(sizeof(kStem) - 1)] = Utf16Output(bytes);
        }
        return outputs;
    }

    fs::path Place(const std::string& name, const std::string& bytes) const {
        WriteAll(folder_.path() / name, bytes);
        return folder_.path() / name;
    }

    const std::string& errors() const { return stderr_; }

private:
    TempFolder folder_;
    std::string stderr_;
};

fs::path Fixture(const char* name) { return fs::path(NORVEX_OFFICE_FIXTURES) / name; }

struct Expected {
    std::string output;              // name after the stem
    std::vector<std::string> holds;  // texts the output contains
    std::vector<std::string> lacks;  // texts it must not contain
};

struct FixtureCase {
    const char* file;
    const char* option;
    std::vector<Expected> outputs;   // exactly these outputs are written
};

TEST(OfficeBinaryConverter, RealDocumentsGiveOneOutputPerPageSheetOrSlide) {
    const FixtureCase cases[] = {
        {"page_break.doc", "/doc",
         {{"TXT_PAGE1_ID1.TXT", {"First page"}, {"PAGEMARK", "HEADERMARK"}},
          {"TXT_PAGE1_ID2.TXT", {"HEADERMARK", "FOOTNOTEMARK"}, {"PAGEMARK"}},
          {"TXT_PAGE2_ID1.TXT", {"Second page holds PAGEMARK here."}, {"First"}},
          {"TXT_PAGE3_ID1.TXT", {"Third page"}, {"PAGEMARK"}}}},
        {"chinese.doc", "/doc",
         {{"TXT_PAGE1_ID1.TXT", {"第一页没有关键字"}, {"机密文件"}},
          {"TXT_PAGE2_ID1.TXT", {"第二页有机密文件字样"}, {}}}},
        {"sheets.xls", "/xls",
         {{"TXT_PAGE1_ID1.TXT", {"First", "alpha\t1", "beta\t2.5", "Comment COMMENTMARK here"}, {"SHEETMARK"}},
          {"TXT_PAGE2_ID1.TXT", {"gamma SHEETMARK\t12345.5", "机密数据\t-7"}, {"beta"}},
          {"TXT_PAGE3_ID1.TXT", {"row 0000 of the long sheet", "row 0399", "LASTSHAREDMARK after the continued table"},
           {"SHEETMARK"}}}},
        {"slides.ppt", "/ppt",
         {{"TXT_PAGE1_ID1.TXT", {"第一张幻灯片", "Opening slide"}, {"SLIDEMARK"}},
          {"TXT_PAGE2_ID1.TXT", {"Second slide", "Nothing here"}, {"NOTESMARK"}},
          {"TXT_PAGE2_ID2.TXT", {"Notes NOTESMARK here"}, {}},
          {"TXT_PAGE3_ID1.TXT", {"Slide three holds SLIDEMARK"}, {}}}},
    };
    for (const FixtureCase& c : cases) {
        ConverterRun run;
        EXPECT_EQ(run.Convert(c.option, Fixture(c.file)), 0) << c.file << ": " << run.errors();
        const std::map<std::string, std::string> outputs = run.Outputs();
        std::vector<std::string> names;
        for (const auto& [name, text] : outputs) names.push_back(name);
        std::vector<std::string> expected_names;
        for (const Expected& e : c.outputs) expected_names.push_back(e.output);
        std::sort(expected_names.begin(), expected_names.end());
        EXPECT_EQ(names, expected_names) << c.file;
        for (const Expected& e : c.outputs) {
            const auto found = outputs.find(e.output);
            if (found == outputs.end()) continue;
            for (const std::string& text : e.holds) {
                EXPECT_NE(found->second.find(text), std::string::npos) << c.file << " " << e.output << " lacks " << text;
            }
            for (const std::string& text : e.lacks) {
                EXPECT_EQ(found->second.find(text), std::string::npos) << c.file << " " << e.output << " holds " << text;
            }
        }
    }
}

// Word 6/95 and Excel 5/95 files: their 8-bit text in the code page of the document's language
// or the workbook's CODEPAGE record.
TEST(OfficeBinaryConverter, Word95AndExcel95FilesAreRead) {
    const std::string gbk_secret = "\xBB\xFA\xC3\xDC";   // 机密
    const std::string word = CompoundFileBuilder()
                                 .AddStream("WordDocument", office_streams::BuildWord6(0x0804, {"one\x0C" + gbk_secret + " two\r"}, 2))
                                 .Build();
    const std::string book =
        office_streams::BuildWorkbook(office_streams::BiffRecord(0x0042, Le16(936)),
                                      {{"A", ""},
                                       {"B", office_streams::BiffRecord(0x0204, Le16(0) + Le16(0) + Le16(15) + Le16(4) + gbk_secret)}},
                                      0x0500);
    const std::string excel = CompoundFileBuilder().AddStream("Book", book).Build();
    const struct {
        const char* option;
        std::string file;
        std::map<std::string, std::string> outputs;
    } cases[] = {
        {"/doc", word, {{"TXT_PAGE1_ID1.TXT", "one"}, {"TXT_PAGE2_ID1.TXT", "机密 two\n"}}},
        {"/xls", excel, {{"TXT_PAGE1_ID1.TXT", "A\n"}, {"TXT_PAGE2_ID1.TXT", "B\n机密"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        ConverterRun run;
        ASSERT_EQ(run.Convert(c.option, run.Place("old.bin", c.file)), 0) << run.errors();
        EXPECT_EQ(run.Outputs(), c.outputs);
    }
}

// A one-slide presentation whose document stream ends in an ExOleObjStg record carrying
// `object` zlib-compressed, as PowerPoint keeps embedded objects and its VBA project.
std::string PresentationWithObject(const std::string& object) {
    std::string packed(compressBound(object.size()), '\0');
    uLongf packed_size = packed.size();
    EXPECT_EQ(compress(reinterpret_cast<Bytef*>(&packed[0]), &packed_size, reinterpret_cast<const Bytef*>(object.data()),
                       object.size()),
              Z_OK);
    packed.resize(packed_size);
    office_streams::PptLayout layout;
    layout.slides = {{u"a slide", u""}};
    office_streams::PptFile presentation = office_streams::BuildPresentation(layout);
    presentation.document += office_streams::PptRecord(0x1011, Le32(static_cast<uint32_t>(object.size())) + packed, 1);
    return CompoundFileBuilder()
        .AddStream("PowerPoint Document", presentation.document)
        .AddStream("Current User", presentation.current_user)
        .Build();
}

// A presentation's macros: its VBA project is a compressed object record, and the module
// source comes out as text of the first page.
TEST(OfficeBinaryConverter, PresentationMacrosAreWrittenAsText) {
    const std::string pcode(20, '\x01');
    const std::string project =
        CompoundFileBuilder()
            .AddStream("VBA/dir", office_streams::VbaDir(1252, {{"Module1", ""}}, pcode))
            .AddStream("VBA/Module1", office_streams::VbaModuleStream(pcode, "Sub AutoOpen()\r\n  pwd = \"secret\"\r\nEnd Sub\r\n"))
            .AddStream("PROJECT", "ID=\"{00000000-0000-0000-0000-000000000000}\"\r\n")
            .Build();
    ConverterRun run;
    ASSERT_EQ(run.Convert("/ppt", run.Place("macros.ppt", PresentationWithObject(project))), 0) << run.errors();
    std::string page1;
    for (const auto& [name, text] : run.Outputs()) {
        if (name.rfind("TXT_PAGE1_", 0) == 0) page1 += text;
    }
    EXPECT_NE(page1.find("a slide"), std::string::npos) << page1;
    EXPECT_NE(page1.find("pwd = \"secret\""), std::string::npos) << page1;
}

// OLE packages in a Word file's object pool, an Excel file's MBD storages and a PowerPoint file's
// object records come out as the files they carry.
TEST(OfficeBinaryConverter, ObjectsInTheStoragesAreWrittenAsTheirFiles) {
    office_streams::WordLayout word;
    word.pieces = {{"The body holds no keyword.\r", true}};
    const office_streams::WordFile doc = office_streams::BuildWord(word);
    const std::string word_file = CompoundFileBuilder()
                                      .AddStream("WordDocument", doc.word_document)
                                      .AddStream("1Table", doc.table)
                                      .AddStream("ObjectPool/_1234/\x01Ole10Native",
                                                 office_streams::Ole10Native("plan.txt", "the secret plan"))
                                      .Build();
    const std::string workbook = office_streams::BuildWorkbook("", {{"Sheet1", ""}});
    const std::string excel_file = CompoundFileBuilder()
                                       .AddStream("Workbook", workbook)
                                       .AddStream("MBD0001A2B3/\x01Ole10Native", office_streams::Ole10Native("机密.txt", "secret"))
                                       .Build();
    // PowerPoint keeps an object as an ExOleObjStg record of its document stream, zlib-compressed.
    const std::string object = CompoundFileBuilder()
                                   .AddStream("\x01Ole10Native", office_streams::Ole10Native("slide notes.txt", "secret"))
                                   .Build();
    const std::string ppt_file = PresentationWithObject(object);
    const struct {
        const char* option;
        std::string file;
        std::string output;
        std::string bytes;
    } cases[] = {
        {"/doc", word_file, "ATT_ID1_plan.txt", "the secret plan"},
        {"/xls", excel_file, "ATT_ID1_机密.txt", "secret"},
        {"/ppt", ppt_file, "ATT_ID1_slide notes.txt", "secret"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        ConverterRun run;
        ASSERT_EQ(run.Convert(c.option, run.Place("source.bin", c.file)), 0) << run.errors();
        EXPECT_EQ(run.Outputs().count(c.output), 1u);
        EXPECT_EQ(ReadAll(run.Place("probe", "").parent_path() / fs::u8path(kStem + c.output)), c.bytes);
    }
}

// slides.ppt with the encryption token in its current user, as an encrypted presentation has it.
std::string EncryptedTokenCopy() {
    std::string bytes = ReadAll(Fixture("slides.ppt"));
    const std::string plain_token("\x5F\xC0\x91\xE3", 4);
    const size_t at = bytes.find(plain_token);
    EXPECT_NE(at, std::string::npos);
    EXPECT_EQ(bytes.find(plain_token, at + 1), std::string::npos) << "the token is expected once";
    if (at != std::string::npos) bytes.replace(at, 4, "\xDF\xC4\xD1\xF3", 4);
    return bytes;
}

TEST(OfficeBinaryConverter, PasswordProtectedFilesLeaveOnlyTheEncryptedMark) {
    office_streams::PptLayout layout;
    layout.slides = {{u"hidden text", u""}};
    const office_streams::PptFile presentation = office_streams::BuildPresentation(layout);
    const std::string encrypted_summary = CompoundFileBuilder()
                                              .AddStream("PowerPoint Document", presentation.document)
                                              .AddStream("Current User", presentation.current_user)
                                              .AddStream("EncryptedSummary", std::string(300, '\x3C'))
                                              .Build();
    struct Case {
        const char* what;
        const char* option;
        std::string bytes;
    };
    const Case cases[] = {
        {"Word with a password (LibreOffice)", "/doc", ReadAll(Fixture("locked.doc"))},
        {"Excel with a password (LibreOffice)", "/xls", ReadAll(Fixture("locked.xls"))},
        {"PowerPoint with the encryption token", "/ppt", EncryptedTokenCopy()},
        {"PowerPoint with an encrypted summary", "/ppt", encrypted_summary},
    };
    for (const Case& c : cases) {
        ConverterRun run;
        EXPECT_EQ(run.Convert(c.option, run.Place("source.bin", c.bytes)), 4) << c.what << ": " << run.errors();
        const std::map<std::string, std::string> outputs = run.Outputs();
        ASSERT_EQ(outputs.size(), 1u) << c.what;
        EXPECT_EQ(outputs.begin()->first, "TXT_ENCRYPTED.TXT") << c.what;
    }
}

TEST(OfficeBinaryConverter, BadInputWritesNothingAndFails) {
    const std::string document = ReadAll(Fixture("page_break.doc"));
    std::string random(20000, '\0');
    uint32_t state = 12345;
    for (char& byte : random) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    const std::string wrong_streams = CompoundFileBuilder()
                                          .AddStream("WordDocument", random.substr(0, 600))
                                          .AddStream("Workbook", random.substr(600, 5000))
                                          .AddStream("PowerPoint Document", random.substr(5600, 900))
                                          .AddStream("1Table", random.substr(6500, 300))
                                          .Build();
    const std::string no_streams = CompoundFileBuilder().AddStream("Other", "nothing of use").Build();
    const struct {
        const char* what;
        std::string bytes;
    } inputs[] = {
        {"empty file", ""},
        {"random bytes", random},
        {"first half of a document", document.substr(0, document.size() / 2)},
        {"header and one sector", document.substr(0, 1024)},
        {"random streams in a compound file", wrong_streams},
        {"a compound file without the format's streams", no_streams},
    };
    for (const char* option : {"/doc", "/xls", "/ppt"}) {
        for (const auto& input : inputs) {
            ConverterRun run;
            EXPECT_EQ(run.Convert(option, run.Place("bad.bin", input.bytes)), 3) << option << " " << input.what;
            EXPECT_TRUE(run.Outputs().empty()) << option << " " << input.what;
            EXPECT_FALSE(run.errors().empty()) << option << " " << input.what;
        }
        ConverterRun run;
        EXPECT_EQ(run.Convert(option, "/no/such/file.doc"), 3) << option;
        EXPECT_TRUE(run.Outputs().empty()) << option;
    }
    // A file of another of the three formats is refused by the switch of a different one.
    ConverterRun run;
    EXPECT_EQ(run.Convert("/doc", Fixture("sheets.xls")), 3);
    EXPECT_TRUE(run.Outputs().empty());
    // An Excel 5/95 stream ("Book") is read as one; one that holds no workbook is refused as such.
    ConverterRun old_workbook;
    const std::string book = CompoundFileBuilder().AddStream("Book", random.substr(0, 700)).Build();
    EXPECT_EQ(old_workbook.Convert("/xls", old_workbook.Place("old.xls", book)), 3);
    EXPECT_NE(old_workbook.errors().find("not a workbook"), std::string::npos) << old_workbook.errors();
    EXPECT_TRUE(old_workbook.Outputs().empty());
}

}  // namespace
}  // namespace norvex
