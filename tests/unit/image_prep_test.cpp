// Tests of image preparation: the type ids, the byte-exact "dib" repair, the 24-bit variants and the refusal of oversized or broken images.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "adapters/leptonica/image_prep.h"
#include "ocr/dib_repair.h"
#include "support/temp_folder.h"
#include "text/convert.h"

using namespace norvex;

namespace {

using Bytes = std::vector<uint8_t>;

// Stores the low 16 bits with the low byte first and drops the rest, as the fields of a bitmap
// header are little-endian. There is no bounds check, so `at + 1` must lie inside the vector. The
// value 12345 (0x3039) is written as 39 30.
void PutU16(Bytes& bytes, size_t at, uint32_t value) {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}
// Low half first, so all four bytes end up little-endian: 0x01020304 becomes 04 03 02 01.
void PutU32(Bytes& bytes, size_t at, uint32_t value) {
    PutU16(bytes, at, value & 0xFFFF);
    PutU16(bytes, at + 2, value >> 16);
}
// The high byte is widened to uint32_t before the shift, which keeps the arithmetic unsigned. U32
// relies on this when it moves the upper half up by 16. Neither reader checks bounds, so tests
// assert the size first.
uint32_t U16(const Bytes& bytes, size_t at) { return bytes[at] | uint32_t{bytes[at + 1]} << 8; }
uint32_t U32(const Bytes& bytes, size_t at) { return U16(bytes, at) | U16(bytes, at + 2) << 16; }

// A bitmap file of `width` × `height` pixels at `bits` per pixel with `colours_used` palette
// entries declared, a wrong pixel offset and `pixel_bytes` bytes of pixels (palette included).
Bytes Bitmap(int32_t width, int32_t height, uint32_t bits, uint32_t colours_used, size_t pixel_bytes) {
    // 54 is the 14-byte file header plus the 40-byte info header. The 0x5A fill gives the header
    // fields not set below a value other than 0, so a repair that cleared them would show up in
    // the comparison from byte 14 on.
    Bytes bytes(54 + pixel_bytes, 0x5A);
    bytes[0] = 'B';
    bytes[1] = 'M';
    PutU32(bytes, 2, 12345);    // a size that does not match
    PutU32(bytes, 6, 0x01020304);   // reserved words that are not 0
    PutU32(bytes, 10, 999);     // a pixel offset that does not match
    // The info header starts at byte 14 with its own size. Its width is at 18, height at 22,
    // planes at 26, depth at 28, compression at 30 and palette count at 46.
    PutU32(bytes, 14, 40);
    PutU32(bytes, 18, static_cast<uint32_t>(width));
    PutU32(bytes, 22, static_cast<uint32_t>(height));
    PutU16(bytes, 26, 1);
    PutU16(bytes, 28, bits);
    PutU32(bytes, 30, 0);
    PutU32(bytes, 46, colours_used);
    return bytes;
}

// A file that cannot be opened gives an empty vector rather than an error, so callers notice it
// through the size. Binary mode keeps line-end bytes untranslated.
Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(DibRepairTest, NewFileHeaderAndTheRestUnchanged) {
    // The expected offset is 54 plus 4 bytes per palette entry. With no count declared, the depth
    // decides: 1 bit gives 2 entries (62), 4 bits 16 (118), 8 bits 256 (1078). A declared count of
    // 16 at 8 bits gives 118, while at 24 bits a count of 7 adds nothing.
    const struct {
        uint32_t bits;
        uint32_t colours_used;
        uint32_t pixel_offset;
    } cases[] = {
        {1, 0, 62}, {4, 0, 118}, {8, 16, 118}, {8, 0, 1078}, {24, 0, 54}, {24, 7, 54}, {32, 0, 54},
    };
    for (const auto& c : cases) {
        // Each input is 154 bytes long. The 8-bit case without a count expects offset 1078, past
        // the end of the data, and still succeeds, so the repair does not measure the offset
        // against the length.
        const Bytes dib = Bitmap(4, 4, c.bits, c.colours_used, 100);
        Bytes bitmap;
        ASSERT_TRUE(RepairDibBytes(dib.data(), dib.size(), bitmap)) << c.bits;
        ASSERT_EQ(bitmap.size(), dib.size());
        EXPECT_EQ(bitmap[0], 'B');
        EXPECT_EQ(bitmap[1], 'M');
        EXPECT_EQ(U32(bitmap, 2), dib.size());
        EXPECT_EQ(U32(bitmap, 6), 0u);
        EXPECT_EQ(U32(bitmap, 10), c.pixel_offset) << c.bits << " bits, " << c.colours_used << " colours";
        // Only the 14-byte file header may differ. This form of std::equal reads as many bytes
        // from `bitmap` as from `dib`, which is why equal sizes are asserted above.
        EXPECT_TRUE(std::equal(dib.begin() + 14, dib.end(), bitmap.begin() + 14));
    }
}

TEST(DibRepairTest, ShortOrUnsignedFilesAreNotBitmaps) {
    Bytes bitmap;
    Bytes short_file = Bitmap(4, 4, 24, 0, 0);
    // One byte short of the two headers, with the signature still in place, so only the length can
    // cause the refusal.
    short_file.pop_back();   // 53 bytes
    EXPECT_FALSE(RepairDibBytes(short_file.data(), short_file.size(), bitmap));
    Bytes unsigned_file = Bitmap(4, 4, 24, 0, 100);
    // At 154 bytes the file is long enough, which leaves the signature as the only reason to
    // refuse it.
    unsigned_file[0] = 'X';
    EXPECT_FALSE(RepairDibBytes(unsigned_file.data(), unsigned_file.size(), bitmap));

    TempFolder folder;
    const std::filesystem::path source = folder.path() / "a.dib", target = folder.path() / "a.BMP";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before RepairDibFile opens it. The 60 bytes written still cover both headers.
    std::ofstream(source, std::ios::binary).write(reinterpret_cast<const char*>(unsigned_file.data()), 60);
    EXPECT_FALSE(RepairDibFile(TempFolder::Text(source), TempFolder::Text(target)));
    // A refused source must not leave a target behind, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_FALSE(RepairDibFile(TempFolder::Text(folder.path() / "missing.dib"), TempFolder::Text(target)));

    const Bytes good = Bitmap(4, 4, 8, 16, 200);
    std::ofstream(source, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(good.data()), static_cast<std::streamsize>(good.size()));
    ASSERT_TRUE(RepairDibFile(TempFolder::Text(source), TempFolder::Text(target)));
    const Bytes written = ReadFile(target);
    ASSERT_EQ(written.size(), good.size());
    // 16 declared colours at 8 bits put the pixels at 54 + 16 × 4 = 118, the same result as from
    // the in-memory form.
    EXPECT_EQ(U32(written, 10), 118u);
}

#if NORVEX_HAS_LEPTONICA

const std::filesystem::path kFixtures = NORVEX_IMAGE_FIXTURES;

TEST(ImagePrepTest, TypeIdsByExtension) {
    // Case does not matter. Id 0 stands for no known type: no extension, a lone dot, or an
    // extension such as wmf or emf.
    const struct {
        const nxchar* path;
        uint32_t id;
    } cases[] = {
        {NX("a.tif"), kTiffTypeId}, {NX("A.TIFF"), kTiffTypeId}, {NX("x/~NXOCRHW00000A1C.BMP"), 1},
        {NX("a.gif"), 2},           {NX("a.jpeg"), 3},           {NX("a.JPG"), 3},
        {NX("a.png"), 4},           {NX("noext"), 0},            {NX("a.wmf"), 0},
        {NX("a.emf"), 0},           {NX("a."), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(GetImageFileTypeW(c.path), c.id) << WideToUtf8(c.path);
}

// Every variant is a 24-bit bitmap, whatever the source's depth; turns swap the sides.
TEST(ImagePrepTest, VariantsAreTwentyFourBitBitmaps) {
    for (const char* name : {"english.bmp", "english.png", "english.gif", "english.jpg", "pages.tif"}) {
        const nxstring path = TempFolder::Text(kFixtures / name);
        SourceImage image;
        ASSERT_TRUE(image.Load(path, GetImageFileTypeW(path))) << name;
        const struct {
            ImageRecipe recipe;
            bool turned;
        } recipes[] = {
            {ImageRecipe::kPlain, false},    {ImageRecipe::kThreshold, false}, {ImageRecipe::kFlipped, false},
            {ImageRecipe::kTurned90, true},  {ImageRecipe::kTurned180, false},
        };
        // The plain variant supplies the sides to compare with, so the test needs no fixture
        // dimensions of its own.
        Bytes plain;
        ASSERT_TRUE(image.EncodeVariant(ImageRecipe::kPlain, plain));
        for (const auto& r : recipes) {
            Bytes bitmap;
            ASSERT_TRUE(image.EncodeVariant(r.recipe, bitmap)) << name;
            // Must stay fatal, because the header reads below do not check bounds.
            ASSERT_GE(bitmap.size(), 54u);
            EXPECT_EQ(U16(bitmap, 28), 24u) << name;
            // After a quarter turn the new width equals the plain height. A half turn keeps the
            // width.
            EXPECT_EQ(U32(bitmap, 18), r.turned ? U32(plain, 22) : U32(plain, 18)) << name;
        }
    }
}

TEST(ImagePrepTest, PagesOfATiffAndOfOtherFormats) {
    const struct {
        const char* name;
        int frames;
    } cases[] = {{"pages.tif", 3}, {"english.tif", 1}, {"english.gif", 1}, {"english.png", 1}};
    for (const auto& c : cases) {
        const nxstring path = TempFolder::Text(kFixtures / c.name);
        SourceImage image;
        ASSERT_TRUE(image.Load(path, GetImageFileTypeW(path))) << c.name;
        EXPECT_EQ(image.FrameCount(), c.frames) << c.name;
    }
    TempFolder folder;
    const nxstring tiff = TempFolder::Text(kFixtures / "pages.tif");
    const nxstring page = TempFolder::Text(folder.path() / "~NXOCR00000001.BMP");
    // Page indexes start at 0, so a file of three pages accepts 0 to 2 and refuses 3. A format
    // with a single page refuses index 1 in the same way.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(ExtractPage(tiff, kTiffTypeId, i, page)) << i;
    EXPECT_FALSE(ExtractPage(tiff, kTiffTypeId, 3, page));
    EXPECT_FALSE(ExtractPage(TempFolder::Text(kFixtures / "english.png"), 4, 1, page));
}

// damaged_first_page.tif (fuzz_image_prep found it): its second page reads, though counting the
// pages from the first stops at once. A page that decodes is always among the frames.
TEST(ImagePrepTest, ADecodedPageIsCountedWhenTheFirstPageIsDamaged) {
    std::ifstream in(kFixtures / "damaged_first_page.tif", std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    SourceImage image;
    ASSERT_TRUE(image.Decode(bytes.data(), bytes.size(), 1, kMaxImagePixels));
    EXPECT_GE(image.FrameCount(), 2);
}

// Headers claiming huge images are refused before any pixel memory exists (the sanitizer
// build would report a failed allocation of 30 GB); broken files are refused without a crash.
TEST(ImagePrepTest, OversizedTruncatedAndForeignFilesAreRefused) {
    Bytes huge = Bitmap(100000, 100000, 24, 0, 64);
    PutU32(huge, 10, 54);
    Bytes truncated = Bitmap(500, 500, 24, 0, 64);
    PutU32(truncated, 10, 54);
    const Bytes png = ReadFile(kFixtures / "english.png");
    const Bytes cut_png(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2));
    // A GIF whose logical screen and first frame claim 65535 × 65535 pixels.
    Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0,
                 0x2C, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 2, 2, 0x4C, 0x01, 0, 0x3B};
    const std::string text = "plain text, no picture at all";
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"huge bitmap", huge}, {"truncated bitmap", truncated}, {"cut png", cut_png},
        {"huge gif", gif},     {"text", Bytes(text.begin(), text.end())}, {"empty", Bytes()},
    };
    for (const auto& c : cases) {
        SourceImage image;
        EXPECT_FALSE(image.Decode(c.bytes.data(), c.bytes.size(), 0, kMaxImagePixels)) << c.what;
        EXPECT_FALSE(image.IsValid()) << c.what;
        Bytes bitmap;
        EXPECT_FALSE(image.EncodeVariant(ImageRecipe::kPlain, bitmap)) << c.what;
    }
    SourceImage image;
    EXPECT_TRUE(image.Decode(png.data(), png.size(), 0, kMaxImagePixels));
    EXPECT_FALSE(image.Decode(png.data(), png.size(), 0, 1000));   // a lower limit of the caller's
}

