// Tests of Pylith.dll: the bitmap checks, both generations run as programs on rendered text, refused bitmaps, missing language data and the channel reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "adapters/leptonica/image_prep.h"
#include "bitmap_check.h"
#include "protocol/ocr_request.h"
#include "ocr/share_mem.h"
#include "ocr_job.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "support/channel_ring.h"
#include "support/log_capture.h"
#include "support/ocr_channel.h"
#include "support/run_program.h"
#include "support/temp_folder.h"
#include "text/convert.h"

using namespace norvex;

namespace {

using Bytes = std::vector<uint8_t>;

const std::filesystem::path kFixtures = NORVEX_IMAGE_FIXTURES;

// The companions lie beside the test programs, as the build lays them out.
std::filesystem::path TestFolder() { return std::filesystem::path(platform::ExecutablePath()).parent_path(); }

Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// A 24-bit bitmap of the fixture `name`, as the image flow hands it to the companion.
Bytes Bitmap24(const char* name) {
    SourceImage image;
    Bytes bitmap;
    const nxstring path = TempFolder::Text(kFixtures / name);
    if (image.Load(path, GetImageFileTypeW(path))) image.EncodeVariant(ImageRecipe::kPlain, bitmap);
    return bitmap;
}

void PutU32(Bytes& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A bitmap header of `width` × `height` 24-bit pixels followed by `pixel_bytes` bytes.
Bytes BitmapHeader(int32_t width, int32_t height, size_t pixel_bytes, uint32_t compression = 0) {
    Bytes bytes(54 + pixel_bytes, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    PutU32(bytes, 2, static_cast<uint32_t>(bytes.size()));
    PutU32(bytes, 10, 54);
    PutU32(bytes, 14, 40);
    PutU32(bytes, 18, static_cast<uint32_t>(width));
    PutU32(bytes, 22, static_cast<uint32_t>(height));
    bytes[26] = 1;
    bytes[28] = 24;
    PutU32(bytes, 30, compression);
    return bytes;
}

TEST(BitmapCheckTest, WholeBitmapsWithinTheLimitPass) {
    const std::string text = "no picture";
    const struct {
        const char* what;
        Bytes bytes;
        const char* refusal;   // empty: accepted
    } cases[] = {
        {"4 x 2, rows padded to 12 bytes", BitmapHeader(4, 2, 24), ""},
        {"top-down rows", BitmapHeader(4, -2, 24), ""},
        {"one byte short", BitmapHeader(4, 2, 23), "truncated"},
        {"100000 x 100000", BitmapHeader(100000, 100000, 16), "too large: 100000 x 100000 pixels"},
        {"zero width", BitmapHeader(0, 2, 24), "not a bitmap"},
        {"run-length coded", BitmapHeader(4, 2, 24, 1), "compressed bitmaps are not read"},
        {"text", Bytes(text.begin(), text.end()), "not a bitmap"},
        {"empty", Bytes(), "not a bitmap"},
    };
    for (const auto& c : cases) EXPECT_EQ(CheckBitmap(c.bytes.data(), c.bytes.size()), c.refusal) << c.what;
}

TEST(BitmapCheckTest, SpacesBetweenIdeographsAreDropped) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"本 文件 属于 机 密 资 料", "本文件属于机密资料"},
        {"TOP SECRET  plans", "TOP SECRET  plans"},
        {"机密 report 文件", "机密 report 文件"},
        {" 机  密 ", " 机密 "},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(JoinIdeographs(c.in), c.out) << c.in;
}

TEST(OcrCompanionTest, MissingLanguageDataIsOneLogLineAndItsStatus) {
    LogCapture capture;
    Recognizer recognizer;
    EXPECT_EQ(LoadRecognizer(recognizer, "/nonexistent/tessdata"), kOcrLanguageMissing);
    EXPECT_EQ(capture.Count("language data missing: /nonexistent/tessdata/eng.traineddata"), 1u);
    EXPECT_EQ(capture.Count("[E]"), 1u);
    std::string text, error;
    EXPECT_FALSE(recognizer.Recognize(Bitmap24("english.png"), text, error));
}

class Generation6Test : public ::testing::Test {
protected:
    RunResult Run(const std::filesystem::path& bitmap) {
        return RunProgram({(TestFolder() / "res" / "Pylith.dll").u8string(), bitmap.u8string()});
    }
    TempFolder folder_;
};

TEST_F(Generation6Test, WritesTheTextInTheAnsiCodePageBesideTheBitmap) {
    const struct {
        const char* fixture;
        const char* expected;   // UTF-8
    } cases[] = {{"english.png", "TOPSECRET"}, {"chinese.png", "机密"}};
    for (const auto& c : cases) {
        const std::filesystem::path bitmap = folder_.path() / "~NXOCRHW00000A1C.BMP";
        WriteFile(bitmap, Bitmap24(c.fixture));
        EXPECT_EQ(Run(bitmap).status, kOcrDone) << c.fixture;
        const Bytes text = ReadFile(folder_.path() / "~NXOCRHW00000A1C.TXT");
        const std::string ansi(text.begin(), text.end());
        EXPECT_NE(ansi.find(WideToAnsi(Utf8ToWide(c.expected))), std::string::npos) << c.fixture << ": " << ansi;
        EXPECT_TRUE(std::filesystem::exists(bitmap));   // the bitmap stays
    }
}

TEST_F(Generation6Test, RefusesWhatIsNoWholeBitmapAndWritesNothing) {
    const Bytes good = Bitmap24("english.png");
    const std::string text(2000, 'x');
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"text", Bytes(text.begin(), text.end())},
        {"truncated", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2))},
        {"100000 x 100000", BitmapHeader(100000, 100000, 2000)},
    };
    for (const auto& c : cases) {
        const std::filesystem::path bitmap = folder_.path() / "bad.BMP";
        WriteFile(bitmap, c.bytes);
        EXPECT_EQ(Run(bitmap).status, kOcrBitmapRefused) << c.what;
        EXPECT_FALSE(std::filesystem::exists(folder_.path() / "bad.TXT")) << c.what;
    }
    EXPECT_EQ(Run(folder_.path() / "missing.BMP").status, kOcrBitmapRefused);
    EXPECT_EQ(RunProgram({(TestFolder() / "res" / "Pylith.dll").u8string()}).status, kOcrUsage);
}

