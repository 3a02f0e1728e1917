// "/pdf" in a converter built without poppler: PDF is off, each PDF is reported as unreadable.
#include <cstdio>

#include "conversions.h"

namespace kavrin {

int ConvertPdf(const ConversionJob& job) {
    std::fprintf(stderr, "Kavrin.dll: %s: PDF support was not built (poppler-cpp missing)\n", job.source.c_str());
    return kExitUnreadable;
}

}  // namespace kavrin
