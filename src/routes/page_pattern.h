// Reads the page number from the names that the conversion flows give their output files.
#pragma once

#include <string>

namespace norvex {

// Matches an output file name (ANSI code page bytes, not its folder) against
// "NX.{1,4}[0-9A-F]{8}.{3}_PAGE([0-9]{1,4})_ID([0-9]{1,4})\." anywhere in the
// name, letter case ignored, with the leftmost-longest rule of POSIX extended
// regular expressions. On a match stores the first group's value in *page and
// returns true; otherwise returns false and leaves *page alone.
bool MatchPageFileName(const std::string& name, int* page);

}  // namespace norvex
