// Joins an argument vector into one Windows command line that CommandLineToArgvW splits back unchanged.
#pragma once

#include <vector>

#include "base/nxstring.h"

namespace norvex {

namespace platform {
namespace win32 {

// The program path comes first, always in double quotes (a Windows path holds
// no quote); each argument follows after one blank, quoted only when it is
// empty or holds a blank, tab, newline or quote, with backslashes doubled
// before a quote and before the closing quote. False when the program path
// holds a double quote, which no quoting can carry.
bool JoinCommandLine(const std::vector<nxstring>& command, nxstring& line);

}  // namespace win32
}  // namespace platform

}  // namespace norvex
