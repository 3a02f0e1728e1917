// The text a vector picture draws: the text records of an EMF (EMR_EXTTEXTOUTW/A) or WMF (META_TEXTOUT, META_EXTTEXTOUT) file.
#pragma once

#include <string>
#include <string_view>

#include "office_text.h"

namespace kavrin {

enum class MetafileKind { kNone, kEmf, kWmf };

// EMF by its header record and signature, WMF by its placeable or plain header.
MetafileKind MetafileKindOf(std::string_view bytes);

// The strings the picture draws in record order; a string on another baseline than the one
// before starts a new line. 8-bit strings are read in the code page of the font selected last.
// Records that do not fit end the reading with what was found before them.
std::u16string ReadMetafileText(std::string_view bytes, const CodePageDecoder& decode);

}  // namespace kavrin
