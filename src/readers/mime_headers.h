// MIME header fields: the header block unfolded into fields, encoded words, and field parameters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/nxstring.h"

namespace norvex {

// Bounds on one header block; a block beyond them is not loaded.
inline constexpr size_t kMaxHeaderBytes = 1 << 20;
inline constexpr size_t kMaxHeaderFields = 2000;

struct MimeField {
    std::string name;    // as written
    std::string value;   // unfolded: line breaks of continuation lines removed, ends trimmed
};

// A parameter of a structured field ("charset", "name", "boundary" …) with RFC 2231
// continuations joined and percent escapes decoded. `charset` is the charset an extended
// value names ("utf-8''…"), empty for a plain value.
struct MimeParameter {
    std::string value;
    std::string charset;
    bool found = false;
};

class MimeHeaders {
public:
    // Reads the fields of `block` (the lines before the empty line that ends them). Lines that
    // are neither fields nor continuations are skipped. False when the block is beyond the bounds.
    bool Parse(std::string_view block);

    // The value of the first field named `name` (letter case ignored); null when there is none.
    const std::string* Find(std::string_view name) const;
    const std::vector<MimeField>& fields() const { return fields_; }

private:
    std::vector<MimeField> fields_;
};

// Where the header block of `text` ends and its body begins: after the first empty line, or
// at the end when there is none. `body_start` is the first byte after that empty line.
struct HeaderSplit {
    std::string_view block;
    size_t body_start;
};
HeaderSplit SplitHeaders(std::string_view text);

// The value of a field with its encoded words ("=?gbk?B?…?=") decoded to their bytes; the
// white space between two adjacent encoded words is dropped.
std::string HeaderBytes(std::string_view value);

// The value of a field as text: each encoded word decoded in its own charset (one we cannot
// decode is taken in `code_page`), and the text around them in `code_page` (see text/charsets.h).
nxstring HeaderText(std::string_view value, unsigned code_page);

// A structured field's first token, lower case ("multipart/mixed" of a Content-Type value).
std::string FieldToken(std::string_view value);

// The parameter `name` of a structured field's value (`value` of `Content-Type: text/plain;
// charset=gbk`), letter case of the name ignored.
MimeParameter FieldParameter(std::string_view value, std::string_view name);

// A parameter as text: an extended value in its own charset, else as HeaderText.
nxstring ParameterText(const MimeParameter& parameter, unsigned code_page);

}  // namespace norvex
