// The file name that poppler and libzip take: UTF-8 on Windows, where the program's arguments come in the ANSI code page.
#pragma once

#include <string>

namespace kavrin {

// `path` as given to the program, in the form the libraries open: on Windows converted from the
// ANSI code page to UTF-8, elsewhere the file system's bytes as they are.
std::string Utf8FileName(const std::string& path);

}  // namespace kavrin