// One GIF frame of `width` × `height` pixels of colour 0: LZW codes at code size 2, a clear code
// before every pixel keeping each code 3 bits wide, in sub-blocks of at most 255 bytes.
Bytes GifFrame(uint16_t width, uint16_t height) {
    Bytes frame(11, 0);
    frame[0] = 0x2C;
    PutU16(frame, 5, width);
    PutU16(frame, 7, height);
    frame[10] = 2;
    Bytes codes;
    uint32_t bits = 0, count = 0;
    for (uint32_t i = 0; i < uint32_t{width} * height; ++i) {
        bits |= 4u << count;   // clear, then pixel 0
        count += 6;
        for (; count >= 8; count -= 8, bits >>= 8) codes.push_back(static_cast<uint8_t>(bits));
    }
    if (count > 0) codes.push_back(static_cast<uint8_t>(bits));
    for (size_t at = 0; at < codes.size(); at += 255) {
        const size_t length = std::min<size_t>(255, codes.size() - at);
        frame.push_back(static_cast<uint8_t>(length));
        frame.insert(frame.end(), codes.begin() + static_cast<std::ptrdiff_t>(at),
                     codes.begin() + static_cast<std::ptrdiff_t>(at + length));
    }
    frame.push_back(0);
    return frame;
}

// A comment extension whose first sub-block is empty, then one sub-block of one byte: the GIF
// decoder reads both as one extension.
const Bytes kEmptyFirstSubBlock = {0x21, 0xFE, 0x00, 0x01, 0xAA, 0x00};

