// The encoding an XML declaration or an HTML meta tag names, as one of the decodings the whole-file handlers have.
#pragma once

#include <cstddef>
#include <cstdint>

namespace norvex {

enum class DeclaredEncoding { kNone, kUtf8, kAnsi };

// Looks at the first 1024 bytes for `encoding=` (the XML declaration) or
// `charset=` (an HTML meta tag), the value quoted or not, letters in any case.
// kUtf8 for "UTF-8"; kAnsi for a name of the ANSI code page ("GBK",
// "GB2312", "CP936", "windows-936" where that is the code page); kNone for
// anything else or no declaration.
DeclaredEncoding FindDeclaredEncoding(const uint8_t* bytes, size_t length);

}  // namespace norvex
