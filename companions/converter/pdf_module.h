// What the converter program and its PDF module (KavrinPdf.so) agree on: the module's file name and its one entry point.
#pragma once

namespace kavrin {

// The module's file, beside the converter program.
inline constexpr const char* kPdfModuleFileName = "KavrinPdf.so";
// The entry point, extern "C": "/pdf" of the source into the destination stem; returns the
// converter's exit code.
inline constexpr const char* kPdfModuleEntryName = "KavrinConvertPdf";
using PdfModuleEntry = int (*)(const char* source, const char* destination, const char* temp_folder);

}  // namespace kavrin