// Generation 8 serves a channel of the test's own, named on its command line, as an engine names
// the channel of each of its recognisers. The test keeps the companion it starts and ends it by
// its handle; once every holder has closed, none of the channel's objects is left.
class Generation8Test : public ::testing::Test {
protected:
    void SetUp() override {
        UseOwnOcrChannel();
        channel_name_ = ChannelObjectName(ChannelObject::Event).substr(6);   // after "EVENT_"
        channel_ = FileMapOpen();
        ASSERT_NE(channel_, nullptr);
        ASSERT_EQ(answered_.OpenOrCreate(ChannelObjectName(ChannelObject::Event), security_), 0);
        ASSERT_TRUE(ring_.Open());
        ASSERT_EQ(companion_.Start({TempFolder::Text(TestFolder() / "res8" / "Pylith.dll"), channel_name_}), 0);
    }
    void TearDown() override {
        companion_.End();
        if (channel_ != nullptr) channel_->Close();
        delete channel_;
        channel_ = nullptr;
        answered_.Close();
        ring_.event.Close();
        ring_.mutex.Close();
        ring_.memory.Close();
        EXPECT_EQ(ChannelObjectsLeft(channel_name_), std::vector<std::string>{});
    }
    // Writes one request and waits for its answer, the status file "<bitmap>.PST" the companion
    // writes before it signals (other engines on the machine signal the event too); false when
    // none came within 30 s. Without a bitmap only the signal is awaited.
    bool Request(const Bytes& payload, const std::filesystem::path& bitmap = {}) {
        channel_->Lock();
        const int written = channel_->Write(payload.data(), static_cast<uint32_t>(payload.size()));
        channel_->Unlock();
        if (written != 1) return false;
        if (bitmap.empty()) return answered_.Wait(30000);
        const std::filesystem::path status = bitmap.string() + ".PST";
        for (int slice = 0; slice < 300; ++slice) {
            answered_.Wait(100);
            if (std::filesystem::exists(status)) {
                std::filesystem::remove(status);
                return true;
            }
        }
        return false;
    }
    bool Request(const std::filesystem::path& bitmap) { return Request(BuildOcrRequest(TempFolder::Text(bitmap)), bitmap); }
    std::string TextOf(const std::filesystem::path& bitmap) {
        const Bytes bytes = ReadFile(bitmap.string() + ".TXT");
        nxstring wide(bytes.size() / 2, 0);
        for (size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<nxchar>(bytes[2 * i] | bytes[2 * i + 1] << 8);
        return WideToUtf8(wide);
    }

    TempFolder folder_;
    nxstring channel_name_;
    CShareMem* channel_ = nullptr;
    platform::ObjectSecurity security_;
    platform::NamedEvent answered_;
    ChannelRing ring_;
    platform::KeptChild companion_;
};

TEST_F(Generation8Test, AnswersEachRequestWithUtf16TextAndKeepsRunning) {
    const struct {
        const char* fixture;
        const char* expected;
    } cases[] = {{"english.png", "TOPSECRET"}, {"chinese.png", "机密"}, {"blank.png", ""}};
    for (const auto& c : cases) {
        const std::filesystem::path bitmap = folder_.path() / (std::string(c.fixture) + ".BMP");
        WriteFile(bitmap, Bitmap24(c.fixture));
        ASSERT_TRUE(Request(bitmap)) << c.fixture;
        const std::string text = TextOf(bitmap);
        if (*c.expected != 0) EXPECT_NE(text.find(c.expected), std::string::npos) << c.fixture << ": " << text;
        else EXPECT_EQ(text.find_first_not_of(" \n"), std::string::npos) << text;
    }
    // A request that is not understood, and a bitmap that is refused, are answered all the same.
    EXPECT_TRUE(Request(Bytes{1, 2, 3}));
    const std::filesystem::path bad = folder_.path() / "bad.BMP";
    WriteFile(bad, BitmapHeader(100000, 100000, 2000));
    EXPECT_TRUE(Request(bad));   // status file written, no text
    EXPECT_FALSE(std::filesystem::exists(bad.string() + ".TXT"));
}

// A message may wrap around the end of the ring inside its header; the reader takes it whole.
TEST_F(Generation8Test, TakesAMessageThatWrapsInsideItsHeader) {
    const std::filesystem::path bitmap = folder_.path() / "wrap.BMP";
    WriteFile(bitmap, Bitmap24("english.png"));
    // Once the companion has answered a first request the ring is empty; it then restarts 3 bytes
    // before the end of the data area.
    ASSERT_TRUE(Request(bitmap));
    ring_.mutex.Lock();
    EXPECT_EQ(ring_.Field(CShareMem::kUsedField), 0u);
    ring_.SetField(CShareMem::kReadOffsetField, CShareMem::kCapacity - 3);
    ring_.SetField(CShareMem::kWriteOffsetField, CShareMem::kCapacity - 3);
    ring_.mutex.Unlock();
    std::filesystem::remove(bitmap.string() + ".TXT");
    ASSERT_TRUE(Request(bitmap));
    EXPECT_NE(TextOf(bitmap).find("TOPSECRET"), std::string::npos);
    ring_.mutex.Lock();
    EXPECT_EQ(ring_.Field(CShareMem::kUsedField), 0u);
    EXPECT_EQ(ring_.Field(CShareMem::kReadOffsetField), ring_.Field(CShareMem::kWriteOffsetField));
    ring_.mutex.Unlock();
}

// A ring header no writer could leave (a message longer than what is queued) is emptied by
// the reader, which then serves the next request as usual.
TEST_F(Generation8Test, AnImpossibleRingHeaderIsEmptiedAndServingGoesOn) {
    const std::filesystem::path bitmap = folder_.path() / "after.BMP";
    WriteFile(bitmap, Bitmap24("english.png"));
    ASSERT_TRUE(Request(bitmap));   // the companion is serving
    ring_.mutex.Lock();
    const uint32_t at = ring_.Field(CShareMem::kWriteOffsetField);
    const uint8_t header[8] = {0, 0, 0, 0, 0xFF, 0xFF, 0, 0};   // kind 0, 65535 payload bytes
    for (uint32_t i = 0; i < sizeof header; ++i) ring_.data()[(at + i) % CShareMem::kCapacity] = header[i];
    ring_.SetField(CShareMem::kWriteOffsetField, (at + 16) % CShareMem::kCapacity);
    ring_.SetField(CShareMem::kUsedField, 16);
    ring_.mutex.Unlock();
    for (int i = 0; i < 200; ++i) {
        ring_.mutex.Lock();
        const uint32_t used = ring_.Field(CShareMem::kUsedField);
        ring_.mutex.Unlock();
        if (used == 0) break;
        platform::SleepMs(10);
    }
    std::filesystem::remove(bitmap.string() + ".TXT");
    ASSERT_TRUE(Request(bitmap));
    EXPECT_NE(TextOf(bitmap).find("TOPSECRET"), std::string::npos);
}

}  // namespace
