// Tests of the PST route: a real store read end to end, damaged stores read as far as they go, files that are no store.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/engine_fixture.h"
#include "support/log_capture.h"
#if NORVEX_HAS_LIBPFF
#include <map>

#include "adapters/libpff/pst_reader.h"
#include "support/ocr_channel.h"
#endif
#include "text/convert.h"

using namespace norvex;

namespace {

constexpr uint32_t kTypeLists =
    NORVEX_FLAG_CONTENT_SCAN | NORVEX_FLAG_BUILTIN_DOC_TYPES | NORVEX_FLAG_BUILTIN_IMG_TYPES | NORVEX_FLAG_BUILTIN_ZIP_TYPES;

class PstRouteTest : public EngineFixture {
protected:
    void Init(uint32_t flag) { InitEngine(flag); }

    int Scan(const nxstring& path) {
        record_.Reset();
        record_.reported_path = path;
        return engine_.ScanFileData(context(), path, record_, 0);
    }

    // Names in the temporary root that a store scan left behind.
    std::vector<std::string> LeftInTempRoot() {
        std::vector<std::string> names;
        const std::filesystem::path root(WideToUtf8(Internals(engine_).folders().temp_root));
        for (const auto& entry : std::filesystem::directory_iterator(root)) {
            if (entry.path().filename().string().rfind("~NXPST", 0) == 0) names.push_back(entry.path().filename().string());
        }
        return names;
    }
};

TEST_F(PstRouteTest, AFileThatIsNoStoreLogsTheReadersErrorAndFindsNothing) {
    Init(kTypeLists);
    LogCapture capture;
    EXPECT_EQ(Scan(Write("mail.pst", "secret, but no store at all")), 0);
    EXPECT_TRUE(capture.Contains("exception = ")) << capture.text();
    EXPECT_EQ(record_.HitCount("secret"), 0);
}

#if NORVEX_HAS_LIBPFF && defined(NORVEX_MAIL_SAMPLES)

class RealStoreTest : public PstRouteTest {
protected:
    // The store's pictures go to the OCR route: through a channel of this program's own, so
    // that other programs' OCR exchanges never make it wait.
    static void SetUpTestSuite() { UseOwnOcrChannel(); }
    void SetUp() override {
        sample_ = std::filesystem::path(NORVEX_MAIL_SAMPLES) / "pst" / "outlook.pst";
        if (!std::filesystem::exists(sample_)) GTEST_SKIP() << "no sample store at " << sample_;
        std::ifstream in(sample_, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::filesystem::path sample_;
    std::string bytes_;
};

// The two messages the folder tree reaches hold "Welcome" eleven times each (subject and plain body).
constexpr int kWelcomeHits = 22;

TEST_F(RealStoreTest, SubjectsAndBodiesOfEveryFolderAreMatched) {
    Init(kTypeLists);
    const struct {
        const char* keyword;
        int found;
    } cases[] = {
        // Keywords add up, so the one that must not be found comes first.
        {"Zyzzyva", 0},
        {"Welcome", 1},       // the subjects "Welcome to Microsoft Office Outlook 2003"
        {"Streamlined", 1},   // the plain bodies only
    };
    for (const auto& c : cases) {
        engine_.SetKeyword(Utf8ToWide(c.keyword).c_str());
        EXPECT_EQ(Scan(TempFolder::Text(sample_)), c.found) << c.keyword;
        EXPECT_EQ(record_.HitCount(c.keyword) > 0, c.found == 1) << c.keyword;
    }
    EXPECT_EQ(record_.HitCount("Welcome"), kWelcomeHits);
    EXPECT_TRUE(LeftInTempRoot().empty());
}

TEST_F(RealStoreTest, FirstHitModeEndsTheWalkAtTheFirstHit) {
    Init(kTypeLists | NORVEX_FLAG_FIRST_HIT);
    engine_.SetKeyword(NX("Welcome"));
    EXPECT_EQ(Scan(TempFolder::Text(sample_)), 1);
    EXPECT_EQ(record_.HitCount("Welcome"), 1);
}

// The eleven picture attachments of each of the two messages reach the per-file scan only with the mail-images bit;
// each is written under the worker's tag and deleted after its scan. The file name match
// shows them: a scanned attachment's name holds the tag.
TEST_F(RealStoreTest, PictureAttachmentsAreScannedOnlyWithTheMailImagesBit) {
    Init(kTypeLists);
    engine_.SetKeyword(NX("NXPST"));
    for (const uint32_t mail_images : {0u, unsigned{NORVEX_FLAG_MAIL_IMAGES}}) {
        Internals(engine_).settings().flag = kTypeLists | NORVEX_FLAG_FILE_NAME_MATCH | mail_images;
        Scan(TempFolder::Text(sample_));
        EXPECT_EQ(record_.HitCount("NXPST") > 0, mail_images != 0);
        EXPECT_TRUE(LeftInTempRoot().empty());
    }
}

// Truncated stores and stores with a block overwritten: every one is read as far as it goes,
// never a crash, never a file left behind; what was read before the damage stays found.
TEST_F(RealStoreTest, DamagedStoresAreReadAsFarAsTheyGo) {
    // Pictures stay out: each would go through recognition, for every damaged copy.
    Init(kTypeLists);
    engine_.SetKeyword(NX("Welcome"));
    int partly_read = 0;
    auto scan_damaged = [&](const std::string& name, const std::string& bytes) {
        LogCapture capture;
        const int found = Scan(Write(name, bytes));
        const int hits = record_.HitCount("Welcome");
        EXPECT_LE(hits, kWelcomeHits) << name;
        EXPECT_EQ(found, hits > 0 ? 1 : 0) << name;
        if (hits > 0 && capture.Contains("CNorvex::ScanFileDataPST")) ++partly_read;
        EXPECT_TRUE(LeftInTempRoot().empty()) << name;
    };
    for (size_t cut = bytes_.size() / 8; cut < bytes_.size(); cut += bytes_.size() / 8) {
        scan_damaged("cut" + std::to_string(cut) + ".pst", bytes_.substr(0, cut));
    }
    for (size_t at = 0x4000; at + 0x1000 <= bytes_.size(); at += 0x2000) {
        std::string damaged = bytes_;
        damaged.replace(at, 0x1000, 0x1000, '\xAA');
        scan_damaged("over" + std::to_string(at) + ".pst", damaged);
    }
    EXPECT_GT(partly_read, 0) << "no damaged store was read in part";
}

#endif

#if NORVEX_HAS_LIBPFF
// Mail clients set one, both or neither file-name property of an attachment: the name falls
// back to the display name, and a name without an extension takes the extension property, so
// that an attached document is still scanned by its type.
TEST(PstAttachmentName, FallsBackToTheDisplayNameAndTheExtensionProperty) {
    struct Case {
        std::map<uint32_t, nxstring> properties;
        nxstring name;
    };
    const Case cases[] = {
        {{{pst::kTagAttachLongFilename, NX("Quarterly report.docx")}, {pst::kTagAttachFilename, NX("QUARTE~1.DOC")}},
         NX("Quarterly report.docx")},
        {{{pst::kTagAttachLongFilename, NX("")}, {pst::kTagAttachFilename, NX("QUARTE~1.DOC")}}, NX("QUARTE~1.DOC")},
        {{{pst::kTagDisplayName, NX("report.docx")}}, NX("report.docx")},
        {{{pst::kTagDisplayName, NX("Quarterly report")}, {pst::kTagAttachExtension, NX(".docx")}},
         NX("Quarterly report.docx")},
        {{{pst::kTagAttachFilename, NX("report")}, {pst::kTagAttachExtension, NX("xlsx")}}, NX("report.xlsx")},
        {{{pst::kTagDisplayName, NX("Picture")}}, NX("Picture")},
        {{{pst::kTagAttachExtension, NX(".docx")}}, NX("")},
    };
    for (const Case& c : cases) {
        const nxstring name = pst::ChooseAttachmentName([&](uint32_t tag) {
            const auto it = c.properties.find(tag);
            return it == c.properties.end() ? nxstring() : it->second;
        });
        EXPECT_EQ(WideToUtf8(name), WideToUtf8(c.name));
    }
}
#endif

}  // namespace
