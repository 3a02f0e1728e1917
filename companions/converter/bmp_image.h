// A 24-bit BMP file made from rows of blue-green-red pixels.
#pragma once

#include <string>

namespace kavrin {

// The bytes of a bottom-up 24-bit BMP of `width` × `height` pixels taken from `rows` (top row
// first, `bytes_per_row` apart, three bytes per pixel in blue, green, red order), with each
// row padded to four bytes and `dpi` recorded as its resolution. Empty when the size does not
// fit the format.
std::string EncodeBmp24(const char* rows, int width, int height, int bytes_per_row, int dpi);

}  // namespace kavrin