// A 1 × 1 screen with a black-and-white palette, the blocks given, the trailer.
Bytes GifFile(const std::vector<Bytes>& blocks) {
    Bytes file = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF};
    for (const Bytes& block : blocks) file.insert(file.end(), block.begin(), block.end());
    file.push_back(0x3B);
    return file;
}

// The GIF decoder allocates every frame of the file before decoding it and keeps them all: the
// frames found as the decoder finds them count together against the limit.
TEST(ImagePrepTest, GifFramesCountTogetherAgainstTheLimit) {
    constexpr uint64_t kLimit = 1000;
    const struct {
        const char* what;
        Bytes file;
        bool decodes;
    } cases[] = {
        {"two frames within the limit", GifFile({GifFrame(20, 20), GifFrame(20, 20)}), true},
        {"two frames above it together", GifFile({GifFrame(20, 20), GifFrame(30, 30)}), false},
        {"a large frame after an extension with an empty first sub-block",
         GifFile({GifFrame(20, 20), kEmptyFirstSubBlock, GifFrame(40, 40)}), false},
        {"a small frame after such an extension", GifFile({GifFrame(20, 20), kEmptyFirstSubBlock, GifFrame(5, 5)}),
         true},
    };
    for (const auto& c : cases) {
        SourceImage image;
        EXPECT_EQ(image.Decode(c.file.data(), c.file.size(), 0, kLimit), c.decodes) << c.what;
    }
}

#else

TEST(ImagePrepTest, WithoutTheImageLibraryNoTypeIsKnown) {
    for (const nxchar* path : {NX("a.tif"), NX("a.bmp"), NX("a.png")}) EXPECT_EQ(GetImageFileTypeW(path), 0u);
    SourceImage image;
    // Even with the PNG id given by hand, loading fails in a build without the library.
    EXPECT_FALSE(image.Load(NX("a.png"), 4));
    EXPECT_FALSE(image.IsValid());
}

#endif

}  // namespace
