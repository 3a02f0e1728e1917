// Searching a separated list of names in place, ASCII letters in either case.
#include "base/item_lists.h"

namespace norvex {

namespace base {

namespace {

constexpr nxchar LowerAscii(nxchar c) { return c >= u'A' && c <= u'Z' ? static_cast<nxchar>(c + 32) : c; }

}  // namespace

bool ItemListHolds(const nxchar* items, const nxchar* separators, const nxstring& name) {
    bool separator[128] = {};
    for (const nxchar* s = separators; *s != 0; ++s) {
        if (*s < 128) separator[*s] = true;
    }
    for (const nxchar* begin = items;;) {
        const nxchar* end = begin;
        while (*end != 0 && !(*end < 128 && separator[*end])) ++end;
        if (static_cast<size_t>(end - begin) == name.size()) {
            size_t i = 0;
            while (i < name.size() && LowerAscii(begin[i]) == LowerAscii(name[i])) ++i;
            if (i == name.size()) return true;
        }
        if (*end == 0) return false;
        begin = end + 1;
    }
}

}  // namespace base

}  // namespace norvex
