// The Word, BIFF8 and PowerPoint record readers on streams built in the test: pages, strings, encryption, damage.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "excel_binary.h"
#include "powerpoint_binary.h"
#include "vba_project.h"
#include "support/office_binary_streams.h"
#include "word_binary.h"

namespace norvex {
namespace {

using namespace office_streams;
using kavrin::OfficeText;

// "page:text" per piece, one a line, for compact comparisons.
std::string Pages(const OfficeText& text) {
    std::string out;
    for (const kavrin::PageText& piece : text.pages) {
        std::string utf8;
        for (const char16_t unit : piece.text) {
            if (unit < 0x80) {
                utf8 += static_cast<char>(unit);
            } else {
                utf8 += "<" + std::to_string(unit) + ">";
            }
        }
        out += std::to_string(piece.page) + ":" + utf8 + "|";
    }
    return out;
}

kavrin::WordStreams Streams(const WordFile& file) { return {file.word_document, "", file.table}; }

// ---- Word ------------------------------------------------------------------

TEST(WordBinaryReader, SplitsPagesAndKeepsFieldResultsAcrossPieceForms) {
    struct Case {
        const char* what;
        std::vector<WordPiece> pieces;
        std::string expected;
    };
    const Case cases[] = {
        {"cp1252 bytes", {{"caf\xE9 \x93quoted\x94\r", true}}, "1:caf<233> <8220>quoted<8221>\n|"},
        {"16-bit units", {{Utf16Le(u"\u673A\u5BC6 text\r"), false}}, "1:<26426><23494> text\n|"},
        {"page break between pieces",
         {{"first\r\x0C", true}, {Utf16Le(u"second\r"), false}},
         "1:first\n|2:second\n|"},
        {"empty pages keep their numbers", {{"one\x0C\x0C\x0C" "four", true}}, "1:one|4:four|"},
        {"field instruction dropped, result kept",
         {{"see \x13 HYPERLINK \"http://x\" \x14link text\x15 end", true}},
         "1:see link text end|"},
        {"nested field inside an instruction",
         {{"a\x13IF \x13 MERGEFIELD x \x14v\x15 = 1 \x14shown\x15" "b", true}},
         "1:ashownb|"},
        {"cell and line marks", {{"c1\x07" "c2\x07\x0Bnext\x1E" "line", true}}, "1:c1\tc2\t\nnext-line|"},
    };
    for (const Case& c : cases) {
        WordLayout layout;
        layout.pieces = c.pieces;
        const OfficeText text = kavrin::ReadWordText(Streams(BuildWord(layout)));
        EXPECT_EQ(text.status, OfficeText::Status::kRead) << c.what << ": " << text.problem;
        EXPECT_EQ(Pages(text), c.expected) << c.what;
    }
}

TEST(WordBinaryReader, TheFibChoosesTheTableStream) {
    for (const bool table1 : {true, false}) {
        WordLayout layout;
        layout.pieces = {{"in the table it names", true}};
        layout.table1 = table1;
        const WordFile file = BuildWord(layout);
        const std::string other(file.table.size(), '\0');   // the other table stream holds nothing of use
        const kavrin::WordStreams streams = table1 ? kavrin::WordStreams{file.word_document, other, file.table}
                                                   : kavrin::WordStreams{file.word_document, file.table, other};
        const OfficeText text = kavrin::ReadWordText(streams);
        ASSERT_EQ(text.status, OfficeText::Status::kRead) << table1 << ": " << text.problem;
        EXPECT_EQ(Pages(text), "1:in the table it names|") << table1;
    }
}

TEST(WordBinaryReader, ParagraphsThatBreakThePageBeforeThemStartNewPages) {
    WordLayout layout;
    // "first\r" 0-5, "second\r" 6-12, a break character 13, "third\r" 14-19 (16-bit), "fourth" 20-25.
    layout.pieces = {{"first\rsecond\r\x0C", true}, {Utf16Le(u"third\rfourth"), false}};
    layout.break_before = {6, 14, 20};   // 14 follows the break character: no second break there
    const OfficeText text = kavrin::ReadWordText(Streams(BuildWord(layout)));
    ASSERT_EQ(text.status, OfficeText::Status::kRead) << text.problem;
    EXPECT_EQ(Pages(text), "1:first\n|2:second\n|3:third\n|4:fourth|");
}

TEST(WordBinaryReader, OtherStoriesFollowPageOneAsOnePiece) {
    WordLayout layout;
    layout.pieces = {{"main one\x0Cmain two\rfootnote NOTE\rheader HEAD\r", true}};
    layout.story_lengths[0] = 18;   // "main one\fmain two\r"
    layout.story_lengths[1] = 14;   // footnotes
    layout.story_lengths[2] = 12;   // headers
    const OfficeText text = kavrin::ReadWordText(Streams(BuildWord(layout)));
    ASSERT_EQ(text.status, OfficeText::Status::kRead) << text.problem;
    EXPECT_EQ(Pages(text), "1:main one|1:footnote NOTE\nheader HEAD\n|2:main two\n|");
}

TEST(WordBinaryReader, EncryptedFlagWinsOverEverythingElse) {
    WordLayout layout;
    layout.pieces = {{"secret text", true}};
    layout.encrypted = true;
    WordFile file = BuildWord(layout);
    file.table.clear();   // an encrypted table stream is unreadable anyway
    EXPECT_EQ(kavrin::ReadWordText(Streams(file)).status, OfficeText::Status::kEncrypted);
}

TEST(WordBinaryReader, DamagedStreamsAreMalformedAndYieldNoText) {
    WordLayout layout;
    layout.pieces = {{"some text here", true}};
    const WordFile good = BuildWord(layout);
    struct Case {
        const char* what;
        std::string document;
        std::string table;
    };
    std::string piece_outside = good.table;
    piece_outside.replace(piece_outside.size() - 6, 4, Le32(0x40000000u | 0x7FFFFFF0u));   // fc far past the end
    std::string positions_backwards = good.table;
    positions_backwards.replace(21, 4, Le32(5));   // the first piece starts after it ends
    std::string piece_too_long = good.table;
    piece_too_long.replace(25, 4, Le32(0x7FFFFFFF));   // the first piece ends far past any real text
    std::string word2 = good.word_document;
    word2.replace(2, 2, Le16(0x002D));
    const Case cases[] = {
        {"no FIB", "plain bytes, not a FIB", good.table},
        {"a FIB older than Word 6", word2, good.table},
        {"a Word 6/95 piece outside the stream", BuildWord6(0x0409, {"text"}, 2).substr(0, 0x202), ""},
        {"FIB cut short", good.word_document.substr(0, 100), good.table},
        {"no table stream", good.word_document, ""},
        {"piece table outside its stream", good.word_document, good.table.substr(0, 20)},
        {"piece outside the document", good.word_document, piece_outside},
        {"positions out of order", good.word_document, positions_backwards},
        {"piece longer than the cap", good.word_document, piece_too_long},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        const OfficeText text = kavrin::ReadWordText({c.document, "", c.table});
        EXPECT_EQ(text.status, OfficeText::Status::kMalformed) << c.what;
        EXPECT_TRUE(text.pages.empty()) << c.what;
        EXPECT_FALSE(text.problem.empty()) << c.what;
    }
}

// A decoder that names the code page it was asked for before the bytes, widened one by one.
kavrin::CodePageDecoder NamingDecoder() {
    return [](int code_page, std::string_view bytes, std::u16string& out) {
        const std::string name = "[" + std::to_string(code_page) + "]";
        out.append(name.begin(), name.end());
        for (const char c : bytes) out += static_cast<char16_t>(static_cast<unsigned char>(c));
    };
}

// Word 6/95: 8-bit stories in the code page of the document's language, in one run or in pieces.
TEST(WordBinaryReader, Word6DocumentsAreReadInTheCodePageOfTheirLanguage) {
    const struct {
        const char* what;
        uint16_t lid;
        int pieces;
        std::string expected;
    } cases[] = {
        {"Chinese (PRC), one run", 0x0804, 0, "1:[936]main |1:[936]note\n|2:two\n|"},
        {"Chinese (Taiwan), three pieces", 0x0404, 3, "1:[950]main |1:[950]note\n|2:two\n|"},
        {"English, two pieces", 0x0409, 2, "1:[1252]main |1:[1252]note\n|2:two\n|"},
        {"Russian", 0x0419, 0, "1:[1251]main |1:[1251]note\n|2:two\n|"},
    };
    for (const auto& c : cases) {
        const std::string document = BuildWord6(c.lid, {"main \x0Ctwo\r", "note\r"}, c.pieces);
        const OfficeText text = kavrin::ReadWordText({document, "", ""}, NamingDecoder());
        ASSERT_EQ(text.status, OfficeText::Status::kRead) << c.what << ": " << text.problem;
        EXPECT_EQ(Pages(text), c.expected) << c.what;
    }
    // Without a decoder the bytes read as Windows-1252.
    EXPECT_EQ(Pages(kavrin::ReadWordText({BuildWord6(0x0804, {"caf\xE9"}), "", ""})), "1:caf<233>|");
}

// ---- BIFF8 -----------------------------------------------------------------

std::string Cell(uint16_t row, uint16_t col) { return Le16(row) + Le16(col) + Le16(15); }

std::string Sst(const std::vector<std::string>& strings) {
    std::string data = Le32(static_cast<uint32_t>(strings.size())) + Le32(static_cast<uint32_t>(strings.size()));
    for (const std::string& s : strings) data += Le16(static_cast<uint16_t>(s.size())) + '\0' + s;
    return BiffRecord(0x00FC, data);
}

std::string Double(double value) {
    std::string bytes(8, '\0');
    std::memcpy(&bytes[0], &value, 8);
    return bytes;
}

TEST(ExcelBinaryReader, CellsOfEachSheetAsTextInRowOrder) {
    const std::string sheet1 = BiffRecord(0x00FD, Cell(0, 0) + Le32(1)) +                  // LABELSST "beta"
                               BiffRecord(0x0203, Cell(0, 1) + Double(2.5)) +              // NUMBER
                               BiffRecord(0x027E, Cell(1, 0) + Le32((123u << 2) | 2)) +    // RK integer
                               BiffRecord(0x027E, Cell(1, 1) + Le32((1234u << 2) | 3)) +   // RK integer / 100
                               BiffRecord(0x00BD, Le16(2) + Le16(0) + Le16(15) + Le32((7u << 2) | 2) + Le16(15) +
                                                      Le32(0x3FF00000u) + Le16(1));        // MULRK 7, 1.0
    const std::string sheet2 =
        BiffRecord(0x0204, Cell(0, 0) + Le16(4) + '\x01' + Utf16Le(u"\u673A\u5BC6ab")) +   // LABEL, 16-bit
        BiffRecord(0x00D6, Cell(0, 1) + Le16(5) + '\0' + "rich!" + Le16(0)) +              // RSTRING
        BiffRecord(0x0006, Cell(1, 0) + std::string("\0\0\0\0\0\0\xFF\xFF", 8) + std::string(8, '\0')) +
        BiffRecord(0x0207, Le16(7) + '\0' + "formula") +                                   // its string result
        BiffRecord(0x0006, Cell(1, 1) + Double(-3) + std::string(8, '\0'));                // numeric result
    const std::string workbook =
        BuildWorkbook(Sst({"alpha", "beta"}), {{"First", sheet1}, {"Chart", ""}, {"Third", sheet2}});
    const OfficeText text = kavrin::ReadExcelText(workbook);
    ASSERT_EQ(text.status, OfficeText::Status::kRead) << text.problem;
    EXPECT_EQ(Pages(text), "1:First\nbeta\t2.5\n123\t12.34\n7\t1|2:Chart\n|"
                           "3:Third\n<26426><23494>ab\trich!\nformula\t-3|");
}

TEST(ExcelBinaryReader, SharedStringsContinueAcrossRecordsWithTheirOwnWidth) {
    // "abcdef" starts as 8-bit in the SST and goes on as 16-bit in a CONTINUE record; the next
    // string begins in that record without a width byte of its own; then a rich string with
    // runs and an extension block crosses into a second CONTINUE.
    const std::string sst = BiffRecord(0x00FC, Le32(3) + Le32(3) + Le16(6) + '\0' + "abc");
    const std::string continue1 = BiffRecord(0x003C, std::string("\x01", 1) + Utf16Le(u"d\u00E9f") + Le16(2) + '\0' +
                                                         "gh" + Le16(3) + '\x0C' + Le16(1) + Le32(2) + "ij");
    const std::string continue2 = BiffRecord(0x003C, std::string("\0", 1) + "k" + Le32(0) + "xx");
    const std::string sheet = BiffRecord(0x00FD, Cell(0, 0) + Le32(0)) + BiffRecord(0x00FD, Cell(0, 1) + Le32(1)) +
                              BiffRecord(0x00FD, Cell(0, 2) + Le32(2)) + BiffRecord(0x00FD, Cell(0, 3) + Le32(9));
    const OfficeText text = kavrin::ReadExcelText(BuildWorkbook(sst + continue1 + continue2, {{"S", sheet}}));
    ASSERT_EQ(text.status, OfficeText::Status::kRead) << text.problem;
    EXPECT_EQ(Pages(text), "1:S\nabcd<233>f\tgh\tijk|");
}

TEST(ExcelBinaryReader, HeadersFootersCommentsAndTextBoxesFollowTheCells) {
    std::string txo(18, '\0');
    txo.replace(10, 2, Le16(9));   // cchText: "note text" in two CONTINUE records
    const std::string header = "&L&\"Arial,Bold\"&12Left &P of &N&CHead && tail&R&KFF0000Right&A";
    const std::string sheet = BiffRecord(0x0014, Le16(static_cast<uint16_t>(header.size())) + '\0' + header) +
                              BiffRecord(0x0203, Cell(0, 0) + Double(1)) +
                              BiffRecord(0x01B6, txo) + BiffRecord(0x003C, std::string("\0", 1) + "note ") +
                              BiffRecord(0x003C, std::string("\x01", 1) + Utf16Le(u"text")) +
                              BiffRecord(0x003C, std::string(16, '\0')) +   // formatting runs, not text
                              BiffRecord(0x0015, Le16(4) + '\0' + "Foot") + BiffRecord(0x0015, "");
    const OfficeText text = kavrin::ReadExcelText(BuildWorkbook("", {{"S", sheet}}));
    ASSERT_EQ(text.status, OfficeText::Status::kRead) << text.problem;
    EXPECT_EQ(Pages(text), "1:S\n1\nLeft  of Head & tail Right\nnote text\nFoot|");
}

TEST(ExcelBinaryReader, FilePassMeansEncrypted) {
    const std::string workbook = BuildWorkbook(BiffRecord(0x002F, Le16(1) + std::string(52, '\x11')),
                                               {{"S", BiffRecord(0x0203, Cell(0, 0) + Double(1))}});
    EXPECT_EQ(kavrin::ReadExcelText(workbook).status, OfficeText::Status::kEncrypted);
}

// BIFF5: sheet names, labels, headers and notes are 8-bit in the workbook's code page.
TEST(ExcelBinaryReader, Biff5WorkbooksReadTheirStringsInTheCodePage) {
    const std::string cells = BiffRecord(0x0204, Cell(0, 0) + Le16(5) + "label") +
                              BiffRecord(0x0203, Cell(0, 1) + Double(2.5)) +
                              BiffRecord(0x0014, std::string(1, '\x08') + "&Cheader") +
                              BiffRecord(0x001C, Le16(0) + Le16(0) + Le16(4) + "note");
    const std::string workbook = BuildWorkbook(BiffRecord(0x0042, Le16(936)), {{"Sheet", cells}}, 0x0500);
    const OfficeText text = kavrin::ReadExcelText(workbook, NamingDecoder());
    ASSERT_EQ(text.status, OfficeText::Status::kRead) << text.problem;
    EXPECT_EQ(Pages(text), "1:[936]Sheet\n[936]label\t2.5\n[936] header\n[936]note|");
}

TEST(ExcelBinaryReader, DamagedWorkbooksAreMalformed) {
    const std::string good = BuildWorkbook(Sst({"alpha"}), {{"S", BiffRecord(0x00FD, Cell(0, 0) + Le32(0))}});
    std::string sst_runs_out = BuildWorkbook(BiffRecord(0x00FC, Le32(2) + Le32(2) + Le16(5) + '\0' + "alpha"), {});
    const struct {
        const char* what;
        std::string workbook;
    } cases[] = {
        {"empty", ""},
        {"not a BOF", BiffRecord(0x0203, std::string(14, '\0')) + good},
        {"a BIFF older than 5", BiffBof(0x0400, 0x0005) + BiffEof()},
        {"globals cut short", good.substr(0, good.find("alpha") + 5)},
        {"shared strings run out", sst_runs_out},
        {"a string longer than its record", BuildWorkbook(BiffRecord(0x00FC, Le32(1) + Le32(1) + Le16(500) + '\0' + "ab"), {})},
    };
    for (const auto& c : cases) {
        const OfficeText text = kavrin::ReadExcelText(c.workbook);
        EXPECT_EQ(text.status, OfficeText::Status::kMalformed) << c.what;
        EXPECT_TRUE(text.pages.empty()) << c.what;
    }
}

// ---- VBA projects ----------------------------------------------------------

// The source of each module, through compressed chunks and copy tokens, in the project's code page.
TEST(VbaProjectReader, ModulesGiveTheirSourceInTheProjectsCodePage) {
    std::string long_source = "Sub Main()\r\n";
    for (int i = 0; i < 400; ++i) long_source += "    total = total + " + std::to_string(i % 7) + "\r\n";
    long_source += "    password = \"secret\"\r\nEnd Sub\r\n";
    ASSERT_GT(long_source.size(), 8192u);   // three chunks
    std::string expanded;
    ASSERT_TRUE(kavrin::DecompressVbaContainer(VbaCompress(long_source), 1 << 20, &expanded));
    EXPECT_EQ(expanded, long_source);

    const std::string pcode(37, '\x7F');
    const std::map<std::string, std::string> streams = {
        {"Module1", VbaModuleStream(pcode, "Sub A()\r\nEnd Sub")},
        {"ThisDocument", VbaModuleStream(pcode, "' secret note")},
    };
    const auto stream = [&](const std::string& name) {
        const auto found = streams.find(name);
        return found == streams.end() ? std::string() : found->second;
    };
    const std::string dir = VbaDir(936, {{"Module1", ""}, {"Missing", ""}, {"ThisDocument", ""}}, pcode);
    std::u16string source = kavrin::ReadVbaSource(dir, stream, NamingDecoder());
    EXPECT_EQ(std::string(source.begin(), source.end()), "[936]Sub A()\r\nEnd Sub\n[936]' secret note\n");

    // Damage: a container without its signature, a chunk header of another kind, a copy token
    // reaching before the chunk, a bound passed.
    std::string out;
    EXPECT_FALSE(kavrin::DecompressVbaContainer("\x02" + VbaCompress("abc").substr(1), 1 << 20, &out));
    EXPECT_FALSE(kavrin::DecompressVbaContainer(std::string("\x01\x00\x00", 3), 1 << 20, &out));
    EXPECT_FALSE(kavrin::DecompressVbaContainer(std::string("\x01\x03\xB0\x01\xFF\x0F", 6), 1 << 20, &out));
    EXPECT_FALSE(kavrin::DecompressVbaContainer(VbaCompress(long_source), 100, &out));
    EXPECT_TRUE(kavrin::ReadVbaSource("not compressed", stream, NamingDecoder()).empty());
}

// ---- PowerPoint ------------------------------------------------------------

kavrin::PowerPointStreams Streams(const PptFile& file) { return {file.document, file.current_user}; }

TEST(PowerPointBinaryReader, SlidesInListOrderWithTheirNotes) {
    for (const bool reverse : {false, true}) {
        PptLayout layout;
        layout.slides = {{u"first slide", u""}, {u"second slide", u"notes of two"}, {u"third \u673A\u5BC6", u""}};
        layout.slides_in_reverse_stream_order = reverse;
        const OfficeText text = kavrin::ReadPowerPointText(Streams(BuildPresentation(layout)));
        ASSERT_EQ(text.status, OfficeText::Status::kRead) << text.problem;
        EXPECT_EQ(Pages(text), "1:first slide\n|2:second slide\n|2:notes of two\n|3:third <26426><23494>\n|")
            << (reverse ? "reversed" : "in order");
    }
}

// A master's own text boxes and the document's footer stand on every slide: one piece of page 1;
// the prompts of its placeholders are no text of the presentation.
TEST(PowerPointBinaryReader, MasterTextBoxesAndFootersFollowTheSlides) {
    PptLayout layout;
    layout.slides = {{u"first", u""}, {u"second", u""}};
    layout.master_text_box = u"Company confidential";
    layout.master_placeholder = u"Click to edit the title";
    layout.footer = u"footer words";
    EXPECT_EQ(Pages(kavrin::ReadPowerPointText(Streams(BuildPresentation(layout)))),
              "1:first\n|2:second\n|1:footer words\nCompany confidential\n|");
}

TEST(PowerPointBinaryReader, AnEditThatNamesItselfEndsTheChain) {
    PptLayout layout;
    layout.slides = {{u"only slide", u""}};
    layout.edit_points_to_itself = true;
    const OfficeText text = kavrin::ReadPowerPointText(Streams(BuildPresentation(layout)));
    ASSERT_EQ(text.status, OfficeText::Status::kRead) << text.problem;
    EXPECT_EQ(Pages(text), "1:only slide\n|");
}

TEST(PowerPointBinaryReader, EncryptionInTheEditOrTheCurrentUserOrTheStream) {
    PptLayout layout;
    layout.slides = {{u"hidden", u""}};
    layout.encrypted_edit = true;
    EXPECT_EQ(kavrin::ReadPowerPointText(Streams(BuildPresentation(layout))).status, OfficeText::Status::kEncrypted);

    layout.encrypted_edit = false;
    PptFile token = BuildPresentation(layout);
    token.current_user.replace(12, 4, Le32(0xF3D1C4DF));
    EXPECT_EQ(kavrin::ReadPowerPointText(Streams(token)).status, OfficeText::Status::kEncrypted);

    const std::string session = PptContainer(0x2F14, PptRecord(0x0FFF, std::string(16, '\x22')));
    EXPECT_EQ(kavrin::ReadPowerPointText({session, ""}).status, OfficeText::Status::kEncrypted);
}

TEST(PowerPointBinaryReader, WithoutTheEditChainTopLevelSlidesAreReadInStreamOrder) {
    PptLayout layout;
    layout.slides = {{u"alpha", u"alpha notes"}, {u"beta", u""}};
    const PptFile file = BuildPresentation(layout);
    for (const std::string& current_user : {std::string(), std::string("garbage"), file.current_user.substr(0, 20)}) {
        const OfficeText text = kavrin::ReadPowerPointText({file.document, current_user});
        ASSERT_EQ(text.status, OfficeText::Status::kRead) << text.problem;
        EXPECT_EQ(Pages(text), "1:alpha\n|1:alpha notes\n|2:beta\n|");
    }
    // Bytes-atoms are the low halves of UTF-16 units.
    const std::string slide = PptContainer(0x03EE, PptContainer(0xF002, PptTextBytes("caf\xE9")));
    EXPECT_EQ(Pages(kavrin::ReadPowerPointText({slide, ""})), "1:caf<233>\n|");
}

TEST(PowerPointBinaryReader, StreamsWithoutSlidesAreMalformed) {
    PptLayout layout;
    layout.slides = {{u"text", u""}};
    const PptFile file = BuildPresentation(layout);
    for (const std::string& document : {std::string(), std::string("random bytes that are no records"),
                                        file.document.substr(0, 30), std::string(64, '\xFF')}) {
        const OfficeText text = kavrin::ReadPowerPointText({document, file.current_user});
        EXPECT_EQ(text.status, OfficeText::Status::kMalformed) << document.size();
        EXPECT_TRUE(text.pages.empty());
    }
}

}  // namespace
}  // namespace norvex
