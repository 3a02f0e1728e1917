// The macro source a document carries: the VBA project of a compound file's storage, or of an OOXML package's vbaProject.bin.
#pragma once

#include <string>

#include "zip_package.h"

namespace ole2 {
class CompoundFile;
}

namespace kavrin {

// The source of the modules of the VBA project below storage `project` of `file` ("Macros" in
// Word files, "_VBA_PROJECT_CUR" in Excel files, "" for a vbaProject.bin); empty when it has none.
std::u16string MacroSource(const ole2::CompoundFile& file, const std::string& project);

// The source of the macros of a macro-enabled package (its word/, xl/ or ppt/ vbaProject.bin).
std::u16string PackageMacroSource(ZipPackage& package);

}  // namespace kavrin
