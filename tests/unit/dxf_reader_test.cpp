// Tests of the DXF reader: the texts of made-up and real drawings, their encodings and formatting, and bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dxf_reader.h"
#include "dxf_text.h"
#include "support/dxf_drawings.h"
#include "support/temp_folder.h"
#include "text/convert.h"

using namespace norvex;
using namespace norvex::dxf_drawings;

namespace {

// Runs ReadDxf over drawings built in memory and compares the error it returns and the texts it
// reports. The bytes flow from a source through the reader into a Collect sink, which keeps the
// texts as UTF-8 and can end the reading early; Read joins the three for one call. Tables of cases
// cover entity kinds, encodings, formatting and broken input, while other tests push the size
// bounds, one with a source that makes up its data as it is read. A last test opens sample
// drawings from disk and is built when NORVEX_DXF_SAMPLES is defined.
class MemorySource final : public DxfSource {
public:
    explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
    int64_t Read(void* buffer, size_t length) override {
        // The count never passes what is left, so at_ stops at the size and the subtraction cannot
        // wrap; at the end it gives 0, which tells the reader that the data is over.
        const size_t count = std::min(length, bytes_.size() - at_);
        std::memcpy(buffer, bytes_.data() + at_, count);
        at_ += count;
        return static_cast<int64_t>(count);
    }

private:
    std::string bytes_;
    size_t at_ = 0;
};

// The texts as UTF-8, optionally ending the reading after `limit` of them.
class Collect final : public DxfTextSink {
public:
    explicit Collect(size_t limit = SIZE_MAX) : limit_(limit) {}
    bool Text(const nxstring& text) override {
        texts.push_back(WideToUtf8(text));
        // The text is stored before the limit is compared, so a limit of 1 keeps the first text
        // and asks for the stop with that same call.
        return texts.size() < limit_;
    }
    std::vector<std::string> texts;

private:
    size_t limit_;
};

struct Outcome {
    DxfError error;
    std::vector<std::string> texts;
};

// Returns the texts next to the error, so a case can check what was reported before a failure as
// well as the failure itself.
Outcome Read(const std::string& bytes) {
    MemorySource source(bytes);
    Collect sink;
    const DxfError error = ReadDxf(source, sink);
    return {error, sink.texts};
}

using Texts = std::vector<std::string>;

// GBK bytes of 机密 ("secret"), which the ANSI code page of the tests holds.
const std::string kGbkSecret = "\xBB\xFA\xC3\xDC";

TEST(DxfReaderTest, ReportsTheTextsOfEachEntityKindAndVersion) {
    // The drawings are lists of group code and value. In the block case, the first INSERT of
    // "outer" goes into "inner" first, whose INSERT back to "outer" adds nothing, and then reports
    // "in outer"; the second INSERT, spelled "OUTER", names the same block and adds nothing more.
    // In the DIMENSION case "<>" is dropped, so "<> max" leaves " max" and a lone "<>" leaves no
    // text at all.
    const struct {
        const char* name;
        Groups drawing;
        Texts texts;
    } cases[] = {
        {"R12 GBK TEXT", Drawing("AC1009", "ANSI_936", {{0, "TEXT"}, {8, "0"}, {1, "plan " + kGbkSecret}}),
         {"plan 机密"}},
        {"R2000 \\U+ escapes in MTEXT",
         Drawing("AC1015", "ANSI_1252", {{0, "MTEXT"}, {8, "0"}, {1, "x\\U+673A\\U+5BC6y"}}), {"x机密y"}},
        {"R2000 \\M+ escape of the ANSI code page",
         Drawing("AC1015", "ANSI_1252", {{0, "TEXT"}, {1, "a\\M+5BBFAb"}}), {"a机b"}},
        {"R2007 UTF-8 MTEXT with continuation groups and formatting",
         Drawing("AC1021", "ANSI_1252",
                 {{0, "MTEXT"}, {3, "{\\fArial|b0|i0;\\H2.5x;first \\Lpart"}, {3, "\\l \\P机"},
                  {1, "密 \\S1^2; 50\\% \\\\end}"}}),
         {"first part \n机密 1/2 50\\% \\end"}},
        {"ATTRIB and ATTDEF values, not tags or prompts",
         Drawing("AC1018", "ANSI_1252",
                 {{0, "ATTDEF"}, {1, "default"}, {3, "Prompt?"}, {2, "TAG"},
                  {0, "ATTRIB"}, {1, "value"}, {2, "TAG2"}, {101, "Embedded Object"}, {1, "value"}}),
         {"default", "value"}},
        {"DIMENSION text with the measured value's place",
         Drawing("AC1015", "ANSI_1252", {{0, "DIMENSION"}, {2, "*D1"}, {1, "<> max"}, {0, "DIMENSION"}, {1, "<>"}}),
         {" max"}},
        {"MULTILEADER label, not its leader sections",
         Drawing("AC1027", "ANSI_1252",
                 {{0, "MULTILEADER"}, {300, "CONTEXT_DATA{"}, {304, "label \\Ptwo"}, {302, "LEADER{"},
                  {304, "LEADER_LINE{"}, {305, "}"}, {303, "}"}, {301, "}"}}),
         {"label \ntwo"}},
        {"TEXT control codes", Drawing("AC1015", "ANSI_1252", {{0, "TEXT"}, {1, "30%%d %%p1 %%uunder%%u 5%%%"}}),
         {"30° ±1 under 5%"}},
        {"a keyword only in a layer name", Drawing("AC1015", "ANSI_1252", {{0, "LINE"}, {8, "LayerSecret"}}), {}},
        {"blocks through INSERT, each once, a self-insert ending there, blocks never inserted last",
         Drawing("AC1015", "ANSI_1252",
                 {{0, "INSERT"}, {2, "outer"}, {0, "INSERT"}, {2, "OUTER"}, {0, "TEXT"}, {1, "after"}},
                 {{0, "BLOCK"}, {2, "unused"}, {0, "TEXT"}, {1, "not inserted"}, {0, "ENDBLK"},
                  {0, "BLOCK"}, {2, "inner"}, {0, "TEXT"}, {1, "in inner"}, {0, "INSERT"}, {2, "outer"},
                  {0, "ENDBLK"},
                  {0, "BLOCK"}, {2, "Outer"}, {0, "INSERT"}, {2, "inner"}, {0, "INSERT"}, {2, "Outer"},
                  {0, "MTEXT"}, {1, "in outer"}, {0, "ENDBLK"},
                  {0, "BLOCK"}, {2, "*Paper_Space"}, {0, "TEXT"}, {1, "on paper"}, {0, "ENDBLK"}}),
         {"in inner", "in outer", "after", "on paper", "not inserted"}},
    };
    for (const auto& c : cases) {
        // The same groups are written in both forms, so the expected texts must not depend on
        // whether the drawing is ASCII or binary.
        for (const bool binary : {false, true}) {
            const Outcome outcome = Read(binary ? Binary(c.drawing) : Ascii(c.drawing));
            EXPECT_EQ(outcome.error, DxfError::kNone) << c.name << (binary ? " (binary)" : "");
            EXPECT_EQ(outcome.texts, c.texts) << c.name << (binary ? " (binary)" : "");
        }
    }
}

// R12 binary drawings have one-byte group codes, with 255 before a two-byte one.
TEST(DxfReaderTest, ReadsOneByteGroupCodesOfBinaryR12) {
    // The length is given because the terminator of the literal is added by the next line: 18
    // letters and spaces, CR, LF and 0x1A make 21 bytes, and the NUL makes the sentinel 22.
    std::string bytes("AutoCAD Binary DXF\r\n\x1a", 21);
    bytes.push_back('\0');
    const auto group = [&bytes](int code, const std::string& value) {
        if (code < 255) {
            bytes.push_back(static_cast<char>(code));
        } else {
            // The two bytes after the 255 mark go low byte first: code 1000 is 0x3E8 and becomes
            // FF E8 03.
            bytes += "\xFF";
            bytes.push_back(static_cast<char>(code & 0xFF));
            bytes.push_back(static_cast<char>(code >> 8));
        }
        bytes += value;
        // String values in the binary form end with a NUL instead of a line end, and the next
        // group code follows directly.
        bytes.push_back('\0');
    };
    // Code 1000 is here to exercise the two-byte form; its value "xdata" must be read past without
    // being reported, or the reader would lose its place before ENDSEC.
    for (const auto& g : Groups{{0, "SECTION"}, {2, "ENTITIES"}, {0, "TEXT"}, {1, "one"}, {1000, "xdata"},
                                {0, "ENDSEC"}, {0, "EOF"}}) {
        group(g.first, g.second);
    }
    const Outcome outcome = Read(bytes);
    EXPECT_EQ(outcome.error, DxfError::kNone);
    EXPECT_EQ(outcome.texts, Texts{"one"});
}

// A drawing that streams a huge MTEXT without holding it.
class HugeMText final : public DxfSource {
public:
    explicit HugeMText(uint64_t bytes) : left_(bytes) {}
    int64_t Read(void* buffer, size_t length) override {
        // The head is served alone, so the first call usually returns less than was asked for; the
        // reader must not take a short read for the end.
        if (!head_.empty()) return Give(buffer, length, head_);
        if (left_ == 0) return 0;
        // One continuation group of an MTEXT: 4 bytes of code line, 250 of text and a line feed,
        // 255 in all.
        const std::string chunk = "  3\n" + std::string(250, 'x') + "\n";
        std::string piece;
        // Adds whole groups only, so no group is split between calls. This needs a buffer of at
        // least 255 bytes.
        while (piece.size() + chunk.size() <= length && left_ >= chunk.size()) {
            piece += chunk;
            left_ -= chunk.size();
        }
        // Nothing fitted, so the rest, shorter than one group, is dropped; this call and the later
        // ones return 0, the end of the data.
        if (piece.empty()) left_ = 0;
        return Give(buffer, length, piece);
    }

private:
    // Removes what it hands out from the front of the string, so a head longer than the buffer
    // goes on with the next call.
    static int64_t Give(void* buffer, size_t length, std::string& from) {
        const size_t count = std::min(length, from.size());
        std::memcpy(buffer, from.data(), count);
        from.erase(0, count);
        return static_cast<int64_t>(count);
    }
    // Ends right after the MTEXT marker, so the generated code 3 groups become the text of that
    // entity. The TEXT before it shows that finished texts survive the later error.
    std::string head_ = Ascii({{0, "SECTION"}, {2, "ENTITIES"}, {0, "TEXT"}, {1, "before"}, {0, "MTEXT"}});
    uint64_t left_;
};

TEST(DxfReaderTest, BadInputEndsWithAClearErrorAndKeepsWhatCameBefore) {
    const std::string good = Ascii(Drawing("AC1015", "ANSI_1252", {{0, "TEXT"}, {1, "kept"}}));
    // Leaves out ENDSEC and EOF, so that whatever a case appends is read right after the TEXT
    // group.
    const std::string head = Ascii({{0, "SECTION"}, {2, "ENTITIES"}, {0, "TEXT"}, {1, "kept"}});
    // The binary cases cut this at its tail, where the EOF group takes six bytes: two of code,
    // three letters and a NUL. Taking off 3 leaves the string at "E"; taking off 6 removes the
    // group, and the bytes 00 02 then read as code 512.
    std::string binary = Binary(Drawing("AC1015", "ANSI_1252", {{0, "TEXT"}, {1, "kept"}}));
    const struct {
        const char* name;
        std::string bytes;
        DxfError error;
        Texts texts;
    } cases[] = {
        {"no EOF marker", head, DxfError::kTruncated, {"kept"}},
        {"a group code without value", head + "  0\r\n", DxfError::kTruncated, {"kept"}},
        {"a code line that is no number", head + "zero\r\nTEXT\r\n", DxfError::kBadGroupCode, {"kept"}},
        {"a group code out of range", head + "99999\r\nx\r\n", DxfError::kBadGroupCode, {"kept"}},
        {"an empty code line", head + "\r\nx\r\n", DxfError::kBadGroupCode, {"kept"}},
        {"a value line past the bound", head + "  1\r\n" + std::string(kMaxDxfValueBytes + 1, 'x'),
         DxfError::kLineTooLong, {"kept"}},
        {"not a drawing at all", "PK\x03\x04 binary junk", DxfError::kBadGroupCode, {}},
        {"empty file", "", DxfError::kTruncated, {}},
        {"binary cut inside a string", binary.substr(0, binary.size() - 3), DxfError::kTruncated, {"kept"}},
        {"binary with an unknown group code", binary.substr(0, binary.size() - 6) + std::string("\x00\x02", 2),
         DxfError::kBadGroupCode, {"kept"}},
        {"binary without a group after the sentinel", binary.substr(0, 22), DxfError::kTruncated, {}},
    };
    for (const auto& c : cases) {
        const Outcome outcome = Read(c.bytes);
        EXPECT_EQ(outcome.error, c.error) << c.name;
        EXPECT_EQ(outcome.texts, c.texts) << c.name;
        // Every error that a case can give must also have a message of its own to show, not an
        // empty one.
        EXPECT_STRNE(DxfErrorText(outcome.error), "") << c.name;
    }
    // The complete drawing is the control: it reads without error.
    EXPECT_EQ(Read(good).error, DxfError::kNone);

    // A 1 GiB MTEXT is refused once it passes the item bound, long before its end.
    HugeMText huge(uint64_t(1) << 30);
    Collect sink;
    EXPECT_EQ(ReadDxf(huge, sink), DxfError::kTextTooLong);
    // The refused MTEXT must not be reported in part, while the text before it stays.
    EXPECT_EQ(sink.texts, Texts{"before"});
}

TEST(DxfReaderTest, HeldBlocksAreBounded) {
    // One block of long texts, and many blocks of one short INSERT each: both
    // pass the bound of what is held for INSERTs, the second by bookkeeping alone.
    Groups long_texts = {{0, "BLOCK"}, {2, "big"}};
    const std::string line(250, 'b');
    // Two more texts than fit in the bound by division, so rounding cannot leave the total below
    // it: a bound of 1000 would give 6 texts of 250, or 1500 bytes.
    for (size_t i = 0; i < kMaxDxfHeldBytes / line.size() + 2; ++i) long_texts.insert(long_texts.end(), {{0, "TEXT"}, {1, line}});
    long_texts.push_back({0, "ENDBLK"});
    Groups many_blocks;
    // The names and the INSERT take only a few bytes for each block, so the bound is passed only
    // if a block is charged with about 100 bytes or more on average.
    for (size_t i = 0; i < kMaxDxfHeldBytes / 100; ++i) {
        many_blocks.insert(many_blocks.end(), {{0, "BLOCK"}, {2, std::to_string(i)}, {0, "INSERT"}, {2, "x"}, {0, "ENDBLK"}});
    }
    for (const Groups* blocks : {&long_texts, &many_blocks}) {
        // The entity list is empty, so the error comes from holding the blocks and not from texts
        // reported through an INSERT.
        EXPECT_EQ(Read(Ascii(Drawing("AC1015", "ANSI_1252", {}, *blocks))).error, DxfError::kTooMuchText);
    }
}

TEST(DxfReaderTest, ASinkThatStopsEndsTheReading) {
    MemorySource source(Ascii(Drawing("AC1015", "ANSI_1252", {{0, "TEXT"}, {1, "one"}, {0, "TEXT"}, {1, "two"}})));
    Collect sink(1);
    // A stop asked for by the sink counts as a normal end, so the result is kNone although the
    // drawing was not read to its EOF.
    EXPECT_EQ(ReadDxf(source, sink), DxfError::kNone);
    EXPECT_EQ(sink.texts, Texts{"one"});
}

TEST(DxfReaderTest, ReadsAFileAndRefusesAMissingOne) {
    Collect sink;
    // A file that cannot be opened has its own error, apart from kTruncated, which an empty input
    // gives.
    EXPECT_EQ(ReadDxfFile(NX("/no/such/drawing.dxf"), sink), DxfError::kUnreadable);
}

#if defined(NORVEX_DXF_SAMPLES)
// Drawings saved by drawing programs, kept outside the tree.
TEST(DxfReaderTest, RealDrawingsReportTheirTexts) {
    const std::filesystem::path folder(NORVEX_DXF_SAMPLES);
    // The presence of one sample stands for the whole set; without it the test is skipped rather
    // than failed.
    if (!std::filesystem::exists(folder / "blocks.dxf")) GTEST_SKIP() << "no sample drawings at " << folder;
    const struct {
        const char* file;
        Texts present;
    } cases[] = {
        {"blocks.dxf", {"Sheet No.", "Scale:", "Project Name:", "REVISION"}},
        {"mleader.dxf", {"I am curvy leader ?", "I am leader too", "I am leader"}},
        {"mtext-test.dxf", {}},
    };
    for (const auto& c : cases) {
        Collect sink;
        EXPECT_EQ(ReadDxfFile(TempFolder::Text(folder / c.file), sink), DxfError::kNone) << c.file;
        for (const std::string& text : c.present) {
            // Looks for the texts anywhere in the result, so other texts and their order in the
            // drawing do not matter.
            EXPECT_NE(std::find(sink.texts.begin(), sink.texts.end(), text), sink.texts.end()) << c.file << ": " << text;
        }
        // For the sample with no expected texts, this is the check that something was read from
        // it.
        EXPECT_FALSE(sink.texts.empty()) << c.file;
        // The opening mark of a leader section is structure, not a label, and must not turn up
        // inside a reported text.
        for (const std::string& text : sink.texts) EXPECT_EQ(text.find("LEADER_LINE{"), std::string::npos) << c.file;
    }
}
#endif

}  // namespace
