// SplitList: the one rule that turns a host's list string into items.
#include "api/split_list.h"

#include <new>

namespace norvex {

namespace {

bool IsSeparator(nxchar c) { return c == NX('|') || c == NX(',') || c == NX(';'); }

}  // namespace

std::vector<nxstring> SplitList(const nxchar* list, bool drop_empty) {
    std::vector<nxstring> items;
    if (list == nullptr) return items;
    try {
        const nxchar* start = list;
        for (const nxchar* p = list;; ++p) {
            if (*p != 0 && !IsSeparator(*p)) continue;
            if (p != start || !drop_empty) items.emplace_back(start, p);
            if (*p == 0) break;
            start = p + 1;
        }
    } catch (const std::bad_alloc&) {
        items.clear();
    }
    return items;
}

}  // namespace norvex
