// PlainFinalName: the final component of an outside name, whichever separator it was written with.
#include "text/plain_name.h"

namespace norvex {

nxstring PlainFinalName(const nxstring& name) {
    const size_t cut = name.find_last_of(NX("/\\:"));
    nxstring plain = cut == nxstring::npos ? name : name.substr(cut + 1);
    while (!plain.empty() && (plain.back() == NX('.') || plain.back() == NX(' '))) plain.pop_back();
    return plain;
}

}  // namespace norvex
