// The BMP file header, information header and padded bottom-up rows of EncodeBmp24.
#include "bmp_image.h"

#include <cstdint>
#include <cstring>

namespace kavrin {

namespace {

void Put16(std::string& out, uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void Put32(std::string& out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

}  // namespace

std::string EncodeBmp24(const char* rows, int width, int height, int bytes_per_row, int dpi) {
    constexpr uint64_t kHeaderBytes = 14 + 40;
    if (width <= 0 || height <= 0 || bytes_per_row < width * 3) return "";
    const uint64_t padded_row = (static_cast<uint64_t>(width) * 3 + 3) / 4 * 4;
    const uint64_t pixel_bytes = padded_row * static_cast<uint64_t>(height);
    if (kHeaderBytes + pixel_bytes > 0x7FFFFFFF) return "";
    std::string bmp;
    bmp.reserve(static_cast<size_t>(kHeaderBytes + pixel_bytes));
    // File header.
    bmp += "BM";
    Put32(bmp, static_cast<uint32_t>(kHeaderBytes + pixel_bytes));
    Put32(bmp, 0);
    Put32(bmp, static_cast<uint32_t>(kHeaderBytes));
    // Information header: a positive height means the rows run from the bottom up.
    const uint32_t pixels_per_metre = static_cast<uint32_t>(dpi * 10000 / 254);
    Put32(bmp, 40);
    Put32(bmp, static_cast<uint32_t>(width));
    Put32(bmp, static_cast<uint32_t>(height));
    Put16(bmp, 1);    // planes
    Put16(bmp, 24);   // bits per pixel
    Put32(bmp, 0);    // no compression
    Put32(bmp, static_cast<uint32_t>(pixel_bytes));
    Put32(bmp, pixels_per_metre);
    Put32(bmp, pixels_per_metre);
    Put32(bmp, 0);    // colours used: all
    Put32(bmp, 0);    // important colours: all
    const size_t row_bytes = static_cast<size_t>(width) * 3;
    const std::string padding(static_cast<size_t>(padded_row) - row_bytes, '\0');
    for (int y = height - 1; y >= 0; --y) {
        bmp.append(rows + static_cast<size_t>(y) * static_cast<size_t>(bytes_per_row), row_bytes);
        bmp += padding;
    }
    return bmp;
}

}  // namespace kavrin
