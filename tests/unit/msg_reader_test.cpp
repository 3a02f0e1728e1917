// Tests of the MSG companion's reader: compressed RTF, RTF bodies, property streams and whole messages written out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "compressed_rtf.h"
#include "msg_outputs.h"
#include "msg_reader.h"
#include "rtf_text.h"
#include "support/compound_file_builder.h"
#include "support/little_endian.h"
#include "support/temp_folder.h"

using namespace tessvar;
using norvex::Le32;
using norvex::Utf16Le;

namespace {

// A compressed RTF stream of literals only, closed by the end mark: the form a writer without
// matches produces, with header and CRC as the format wants them.
std::string CompressAsLiterals(const std::string& rtf) {
    std::string data;
    size_t write = 207;   // the pre-loaded dictionary's length
    size_t at = 0;
    for (;;) {
        const size_t literals = std::min<size_t>(8, rtf.size() - at);
        data.push_back(static_cast<char>(literals < 8 ? 1u << literals : 0));
        data.append(rtf, at, literals);
        at += literals;
        write = (write + literals) % 4096;
        if (literals < 8) {
            data.push_back(static_cast<char>(write >> 4));
            data.push_back(static_cast<char>((write & 0xF) << 4));
            break;
        }
    }
    return Le32(static_cast<uint32_t>(data.size() + 12)) + Le32(static_cast<uint32_t>(rtf.size())) +
           "LZFu" + Le32(RtfCrc(data)) + data;
}

std::string Hex(const char* hex) {
    std::string bytes;
    for (const char* p = hex; p[0] != 0 && p[1] != 0; p += (p[2] == ' ' ? 3 : 2)) {
        bytes.push_back(static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16)));
    }
    return bytes;
}

TEST(CompressedRtf, ExpandsWhatWritersWrite) {
    const std::string long_text = "{\\rtf1\\ansi " + std::string(5000, 'x') + " secret}";
    const struct {
        const char* name;
        std::string stream;
        std::string rtf;
    } cases[] = {
        {"the format's first example",
         Hex("2d 00 00 00 2b 00 00 00 4c 5a 46 75 f1 c5 c7 a7 03 00 0a 00 72 63 70 67 31 32 35 42 32 0a f3 20 68 "
             "65 6c 09 00 20 62 77 05 b0 6c 64 7d 0a 80 0f a0"),
         "{\\rtf1\\ansi\\ansicpg1252\\pard hello world}\r\n"},
        {"the format's second example, a run that overlaps itself",
         Hex("1a 00 00 00 1c 00 00 00 4c 5a 46 75 e2 d4 4b 51 41 00 04 20 57 58 59 5a 0d 6e 7d 01 0e b0"),
         "{\\rtf1 WXYZWXYZWXYZWXYZWXYZ}"},
        {"literals beyond the dictionary's size", CompressAsLiterals(long_text), long_text},
        {"an uncompressed stream", Le32(17) + Le32(5) + "MELA" + Le32(0) + "{\\rtf}", "{\\rtf"},
    };
    for (const auto& c : cases) {
        std::string rtf;
        std::string problem;
        EXPECT_TRUE(DecompressRtf(c.stream, &rtf, &problem)) << c.name << ": " << problem;
        EXPECT_EQ(rtf, c.rtf) << c.name;
    }
}

TEST(CompressedRtf, DamagedStreamsAreRefusedWithoutReadingPastThem) {
    const std::string good = CompressAsLiterals("{\\rtf1 secret}");
    std::string bad_crc = good;
    bad_crc[20] ^= 0x20;
    std::string unknown = good;
    unknown.replace(8, 4, "ABCD");
    const struct {
        const char* name;
        std::string stream;
    } cases[] = {
        {"shorter than its header", good.substr(0, 10)},
        {"shorter than its header says", good.substr(0, good.size() - 3)},
        {"a byte changed", bad_crc},
        {"of an unknown kind", unknown},
        {"sizes of 4 GiB", std::string(4, '\xFF') + std::string(4, '\xFF') + "LZFu" + std::string(4, '\0')},
    };
    for (const auto& c : cases) {
        std::string rtf;
        std::string problem;
        EXPECT_FALSE(DecompressRtf(c.stream, &rtf, &problem)) << c.name;
        EXPECT_FALSE(problem.empty()) << c.name;
    }
}

