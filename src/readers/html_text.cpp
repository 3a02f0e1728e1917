// The line-breaking elements shared by both builds of HtmlTextContent.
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

}  // namespace norvex
