// SplitList: the one rule that turns a host's list string into items.
#pragma once

#include <vector>

#include "base/nxstring.h"

namespace norvex {

// Splits at every '|', ',' and ';'. Items keep their exact characters, blanks included;
// with `drop_empty` items of length 0 are skipped. A null list gives nothing.
std::vector<nxstring> SplitList(const nxchar* list, bool drop_empty);

// The separators of a keyword list: those of SplitList, or with `bars_only` just '|' and the
// line breaks, so that keywords may hold ',' and ';'.
enum class ListSeparators { Any, BarsAndLineBreaks };
std::vector<nxstring> SplitList(const nxchar* list, bool drop_empty, ListSeparators separators);

}  // namespace norvex