TEST(RtfBody, HtmlMadeBodiesGiveTheirHtmlOthersTheirText) {
    const struct {
        const char* name;
        std::string rtf;
        bool from_html;
        std::string content;
    } cases[] = {
        {"HTML-made",
         "{\\rtf1\\ansi\\fromhtml1 {\\fonttbl{\\f0 Arial;}}{\\*\\htmltag64 <p>}\\htmlrtf {\\b\\htmlrtf0 top "
         "secret\\htmlrtf }\\htmlrtf0{\\*\\htmltag72 </p>}}",
         true, "<p>top secret</p>"},
        {"plain with code page 936", "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0 SimSun;}}\\f0 \\'bb\\'fa\\'c3\\'dc\\par x}",
         false, "机密\r\nx"},
        {"Unicode with stand-ins", "{\\rtf1\\uc1 \\u26426?\\u23494?}", false, "机密"},
        {"hidden destinations", "{\\rtf1{\\*\\generator Writer;}{\\stylesheet{\\s0 Normal;}}plain\\tab text}", false,
         "plain\ttext"},
        {"unbalanced braces", "{\\rtf1 cut {\\b short", false, "cut short"},
        {"binary data", "{\\rtf1 a{\\pict\\bin4 }{\\}}b}", false, "ab"},
        {"no group at all", "plain bytes", false, ""},
    };
    for (const auto& c : cases) {
        const RtfBody body = ReadRtfBody(c.rtf);
        EXPECT_EQ(body.from_html, c.from_html) << c.name;
        EXPECT_EQ(c.from_html ? body.html : body.text, c.content) << c.name;
    }
}

TEST(PropertyStream, FixedValuesAreReadByTagAfterTheHeader) {
    const std::string entry = Le32(0x00390040) + Le32(6) + Le32(0x89ABCDEF) + Le32(0x01CE0000);
    const auto values = ParsePropertyStream(std::string(32, '\0') + entry + entry.substr(0, 9), 32);
    ASSERT_EQ(values.size(), 1u);   // the cut second entry is ignored
    EXPECT_EQ(values.at(0x00390040), 0x01CE000089ABCDEFull);
    EXPECT_TRUE(ParsePropertyStream("short", 32).empty());
    EXPECT_EQ(FormatFileTime(130292367840000000ull), "2013-11-18 08:26:24");
}

// ---- whole messages ----------------------------------------------------------

std::string Properties(size_t header, const std::string& entries = std::string()) {
    return std::string(header, '\0') + entries;
}

std::string LongProperty(uint32_t tag, uint32_t value) {
    return Le32(tag) + Le32(6) + Le32(value) + Le32(0);
}

class MessageOutputsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder_.ok()); }

    // Reads the message, writes its outputs under the prefix "~NXMSG0000ABCD" and returns them by name.
    std::map<std::string, std::string> Outputs(const norvex::CompoundFileBuilder& builder) {
        ole2::Error error;
        const auto file = ole2::CompoundFile::OpenMemory(builder.Build(), &error);
        EXPECT_NE(file, nullptr) << error.message;
        std::map<std::string, std::string> outputs;
        if (file == nullptr) return outputs;
        MsgMessage message;
        std::string problem;
        EXPECT_TRUE(ReadMessage(*file, &message, &problem)) << problem;
        const std::filesystem::path out = folder_.path() / "out";
        std::filesystem::create_directories(out);
        EXPECT_TRUE(WriteMessageOutputs(*file, message, (out / "~NXMSG0000ABCD").string()));
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_.path())) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            outputs[std::filesystem::relative(entry.path(), out).string()] =
                std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return outputs;
    }

    norvex::TempFolder folder_;
};

