// The reference for the byte decoders and the UTF-8 encoder: the whole input through iconv, bad input replaced as the platform converters do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace norvex_test {

// `charset` ("UTF-8", "GBK") to UTF-16LE units, zero bytes included. Each
// ill-formed UTF-8 part becomes one U+FFFD; a rejected byte of any other
// charset becomes '?' and decoding goes on at the next byte.
std::u16string IconvDecode(const char* charset, const uint8_t* bytes, size_t length);

// UTF-16LE units to UTF-8 through iconv, each surrogate unit without its partner as U+FFFD.
std::string IconvEncodeUtf8(const std::u16string& units);

}  // namespace norvex_test
