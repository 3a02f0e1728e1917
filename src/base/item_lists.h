// Lists of names in one string ("doc|docx|pdf"), searched for a name without regard to ASCII case.
#pragma once

#include "base/nxstring.h"

namespace norvex {

namespace base {

// Whether `items`, names separated by any of the units of `separators`, holds `name` whole;
// ASCII letters match in either case. Nothing is copied: the list is read where it stands.
bool ItemListHolds(const nxchar* items, const nxchar* separators, const nxstring& name);

}  // namespace base

}  // namespace norvex
