// What both builds of HtmlTextContent share: the line-breaking elements and the test for a page a parse tree may hold.
#include "readers/html_text.h"

namespace norvex {

bool IsLineBreakingElement(const nxstring& name) {
    static const nxchar* const kBlocks[] = {NX("br"), NX("p"),     NX("div"),        NX("tr"),    NX("li"), NX("h1"),
                                            NX("h2"), NX("h3"),    NX("h4"),         NX("h5"),    NX("h6"), NX("table"),
                                            NX("blockquote"),      NX("title"),      NX("td"),    NX("th")};
    for (const nxchar* block : kBlocks) {
        if (name == block) return true;
    }
    return false;
}

bool FitsParseTree(const nxchar* text, size_t units) {
    if (units > kTreeTextUnits) return false;
    int depth = 0;
    for (size_t i = 0; i + 1 < units; ++i) {
        if (text[i] == NX('<')) {
            const nxchar next = text[i + 1];
            if (next == NX('/')) --depth;
            else if ((next >= NX('a') && next <= NX('z')) || (next >= NX('A') && next <= NX('Z'))) ++depth;
            if (depth > kTreeDepth) return false;
        } else if (text[i] == NX('/') && text[i + 1] == NX('>')) {
            --depth;
        }
    }
    return true;
}

}  // namespace norvex
