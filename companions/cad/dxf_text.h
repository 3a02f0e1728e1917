// Decoding the strings of a DXF drawing: its code page, the \U+ and \M+ escapes, control codes and MTEXT formatting.
#pragma once

#include <string>

#include "base/nxstring.h"

namespace norvex {

// How a drawing stores its strings, from the header variables $ACADVER and $DWGCODEPAGE.
class DxfEncoding {
public:
    void SetVersion(const std::string& version);      // "AC1021" and later hold UTF-8
    void SetCodePage(const std::string& code_page);   // "ANSI_936", …

    // The text of a string group: decoded, escapes and %% control codes
    // resolved; MTEXT formatting codes are stripped when `formatted`.
    nxstring Decode(const std::string& bytes, bool formatted) const;

private:
    nxstring DecodeBytes(const std::string& bytes) const;

    bool utf8_ = false;
    unsigned code_page_ = 0;   // 0: not given, taken as the ANSI code page
};

}  // namespace norvex
