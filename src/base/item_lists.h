// Lists of names in one string ("doc|docx|pdf"), searched for a name without regard to ASCII case.
#pragma once

#include "base/nxstring.h"

namespace norvex {

namespace base {

// Whether `items`, names separated by any of the units of `separators`, holds `name` whole;
// ASCII letters match in either case. Nothing is copied: the list is read where it stands.
bool ItemListHolds(const nxchar* items, const nxchar* separators, const nxstring& name);

// Calls `take(name)` for each name of `items` in order, empty ones included.
template <typename Take>
void ForEachItem(const nxchar* items, const nxchar* separators, Take take) {
    for (const nxchar* begin = items;;) {
        const nxchar* end = begin;
        while (*end != 0 && nxstring(separators).find(*end) == nxstring::npos) ++end;
        take(nxstring(begin, end));
        if (*end == 0) return;
        begin = end + 1;
    }
}

}  // namespace base

}  // namespace norvex
