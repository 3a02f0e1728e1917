// Conversions between engine paths (UTF-16) and POSIX file names (byte strings, normally UTF-8).
#pragma once

#include <string>

#include "base/nxstring.h"

namespace norvex {

namespace platform {

// A POSIX file name is any byte string, so the conversion is lossless both ways: valid UTF-8
// becomes its UTF-16 text, and each byte 0x80..0xFF that does not belong to a valid UTF-8
// sequence becomes the lone surrogate U+DC80..U+DCFF, which NativePath turns back into that
// byte. A listed name therefore always opens the file it came from.

// The file name of an engine path, up to its first zero unit. Other lone surrogates, which no
// file name decodes to, are written as U+FFFD.
std::string NativePath(const nxstring& path);

// The engine path of a NUL-terminated file name; null gives an empty path.
nxstring EnginePath(const char* native);

}  // namespace platform

}  // namespace norvex
