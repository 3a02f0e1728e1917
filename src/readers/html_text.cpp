// The line-breaking elements shared by both builds of HtmlTextContent.
#include "readers/html_text.h"

namespace norvex {

bool IsLineBreakingElement(const nxstring& name) {
    static const char16_t* const kBlocks[] = {u"br", u"p", u"div", u"tr", u"li", u"h1", u"h2", u"h3", u"h4",
                                              u"h5", u"h6", u"table", u"blockquote", u"title", u"td", u"th"};
    for (const char16_t* block : kBlocks) {
        if (name == nxstring(block, block + std::char_traits<char16_t>::length(block))) return true;
    }
    return false;
}

}  // namespace norvex
