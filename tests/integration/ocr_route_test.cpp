// Tests of the image routes end to end: rendered text found through Norvex_ParseFile with its page, the optional attempts by their Flag bits, "dib" files, converter pictures, and both OCR generations' rules.
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "adapters/leptonica/image_prep.h"
#include "companion_clients/ocr_process.h"
#include "companion_clients/process_func.h"
#include "platform/process.h"
#include "support/document_builders.h"
#include "support/engine_fixture.h"
#include "support/engine_internals.h"
#include "support/private_companion.h"
#include "support/log_capture.h"
#include "support/ocr_channel.h"
#include "support/sleeper_program.h"
#include "text/convert.h"

using namespace norvex;

namespace {

const std::filesystem::path kFixtures = NORVEX_IMAGE_FIXTURES;

std::vector<uint8_t> ReadFixture(const char* name) {
    std::ifstream in(kFixtures / name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The "PageIndex" of the first match entry of a delivered record; -1 without one.
int PageIndexOf(const std::vector<uint8_t>& record) {
    const std::string bytes(record.begin(), record.end());
    const size_t at = bytes.find("\x09PageIndex");
    if (at == std::string::npos) return -1;
    const size_t value = at + 10 + 1 + 4;
    const uint32_t length = static_cast<uint8_t>(bytes[at + 11]);
    return std::stoi(bytes.substr(value, length));
}

class OcrRouteTest : public EngineFixture {
protected:
    int RecognizersRunning() { return Internals(engine_).recognizers().RunningCount(); }
    int Hw6(const nxstring& bitmap) { return ScanFileDataOCRHw6(route_.context(), record_, bitmap); }
    int Hw8(const nxstring& bitmap) { return ScanFileDataOCRHw8(route_.context(), record_, bitmap); }

    void Init(uint32_t flag) {
        InitEngine(NORVEX_FLAG_CONTENT_SCAN | flag);
        engine_.SetKeyword(NX("\x673A\x5BC6"));   // 机密
    }
    // Norvex_ParseFile on a copy of the fixture; the page index of the delivered record, or -1
    // when nothing was delivered.
    int ParsedPage(const char* fixture, const std::string& name = std::string()) {
        return ParsedImage(name.empty() ? fixture : name, ReadFixture(fixture));
    }
    // The same for an image file `name` of the given bytes.
    int ParsedImage(const std::string& name, const std::vector<uint8_t>& bytes) {
        const nxstring path = Write(name, bytes);
        delivered_.clear();
        const int found = Norvex_ParseFile(handle_, path.c_str(), path.c_str(), 0);
        if (found == 0) return delivered_.empty() ? -1 : -2;
        return delivered_.size() == 1 ? PageIndexOf(delivered_[0]) : -3;
    }
    // A 24-bit bitmap of the fixture in the files folder, as the image flow makes its variants.
    nxstring Bitmap24(const char* fixture, const std::string& name) {
        const nxstring path = Write(name, std::string());
        SourceImage image;
        const nxstring source = TempFolder::Text(kFixtures / fixture);
        EXPECT_TRUE(image.Load(source, GetImageFileTypeW(source)) && image.SaveVariant(ImageRecipe::kPlain, path));
        return path;
    }

    WorkerRoute route_{engine_, context()};
};

TEST_F(OcrRouteTest, RenderedTextIsFoundInEveryImageFormat) {
    Init(0);
    const struct {
        const char* fixture;
        int page;   // -1: not found
    } cases[] = {
        {"english.png", 0}, {"english.jpg", 0}, {"english.bmp", 0}, {"english.gif", 0},
        {"english.tif", 0},   // one page: scanned from the file itself, page index as reset
        {"chinese.png", 0},
        {"pages.tif", 2},     // the keyword on the second of three pages
        {"blank.png", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(ParsedPage(c.fixture), c.page) << c.fixture;
    // No temporary bitmap or result file is left behind.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(WideToUtf8(Internals(engine_).folders().temp_root))) {
        if (entry.is_regular_file()) left.push_back(entry.path().filename().string());
    }
    EXPECT_TRUE(left.empty()) << left.front();
}

TEST_F(OcrRouteTest, TurnedAndFlippedImagesNeedTheirFlagBits) {
    const struct {
        const char* fixture;
        uint32_t flag;
        int16_t turn_angle;
        int page;
    } cases[] = {
        {"turned90.png", 0, 0, -1},
        {"turned90.png", NORVEX_FLAG_OCR_TURNED, 0, 0},
        {"turned90.png", NORVEX_FLAG_OCR_TURNED, 90, -1},   // a turn angle of the host's own stops them
        {"turned180.png", NORVEX_FLAG_OCR_FLIPPED, 0, 0},   // upside down: the recogniser turns it itself
        {"turned180.png", NORVEX_FLAG_OCR_TURNED, 0, 0},    // the 90-degree turn first, then 180
        {"flipped.png", NORVEX_FLAG_OCR_TURNED | NORVEX_FLAG_OCR_THRESHOLD, 0, -1},
        {"flipped.png", NORVEX_FLAG_OCR_FLIPPED, 0, 0},
    };
    for (const auto& c : cases) {
        Init(c.flag);
        Internals(engine_).settings().turn_angle = c.turn_angle;
        EXPECT_EQ(ParsedPage(c.fixture), c.page) << c.fixture << " flag " << c.flag << " angle " << c.turn_angle;
    }
}

// A page of four lines of text stacked from the fixtures (the keyword on the last), grey.
PIX* FixturePage() {
    const std::string english = (kFixtures / "english.png").string(), pages = (kFixtures / "pages.tif").string(),
                      chinese = (kFixtures / "chinese.png").string();
    PIX* lines[] = {pixRead(english.c_str()), pixReadTiff(pages.c_str(), 0), pixReadTiff(pages.c_str(), 2),
                    pixRead(chinese.c_str())};
    int width = 0, height = 0;
    for (PIX*& line : lines) {
        PIX* grey = pixConvertTo8(line, 0);
        pixDestroy(&line);
        line = grey;
        width = std::max(width, static_cast<int>(pixGetWidth(line)));
        height += static_cast<int>(pixGetHeight(line));
    }
    PIX* page = pixCreate(width, height, 8);
    pixSetAll(page);
    int top = 0;
    for (PIX*& line : lines) {
        pixRasterop(page, 0, top, pixGetWidth(line), pixGetHeight(line), PIX_SRC, line, 0, 0);
        top += static_cast<int>(pixGetHeight(line));
        pixDestroy(&line);
    }
    return page;
}

// The PNG bytes of `pix`, which is destroyed.
std::vector<uint8_t> PngOf(PIX* pix) {
    l_uint8* data = nullptr;
    size_t size = 0;
    pixWriteMem(&data, &size, pix, IFF_PNG);
    pixDestroy(&pix);
    std::vector<uint8_t> bytes(data, data + size);
    lept_free(data);
    return bytes;
}

// However a page lies, turned by quarter turns either way or skewed by up to 15 degrees, the
// recogniser reads it upright: no Flag bit of the turned attempts is needed.
TEST_F(OcrRouteTest, TurnedAndSkewedPagesAreFoundAsTheyLie) {
    Init(0);
    PIX* page = FixturePage();
    ASSERT_NE(page, nullptr);
    const struct {
        const char* name;
        int quarter_turns;   // clockwise
        float degrees;       // clockwise skew
    } cases[] = {
        {"turned90cw.png", 1, 0}, {"turned180.png", 2, 0}, {"turned90ccw.png", 3, 0},
        {"skew15cw.png", 0, 15}, {"skew15ccw.png", 0, -15}, {"skew10cw.png", 0, 10},
        {"skew10ccw.png", 0, -10}, {"skew4cw.png", 0, 4},
    };
    for (const auto& c : cases) {
        PIX* turned = c.quarter_turns != 0
                          ? pixRotateOrth(page, c.quarter_turns)
                          : pixRotate(page, c.degrees * 3.14159265f / 180, L_ROTATE_AREA_MAP, L_BRING_IN_WHITE,
                                      pixGetWidth(page), pixGetHeight(page));
        EXPECT_EQ(ParsedImage(c.name, PngOf(turned)), 0) << c.name;
    }
    pixDestroy(&page);
}

TEST_F(OcrRouteTest, DibFilesAreScannedWithTheirPixelOffsetRecomputed) {
    Init(0);
    std::vector<uint8_t> dib = ReadFixture("english.bmp");   // 1 bit per pixel, offset 62
    dib[10] = 200;
    const nxstring path = Write("scan.dib", dib);
    EXPECT_EQ(Norvex_ParseFile(handle_, path.c_str(), path.c_str(), 0), 1);
    dib[0] = 'X';
    const nxstring unsigned_path = Write("other.DIB", dib);
    LogCapture capture;
    EXPECT_EQ(Norvex_ParseFile(handle_, unsigned_path.c_str(), unsigned_path.c_str(), 0), 0);
    EXPECT_FALSE(capture.Contains("[E]"));
}

TEST_F(OcrRouteTest, ConverterPagePicturesReachOcrWithTheirPage) {
    Init(0);
    Bitmap24("english.png", "out/~NXPDF00000A1CIMG_PAGE3_ID1.BMP");
    record_.Reset();
    record_.reported_path = NX("report.pdf");
    EXPECT_EQ(RunOutputScan(NX("pdf"), InFiles("out"), NX("~NXPDF*IMG*.*")), 1);
    EXPECT_EQ(record_.page_index, 3);
    EXPECT_EQ(record_.picture_output, 1u);
    EXPECT_EQ(record_.HitCount("secret"), 1);
}

#if !defined(_WIN32)
// A scanned PDF: the converter (here a shell script in the companion folder) leaves a page
// picture, which the picture step hands to OCR; the hit carries the picture's page.
TEST_F(OcrRouteTest, AScannedPdfPageReachesOcrThroughThePictureStep) {
    Init(NORVEX_FLAG_SCAN_PICTURES);
    const nxstring page = Bitmap24("english.png", "page.BMP");
    const std::filesystem::path companions = work_.path() / "~NXTMP";
    std::filesystem::create_directories(companions);
    const std::filesystem::path script = companions / "Kavrin.dll";
    std::ofstream(script) << "#!/bin/sh\nDST=''\n"
                             "while [ $# -gt 1 ]; do case $1 in /dst_file) DST=$2;; esac; shift; done\n"
                             "cp '" << WideToUtf8(page) << "' \"${DST}IMG_PAGE3_ID1.BMP\"\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const nxstring pdf = Write("scan.pdf", std::string("%PDF-1.4 scanned pages only"));
    delivered_.clear();
    EXPECT_EQ(Norvex_ParseFile(handle_, pdf.c_str(), pdf.c_str(), 0), 1);
    ASSERT_EQ(delivered_.size(), 1u);
    EXPECT_EQ(PageIndexOf(delivered_[0]), 3);
}
#endif

// The same through the real converter: a PDF whose second page is only a picture of text.
TEST_F(OcrRouteTest, AScannedPdfPageIsReadThroughTheConverterAndOcr) {
    Init(NORVEX_FLAG_SCAN_PICTURES);
    UsePrivateCompanion(work_.path(), "Kavrin.dll");
    engine_.SetKeyword(NX("TOPSECRET"));
    const std::vector<uint8_t> jpeg = ReadFixture("english.jpg");
    const nxstring pdf = Write("scan.pdf", documents::Pdf({{documents::PdfPage::kText, "cover page"},
                                                           {documents::PdfPage::kImageOnly, "", std::string(jpeg.begin(), jpeg.end())}}));
    delivered_.clear();
    EXPECT_EQ(Norvex_ParseFile(handle_, pdf.c_str(), pdf.c_str(), 0), 1);
    ASSERT_EQ(delivered_.size(), 1u);
    EXPECT_EQ(PageIndexOf(delivered_[0]), 2);
}

TEST_F(OcrRouteTest, UnknownTypesAndBrokenImagesAreLogged) {
    Init(0);
    const struct {
        const char* name;
        const char* level;
        const char* function;
        const char* line;
    } cases[] = {
        {"drawing.wmf", "E", "CNorvex::ScanFileDataOCR", "GetImageFileTypeW(%s) Failed!\n"},
        {"broken.png", "W", "CNorvex::ScanFileDataOCRHw", "Load(%s) Failed!\n"},
        {"broken.tif", "W", "CNorvex::ScanFileDataOCR", "Load(%s) Failed!\n"},
    };
    for (const auto& c : cases) {
        const nxstring path = Write(c.name, std::string(2000, 'x'));
        LogCapture capture;
        EXPECT_EQ(Norvex_ParseFile(handle_, path.c_str(), path.c_str(), 0), 0) << c.name;
        std::string line = c.line;
        line.replace(line.find("%s"), 2, WideToUtf8(path));
        EXPECT_TRUE(capture.HasMessage(c.level, "norvex", c.function, line)) << c.name << capture.text();
    }
}

// ---- the two generations ----

TEST_F(OcrRouteTest, BitmapsUnder1024BytesGoToNeitherGeneration) {
    Init(0);
    for (size_t size : {size_t{0}, size_t{1023}, size_t{1024}}) {
        const nxstring path = Write("small.BMP", std::string(size, 'B'));
        LogCapture capture;
        EXPECT_EQ(Hw6(path), 0);
        EXPECT_EQ(Hw8(path), 0);
        const std::string line = "File Size Too Small (" + WideToUtf8(path) + ") Failed\n";
        EXPECT_EQ(capture.HasMessage("E", "norvex", "CNorvex::ScanFileDataOCRHw6", line), size < 1024) << size;
        EXPECT_EQ(capture.HasMessage("E", "norvex", "CNorvex::ScanFileDataOCRHw8", line), size < 1024) << size;
    }
    const nxstring missing = InFiles("missing.BMP");
    LogCapture capture;
    EXPECT_EQ(Hw6(missing), 0);
    EXPECT_TRUE(capture.Contains("File Size Too Small"));
}

TEST_F(OcrRouteTest, StaleResultFilesAreNeverScanned) {
    Init(0);
    const nxstring bitmap = Bitmap24("blank.png", "~NXOCRHW00000001.BMP");
    const nxstring stem = InFiles("~NXOCRHW00000001");
    for (const char* ext : {".TXT", ".CHR", ".SIM", ".TRC"}) Write(std::string("~NXOCRHW00000001") + ext, "secret");
    Write("~NXOCRHW00000001.BMP.TXT", "s\0e\0c\0r\0e\0t\0");
    record_.Reset();
    EXPECT_EQ(Hw6(bitmap), 0);
    for (const char* ext : {".TXT", ".CHR", ".SIM", ".TRC"}) {
        EXPECT_FALSE(std::filesystem::exists(WideToUtf8(stem) + ext)) << ext;
    }
    // With the stop flag set neither generation asks the companion, and both clear their files.
    Write("~NXOCRHW00000001.TXT", "secret");
    engine_.RequestStop();
    EXPECT_EQ(Hw6(bitmap), 0);
    EXPECT_EQ(Hw8(bitmap), 0);
    EXPECT_FALSE(std::filesystem::exists(WideToUtf8(stem) + ".TXT"));
    EXPECT_FALSE(std::filesystem::exists(WideToUtf8(bitmap) + ".TXT"));
    EXPECT_EQ(record_.HitCount("secret"), 0);
}

// Generation 8 is started once and then keeps serving; its UTF-16 text is scanned. Another
// process of the same name, which is no recogniser of this engine, changes nothing.
TEST_F(OcrRouteTest, Generation8IsStartedOnceAndServesEveryRequest) {
    Init(0);
    ASSERT_EQ(RecognizersRunning(), 0);
    platform::KeptChild namesake;
    ASSERT_EQ(namesake.Start(SleeperCommand(work_.path() / "other" / "Pylith.dll")), 0);
    const struct {
        const char* fixture;
        const char* keyword_ansi;
        int found;
    } cases[] = {{"english.png", "secret", 1}, {"chinese.png", "\xBB\xFA\xC3\xDC", 1}, {"blank.png", "secret", 0}};
    for (const auto& c : cases) {
        const nxstring bitmap = Bitmap24(c.fixture, "~NXOCRHW00000002.BMP");
        record_.Reset();
        LogCapture capture;
        EXPECT_EQ(Hw8(bitmap), c.found) << c.fixture << capture.text();
        EXPECT_EQ(record_.HitCount(c.keyword_ansi), c.found) << c.fixture;
        EXPECT_EQ(RecognizersRunning(), 1);
        EXPECT_FALSE(std::filesystem::exists(WideToUtf8(bitmap) + ".TXT"));
    }
    // Uninitialisation ends it with the other companions, and its channel's objects are gone.
    const nxstring channel = Internals(engine_).recognizers().ChannelName(0);
    engine_.Uninitialize();
    EXPECT_EQ(RecognizersRunning(), 0);
    EXPECT_EQ(ChannelObjectsLeft(channel), std::vector<std::string>{});
}

// Threads recognising at the same moment each get a recogniser of their own, up to three, and
// each gets the text of its own bitmap.
TEST_F(OcrRouteTest, ThreadsRecogniseSideBySideEachOnItsOwnRecogniser) {
    Init(0);
    const struct {
        const char* fixture;
        const char* keyword_ansi;
        int found;
    } cases[] = {{"english.png", "secret", 1}, {"chinese.png", "\xBB\xFA\xC3\xDC", 1}, {"blank.png", "secret", 0}};
    constexpr int kThreads = 3;
    std::vector<nxstring> bitmaps;
    std::vector<CFileInfo> records(kThreads);
    std::vector<int> results(kThreads, -1);
    for (int i = 0; i < kThreads; ++i) {
        bitmaps.push_back(Bitmap24(cases[i].fixture, "~NXOCRHW0000000" + std::to_string(i) + ".BMP"));
    }
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            WorkerRoute route(engine_, Internals(engine_).parse_contexts()[i]);
            records[i].Reset();
            results[i] = ScanFileDataOCRHw8(route.context(), records[i], bitmaps[i]);
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(results[i], cases[i].found) << cases[i].fixture;
        EXPECT_EQ(records[i].HitCount(cases[i].keyword_ansi), cases[i].found) << cases[i].fixture;
    }
    EXPECT_EQ(RecognizersRunning(), kThreads);
}

}  // namespace
