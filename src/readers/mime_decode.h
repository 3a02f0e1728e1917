// The MIME content encodings: base64, quoted-printable (and its header form "Q"), and percent escapes.
#pragma once

#include <string>
#include <string_view>

namespace norvex {

// Base64 to bytes: characters outside the alphabet (line breaks, spaces, junk) are skipped,
// and decoding ends at the first '='. A dangling last character is dropped.
std::string DecodeBase64(std::string_view text);

// Quoted-printable to bytes: "=XX" is the byte XX, "=" at a line's end joins the lines, and
// anything else (a lone '=' included) stays as it is. In the header form `underscore_is_space`,
// '_' stands for a space.
std::string DecodeQuotedPrintable(std::string_view text, bool underscore_is_space = false);

// "%XX" escapes of an extended parameter value to bytes; a malformed escape stays as it is.
std::string DecodePercentEscapes(std::string_view text);

}  // namespace norvex
