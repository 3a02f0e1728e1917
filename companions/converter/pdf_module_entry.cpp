// The entry point of KavrinPdf.so: the PDF conversion behind the converter's "/pdf".
#include <type_traits>

#include "conversions.h"
#include "pdf_module.h"

extern "C" __attribute__((visibility("default"))) int KavrinConvertPdf(const char* source, const char* destination,
                                                                       const char* temp_folder) {
    const kavrin::ConversionJob job{source, destination, temp_folder};
    return kavrin::ConvertPdf(job);
}

static_assert(std::is_same_v<decltype(&KavrinConvertPdf), kavrin::PdfModuleEntry>, "the loader calls this signature");
