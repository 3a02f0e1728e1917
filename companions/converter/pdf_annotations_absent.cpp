// PDF annotations in a converter built without qpdf: none are read, the page text still is.
#include "pdf_annotations.h"

namespace kavrin {

bool WriteAnnotations(const std::string&, ConversionOutputs&, DocumentPages&) { return true; }

}  // namespace kavrin
