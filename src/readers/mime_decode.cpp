// Base64, quoted-printable and percent escapes decoded in one pass each, whatever the input holds.
#include "readers/mime_decode.h"

#include <cstdint>

namespace norvex {

namespace {

// Turns transfer-encoded text back into raw bytes, without regard to the charset those bytes are
// in. Each decoder walks its input once and appends to the string it returns, so no state outlives
// a call. The digit lookups answer -1 for a character outside their alphabet, and the decoders use
// that to skip or keep malformed input instead of failing.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The byte of the two hexadecimal digits at `text[at]`, or -1.
int HexByte(std::string_view text, size_t at) {
    if (at + 1 >= text.size()) return -1;
    const int high = HexValue(text[at]);
    const int low = HexValue(text[at + 1]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string DecodeBase64(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3 + 3);
    uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        if (c == '=') break;
        const int value = Base64Value(c);
        if (value < 0) continue;
        bits = (bits << 6) | static_cast<uint32_t>(value);
        if (++count == 4) {
            // Four characters make 24 bits, which leave as three bytes from the top down; each
            // cast to char keeps the low eight bits of its shift.
            out.push_back(static_cast<char>(bits >> 16));
            out.push_back(static_cast<char>(bits >> 8));
            out.push_back(static_cast<char>(bits));
            bits = 0;
            count = 0;
        }
    }
    // Two left-over characters hold 12 bits, and the top 8 are the byte: "TQ==" gives 19 * 64 + 16
    // = 1232, and 1232 >> 4 is 77, 'M'. Three hold 18 bits, so two bytes.
    if (count == 2) out.push_back(static_cast<char>(bits >> 4));
    if (count == 3) {
        out.push_back(static_cast<char>(bits >> 10));
        out.push_back(static_cast<char>(bits >> 2));
    }
    return out;
}

std::string DecodeQuotedPrintable(std::string_view text, bool underscore_is_space) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '_' && underscore_is_space) {
            out.push_back(' ');
            continue;
        }
        if (c != '=') {
            out.push_back(c);
            continue;
        }
        const int byte = HexByte(text, i + 1);
        if (byte >= 0) {
            out.push_back(static_cast<char>(byte));
            // Passes the two digits; the loop's own step passes the '='.
            i += 2;
            continue;
        }
        // A soft line break: '=', optional trailing blanks, then CRLF or LF.
        size_t next = i + 1;
        while (next < text.size() && (text[next] == ' ' || text[next] == '\t')) ++next;
        if (next < text.size() && text[next] == '\r') ++next;
        if (next < text.size() && text[next] == '\n') {
            i = next;
            continue;
        }
        if (next == text.size()) break;   // '=' ending the text is a soft break too
        // Only the '=' is copied. i has not moved, so blanks looked at above are read again as
        // ordinary characters.
        out.push_back(c);
    }
    return out;
}

std::string DecodePercentEscapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // HexByte also answers -1 when fewer than two characters follow, so a '%' near the end is
        // copied.
        const int byte = text[i] == '%' ? HexByte(text, i + 1) : -1;
        if (byte >= 0) {
            out.push_back(static_cast<char>(byte));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

}  // namespace norvex
