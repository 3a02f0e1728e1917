// Checks of a BMP file's headers against its size and the pixel limit, read from the bytes alone.
#include "bitmap_check.h"

#include <cstdlib>

namespace norvex {

namespace {

// Decides from a BMP's headers and its size whether it may be decoded, without reading a pixel.
// The checks run from signature and header size through dimensions and compression to the extent
// of the pixel data, because the later sums rely on ranges the earlier checks have set.
constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kMinInfoHeaderSize = 40;
constexpr uint32_t kUncompressed = 0;
constexpr uint32_t kBitFields = 3;

uint32_t U16(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8; }
uint32_t U32(const uint8_t* p) { return U16(p) | U16(p + 2) << 16; }

}  // namespace

std::string CheckBitmap(const uint8_t* bytes, size_t size) {
    if (bytes == nullptr || size < kFileHeaderSize + kMinInfoHeaderSize || bytes[0] != 'B' || bytes[1] != 'M') {
        return "not a bitmap";
    }
    const uint8_t* info = bytes + kFileHeaderSize;
    const uint32_t info_size = U32(info);
    if (info_size < kMinInfoHeaderSize || kFileHeaderSize + info_size > size) return "not a bitmap";
    const int64_t width = static_cast<int32_t>(U32(info + 4));
    // A negative height marks rows stored top down. Widening before taking the magnitude lets even
    // -2147483648 have one.
    const int64_t height = std::llabs(static_cast<int32_t>(U32(info + 8)));
    const uint32_t bits = U16(info + 14);
    const uint32_t compression = U32(info + 16);
    if (width <= 0 || height <= 0) return "not a bitmap";
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return "not a bitmap";
    if (compression != kUncompressed && compression != kBitFields) return "compressed bitmaps are not read";
    if (uint64_t(width) * uint64_t(height) > kMaxBitmapPixels) {
        return "too large: " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
    }
    // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, and (120 + 31) / 32 * 4 =
    // 16 bytes.
    const uint64_t row = (uint64_t(width) * bits + 31) / 32 * 4;
    const uint64_t pixel_offset = U32(bytes + 10);
    if (pixel_offset < kFileHeaderSize + info_size || pixel_offset + row * uint64_t(height) > size) {
        return "truncated";
    }
    return std::string();
}

}  // namespace norvex
