// Tests of the MSG route with the companion Tessvar.dll: header items in the record, bodies and attachments matched, outputs removed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/compound_file_builder.h"
#include "support/engine_fixture.h"
#include "support/little_endian.h"
#include "support/log_capture.h"
#include "support/tlv_items.h"
#include "text/convert.h"

using namespace norvex;

namespace {

// An uncompressed ("MELA") compressed-RTF stream: the header the body property always has.
std::string UncompressedRtf(const std::string& rtf) {
    return Le32(static_cast<uint32_t>(rtf.size() + 12)) + Le32(static_cast<uint32_t>(rtf.size())) + "MELA" +
           Le32(0) + rtf;
}

class MsgRouteTest : public EngineFixture {
protected:
    void SetUp() override {
        InitEngine(NORVEX_FLAG_CONTENT_SCAN | NORVEX_FLAG_BUILTIN_DOC_TYPES | NORVEX_FLAG_BUILTIN_IMG_TYPES |
                   NORVEX_FLAG_BUILTIN_ZIP_TYPES);
    }

    int Scan(const nxstring& path) {
        record_.Reset();
        record_.reported_path = path;
        return engine_.ScanFileData(context(), path, record_, 0);
    }

    // The value of the record's item `name`, "(none)" when it has none.
    std::string Item(const char* name) const {
        for (const TlvItem& item : TlvItems(record_.result.data(), record_.result.size())) {
            if (item.name == name) return std::string(item.value.begin(), item.value.end());
        }
        return "(none)";
    }

    // Every file below the work folder, so a test sees anything written outside the temporary root too.
    std::vector<std::string> CompanionFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(work_.path())) {
            if (entry.path().filename().string().rfind("~NXMSG", 0) == 0 || entry.path().filename() == "x.txt") {
                names.push_back(entry.path().string());
            }
        }
        return names;
    }

    nxstring WriteMessage(const std::string& name, CompoundFileBuilder& builder) {
        builder.AddStream("__properties_version1.0", std::string(32, '\0'));
        return Write(name, builder.Build());
    }
};

#if defined(NORVEX_MAIL_SAMPLES)
TEST_F(MsgRouteTest, RealMessagesAreFoundWithTheirHeaderItems) {
    const std::filesystem::path folder = std::filesystem::path(NORVEX_MAIL_SAMPLES) / "msg";
    if (!std::filesystem::exists(folder / "unicode.msg")) GTEST_SKIP() << "no sample messages at " << folder;
    const struct {
        const char* file;
        const char* keyword;   // in the body
        const char* subject;
        const char* from;
        const char* attachment;
    } cases[] = {
        {"strangeDate.msg", "placeholder", " MSG Test File", " ", " "},
        {"unicode.msg", "experiment", " Test for TIF files", " Brian Zhou <brizhou@gmail.com>",
         " import OleFileIO.tif; raised value error.tif"},
    };
    for (const auto& c : cases) {
        engine_.SetKeyword(Utf8ToWide(c.keyword).c_str());
        EXPECT_EQ(Scan(TempFolder::Text(folder / c.file)), 1) << c.file;
        EXPECT_GT(record_.HitCount(c.keyword), 0) << c.file;
        EXPECT_EQ(Item("Subject"), c.subject) << c.file;
        EXPECT_EQ(Item("From"), c.from) << c.file;
        EXPECT_EQ(Item("Attachment"), c.attachment) << c.file;
        EXPECT_TRUE(CompanionFiles().empty()) << c.file;
    }
    EXPECT_EQ(Item("SentOn"), " 2013-11-18 08:26:24");
}
#endif

// Subject, plain body, HTML carried in the compressed RTF body, and an attachment with "..\" in its name.
TEST_F(MsgRouteTest, EveryPartOfAGeneratedMessageIsMatched) {
    const struct {
        const char* keyword;
        const char* where;
    } cases[] = {
        {"Quarterly", "subject"},
        {"bodytext", "plain body"},
        {"rtfonly", "HTML in the compressed RTF body"},
        {"attached", "attachment"},
    };
    CompoundFileBuilder builder;
    builder.AddStream("__substg1.0_0037001F", Utf16Le(u"Quarterly &lt;plan&gt;"))
        .AddStream("__substg1.0_0C1A001F", Utf16Le(u"Ann&nbsp;Lee"))
        .AddStream("__substg1.0_1000001F", Utf16Le(u"the bodytext"))
        .AddStream("__substg1.0_10090102",
                   UncompressedRtf("{\\rtf1\\fromhtml1{\\*\\htmltag <p>}rtfonly{\\*\\htmltag </p>}}"))
        .AddStream("__attach_version1.0_#00000000/__properties_version1.0", std::string(8, '\0'))
        .AddStream("__attach_version1.0_#00000000/__substg1.0_3707001F", Utf16Le(u"a.\\..\\..\\x.txt"))
        .AddStream("__attach_version1.0_#00000000/__substg1.0_37010102", "text that was attached");
    const nxstring path = WriteMessage("generated.msg", builder);
    for (const auto& c : cases) {
        engine_.SetKeyword(Utf8ToWide(c.keyword).c_str());
        EXPECT_EQ(Scan(path), 1) << c.where;
        EXPECT_GT(record_.HitCount(c.keyword), 0) << c.where;
        EXPECT_TRUE(CompanionFiles().empty()) << c.where;
    }
    EXPECT_EQ(Item("Subject"), " Quarterly &lt;plan&gt;");   // the subject keeps its entities
    EXPECT_EQ(Item("From"), " Ann ;Lee");                      // "&nbsp" without its ';' becomes a space
    EXPECT_EQ(Item("To"), " ");
}

TEST_F(MsgRouteTest, AFinishedFileHasItsRemainingOutputsDeletedUnscanned) {
    InitEngine(NORVEX_FLAG_CONTENT_SCAN | NORVEX_FLAG_BUILTIN_DOC_TYPES | NORVEX_FLAG_FIRST_HIT);
    CompoundFileBuilder builder;
    builder.AddStream("__substg1.0_1000001F", Utf16Le(u"secret in the body"))
        .AddStream("__substg1.0_10130102", "<p>secret in the html</p>");
    EXPECT_EQ(Scan(WriteMessage("first.msg", builder)), 1);
    EXPECT_EQ(record_.HitCount("secret"), 1);
    EXPECT_TRUE(CompanionFiles().empty());
}

// The walk pins each file it opened; the companion, another process, still reads the message.
TEST_F(MsgRouteTest, AWalkedMessageIsFound) {
    CompoundFileBuilder builder;
    builder.AddStream("__substg1.0_1000001F", Utf16Le(u"secret in the body"));
    WriteMessage("walked/mail.msg", builder);
    EXPECT_EQ(engine_.ScanPath((FilesFolder() + kPathSeparator + NX("walked")).c_str()), 1);
    EXPECT_EQ(delivered_.size(), 1u);   // the walk delivers only a found file
}

TEST_F(MsgRouteTest, AFileThatIsNoMessageFindsNothing) {
    EXPECT_EQ(Scan(Write("junk.msg", "secret, but not a compound file")), 0);
    EXPECT_EQ(Item("Subject"), "(none)");
    EXPECT_TRUE(CompanionFiles().empty());
}

}  // namespace
