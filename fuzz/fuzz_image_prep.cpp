// fuzz_image_prep: image decoding, a variant recipe and the 24-bit BMP encoding over mutated small images; every saved variant must pass the OCR companion's bitmap check.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "adapters/leptonica/image_prep.h"
#include "bitmap_check.h"
#include "ocr/dib_repair.h"

namespace {

// Small images only: the fuzzer must not spend its time (or memory) on large pictures.
constexpr uint64_t kMaxFuzzPixels = 256 * 256;

constexpr norvex::ImageRecipe kRecipes[] = {
    norvex::ImageRecipe::kPlain,    norvex::ImageRecipe::kThreshold, norvex::ImageRecipe::kFlipped,
    norvex::ImageRecipe::kTurned90, norvex::ImageRecipe::kTurned180,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte picks the recipe and the page; the rest is the file.
    const norvex::ImageRecipe recipe = kRecipes[data[0] % 5];
    const int page = (data[0] / 5) % 3;
    const uint8_t* image_bytes = data + 1;
    const size_t image_size = size - 1;

    std::vector<uint8_t> repaired;
    if (norvex::RepairDibBytes(image_bytes, image_size, repaired) && repaired.size() != image_size) abort();

    norvex::SourceImage image;
    if (!image.Decode(image_bytes, image_size, page, kMaxFuzzPixels)) {
        if (image.IsValid()) abort();
        return 0;
    }
    if (image.FrameCount() < 1) abort();
    std::vector<uint8_t> bitmap;
    if (image.EncodeVariant(recipe, bitmap)) {
        if (!norvex::CheckBitmap(bitmap.data(), bitmap.size()).empty()) abort();
        if (bitmap.size() < 54 || bitmap[28] != 24) abort();
    }
    return 0;
}
