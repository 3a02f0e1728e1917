// The test a bitmap file passes before the OCR companion decodes it: a BMP whose header fits its size and whose pixels stay within bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace norvex {

// Bitmaps with more pixels than this are refused before any pixel memory exists.
inline constexpr uint64_t kMaxBitmapPixels = uint64_t{64} << 20;

// Empty when `bytes` hold a whole uncompressed (or bit-field) BMP of at most kMaxBitmapPixels
// pixels; otherwise why it is refused ("not a bitmap", "truncated", "too large: …").
std::string CheckBitmap(const uint8_t* bytes, size_t size);

}  // namespace norvex
