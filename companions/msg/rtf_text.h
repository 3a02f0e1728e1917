// What an RTF message body carries: the HTML it was made from (\fromhtml), or its plain text.
#pragma once

#include <string>
#include <string_view>

namespace tessvar {

struct RtfBody {
    bool from_html = false;   // the body was written from HTML, which `html` holds
    std::string html;         // UTF-8
    std::string text;         // UTF-8 plain text of a body not written from HTML
};

// Reads the RTF body. Unknown control words are passed over, hidden destinations ({\*...},
// font, colour and style tables, pictures) left out; unbalanced braces and cut input end the
// read with what came before. Nesting deeper than the reader keeps is read as flat text.
RtfBody ReadRtfBody(std::string_view rtf);

}  // namespace tessvar
