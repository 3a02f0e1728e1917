// The reference for the byte decoders: the whole input through iconv, bad input replaced as the platform converters do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace norvex_test {

// `charset` ("UTF-8", "GBK") to UTF-16LE units, zero bytes included. Each
// ill-formed UTF-8 part becomes one U+FFFD; a rejected byte of any other
// charset becomes '?' and decoding goes on at the next byte.
std::u16string IconvDecode(const char* charset, const uint8_t* bytes, size_t length);

}  // namespace norvex_test