TEST_F(MessageOutputsTest, UnicodeMessageWithAttachmentsAndAnEmbeddedMessage) {
    norvex::CompoundFileBuilder builder;
    // PR_CLIENT_SUBMIT_TIME 2013-11-18 08:26:24 UTC as a FILETIME.
    builder.AddStream("__properties_version1.0", Properties(32, Le32(0x00390040) + Le32(6) +
                                                                    Le32(0xDE0C3800) + Le32(0x01CEE437)))
        .AddStream("__substg1.0_0037001F", Utf16Le(u"Plan 机密"))
        .AddStream("__substg1.0_0C1A001F", Utf16Le(u"Ann"))
        .AddStream("__substg1.0_5D01001F", Utf16Le(u"ann@example.org"))
        .AddStream("__substg1.0_0E04001F", Utf16Le(u"Bob; Carol"))
        .AddStream("__substg1.0_1000001F", Utf16Le(u"the body\r\nsecond line"))
        .AddStream("__substg1.0_10130102", "<html><body>html body</body></html>")
        .AddStream("__attach_version1.0_#00000000/__properties_version1.0", Properties(8))
        .AddStream("__attach_version1.0_#00000000/__substg1.0_3707001F", Utf16Le(u"a.\\..\\..\\x.docx"))
        .AddStream("__attach_version1.0_#00000000/__substg1.0_37010102", "docx bytes")
        .AddStream("__attach_version1.0_#00000001/__properties_version1.0", Properties(8))
        .AddStream("__attach_version1.0_#00000001/__substg1.0_3701000D/__properties_version1.0", Properties(24))
        .AddStream("__attach_version1.0_#00000001/__substg1.0_3701000D/__substg1.0_0037001F", Utf16Le(u"Inner"))
        .AddStream("__attach_version1.0_#00000001/__substg1.0_3701000D/__substg1.0_1000001F", Utf16Le(u"inner body"));
    const auto outputs = Outputs(builder);
    EXPECT_EQ(outputs.at("~NXMSG0000ABCDMAN.TXT"),
              "From: Ann <ann@example.org>\r\nSentOn: 2013-11-18 08:26:24\r\nTo: Bob; Carol\r\nSubject: Plan 机密\r\n"
              "Attachment: a.\\..\\..\\x.docx; Inner\r\n");
    EXPECT_EQ(outputs.at("~NXMSG0000ABCDTXT_ID0.TXT"), "\xEF\xBB\xBFPlan 机密\r\n\r\nthe body\r\nsecond line");
    EXPECT_EQ(outputs.at("~NXMSG0000ABCDHTM_ID0.HTM"), "<html><body>html body</body></html>");
    // The name's "..\" parts never reach the file system: only its extension is used, inside the folder.
    EXPECT_EQ(outputs.at("~NXMSG0000ABCDATT_ID0.docx"), "docx bytes");
    EXPECT_EQ(outputs.at("~NXMSG0000ABCDTXT_ID1.TXT"), "\xEF\xBB\xBFInner\r\n\r\ninner body");
    EXPECT_EQ(outputs.size(), 5u);
}

TEST_F(MessageOutputsTest, AnsiPropertiesAreReadInTheMessagesCodePage) {
    norvex::CompoundFileBuilder builder;
    builder.AddStream("__properties_version1.0", Properties(32, LongProperty(0x3FFD0003, 936)))
        .AddStream("__substg1.0_0037001E", std::string("\xBB\xFA\xC3\xDC", 4) + std::string(1, '\0'))
        .AddStream("__substg1.0_1000001E", "ansi body");
    const auto outputs = Outputs(builder);
    EXPECT_EQ(outputs.at("~NXMSG0000ABCDTXT_ID0.TXT"), "\xEF\xBB\xBF机密\r\n\r\nansi body");
    EXPECT_NE(outputs.at("~NXMSG0000ABCDMAN.TXT").find("Subject: 机密\r\n"), std::string::npos);
}

TEST_F(MessageOutputsTest, OnlyACompressedRtfBody) {
    const struct {
        const char* name;
        std::string rtf;
        const char* output;
        std::string content;
    } cases[] = {
        {"HTML-made", "{\\rtf1\\fromhtml1{\\*\\htmltag <b>}secret{\\*\\htmltag </b>}}", "~NXMSG0000ABCDHTM_ID0.HTM",
         "\xEF\xBB\xBF<b>secret</b>"},
        {"plain RTF", "{\\rtf1\\ansi plain secret\\par}", "~NXMSG0000ABCDTXT_ID0.TXT",
         "\xEF\xBB\xBFSubject\r\n\r\nplain secret\r\n"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(folder_.path() / "out");
        norvex::CompoundFileBuilder builder;
        builder.AddStream("__properties_version1.0", Properties(32))
            .AddStream("__substg1.0_0037001F", Utf16Le(u"Subject"))
            .AddStream("__substg1.0_10090102", CompressAsLiterals(c.rtf));
        const auto outputs = Outputs(builder);
        ASSERT_EQ(outputs.count(c.output), 1u) << c.name;
        EXPECT_EQ(outputs.at(c.output), c.content) << c.name;
    }
}

TEST(AttachmentExtension, OnlyLettersAndDigitsOfTheFinalComponent) {
    const struct {
        const char* name;
        const char* extension;
    } cases[] = {
        {"report.DOCX", "DOCX"}, {"a.\\..\\..\\x.docx", "docx"}, {"x.d\\..\\evil", "BIN"},
        {"noext", "BIN"},        {"a.t/x/../y", "BIN"},           {"a.verylongextension", "verylong"},
        {"a.p-d.f", "f"},        {"", "BIN"},
    };
    for (const auto& c : cases) EXPECT_EQ(AttachmentExtension(c.name), c.extension) << c.name;
}

}  // namespace
