// What the converter reads of a PDF beside poppler's text: annotation text and attached files, on qpdf where the build has it.
#pragma once

#include <cstddef>
#include <string>

#include "conversion.h"
#include "document_pages.h"

namespace kavrin {

// An attached file larger than this is left out.
inline constexpr size_t kMaxAttachedBytes = 128u << 20;

// True when the UTF-8 text holds more than blanks.
bool HasVisibleText(const std::string& utf8);

// The text of every page's annotations (notes, free text, the contents of markup annotations) as
// one more text of that page, and the files of its file attachment annotations into `attached`;
// poppler shows neither. A file that cannot be read this way gives nothing more; false only when
// an output could not be written. Without qpdf in the build it reads nothing.
bool WriteAnnotations(const std::string& path, ConversionOutputs& outputs, DocumentPages& attached);

}  // namespace kavrin
