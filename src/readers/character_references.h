// HTML and XML character references in UTF-16 text, decoded in place.
#pragma once

#include <cstddef>

#include "base/nxstring.h"

namespace norvex {

// Replaces each numeric reference ("&#26426;", "&#x673A;", the ';' optional)
// and each of the common named ones ("&amp;", "&lt;", "&gt;", "&quot;",
// "&apos;", "&nbsp;") among the `units` units of `text` by its character; a
// numeric reference to 0, a surrogate or a value above U+10FFFF becomes
// U+FFFD. Anything else stays as it is. Returns the units left.
size_t DecodeCharacterReferences(nxchar* text, size_t units);

// The units of `text` that DecodeCharacterReferences decodes as it would inside any longer text
// that begins with them: all of them, or those before a last '&' whose reference may run on past
// the end (a name cut short, or "&#" and digits up to the end). The decoding of a text cut there
// and the decodings of its two parts joined are the same.
size_t SettledPrefix(const nxchar* text, size_t units);

}  // namespace norvex
