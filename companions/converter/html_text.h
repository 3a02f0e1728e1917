// The readable text of an HTML mail part: tags dropped, scripts and styles skipped, character references decoded (the engine's HtmlTextContent).
#pragma once

#include "base/nxstring.h"

namespace kavrin {

// Block-level tags (br, p, div, tr, li, headings) become line breaks.
norvex::nxstring HtmlToText(const norvex::nxstring& html);

}  // namespace kavrin
