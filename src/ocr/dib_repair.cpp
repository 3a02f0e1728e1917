// Repair of "dib" files into bitmap files whose pixel offset matches their palette.
#include "ocr/dib_repair.h"

#include <cstring>

#include "platform/platform.h"
#include "readers/text_readers.h"

namespace norvex {

namespace {

constexpr size_t kMinimumDibSize = 54;   // file header + 40-byte information header

uint32_t ReadU32(const uint8_t* bytes) {
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

void PutU32(uint8_t* bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

bool RepairDibBytes(const uint8_t* dib, size_t size, std::vector<uint8_t>& bitmap) {
    if (dib == nullptr || size < kMinimumDibSize || dib[0] != 'B' || dib[1] != 'M') return false;
    const uint32_t bits_per_pixel = uint32_t{dib[28]} | uint32_t{dib[29]} << 8;
    uint32_t palette_entries = 0;
    if (bits_per_pixel <= 8) {
        palette_entries = ReadU32(dib + 46);
        if (palette_entries == 0) palette_entries = 1u << bits_per_pixel;
    }
    bitmap.assign(dib, dib + size);
    // The header's size field is 32 bits wide, as is the pixel offset: both wrap as the format does.
    bitmap[0] = 'B';
    bitmap[1] = 'M';
    PutU32(&bitmap[2], static_cast<uint32_t>(size));
    memset(&bitmap[6], 0, 4);
    PutU32(&bitmap[10], 54 + 4 * palette_entries);
    return true;
}

bool RepairDibFile(const nxstring& source, const nxstring& bitmap_path) {
    WholeFile file;
    if (!ReadWholeFile(source, file) || file.size == 0) return false;
    std::vector<uint8_t> bitmap;
    if (!RepairDibBytes(file.data(), file.size, bitmap)) return false;
    (void)platform::WriteNewFile(bitmap_path, bitmap.data(), bitmap.size());
    return true;
}

}  // namespace norvex
