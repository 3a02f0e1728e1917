// SplitList: the one rule that turns a host's list string into items.
#include "api/split_list.h"

#include <new>

namespace norvex {

namespace {

bool IsSeparator(nxchar c, ListSeparators separators) {
    if (separators == ListSeparators::BarsAndLineBreaks) return c == NX('|') || c == NX('\n') || c == NX('\r');
    return c == NX('|') || c == NX(',') || c == NX(';');
}

}  // namespace

std::vector<nxstring> SplitList(const nxchar* list, bool drop_empty) {
    return SplitList(list, drop_empty, ListSeparators::Any);
}

std::vector<nxstring> SplitList(const nxchar* list, bool drop_empty, ListSeparators separators) {
    std::vector<nxstring> items;
    if (list == nullptr) return items;
    try {
        const nxchar* start = list;
        for (const nxchar* p = list;; ++p) {
            if (*p != 0 && !IsSeparator(*p, separators)) continue;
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
