// The Windows code page of a font character set, as RTF font tables and metafile fonts name them.
#pragma once

#include <cstdint>

namespace kavrin {

// The code page of character set `charset` (\fcharsetN, lfCharSet); 0 for the ANSI and default
// sets, which read in the document's own code page, and for sets without one (symbol fonts).
inline int CharsetCodePage(int64_t charset) {
    struct Pair {
        int charset;
        int code_page;
    };
    static constexpr Pair kPairs[] = {
        {77, 10000}, {128, 932}, {129, 949}, {130, 1361}, {134, 936}, {136, 950}, {161, 1253}, {162, 1254},
        {163, 1258}, {177, 1255}, {178, 1256}, {186, 1257}, {204, 1251}, {222, 874}, {238, 1250}, {254, 437}, {255, 850},
    };
    for (const Pair& pair : kPairs) {
        if (pair.charset == charset) return pair.code_page;
    }
    return 0;
}

}  // namespace kavrin
