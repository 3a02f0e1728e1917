// HTML reduced to its text through the engine's reader of HTML text content.
#include "html_text.h"

#include "readers/html_text.h"

namespace kavrin {

norvex::nxstring HtmlToText(const norvex::nxstring& html) {
    norvex::nxstring text = html;
    if (!text.empty()) text.resize(norvex::HtmlTextContent(&text[0], text.size()));
    return text;
}

}  // namespace kavrin
