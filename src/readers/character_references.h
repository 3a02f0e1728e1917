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

}  // namespace norvex
