// Mail texts for the tests: the keyword in mail encodings, base64 of test bytes, and a multipart body of parts given as header and body text.
#pragma once

#include <string>
#include <vector>

namespace norvex_test {

// 机密 in the encodings mail carries.
inline const std::string kGbkSecret = "\xBB\xFA\xC3\xDC";
inline const std::string kUtf8Secret = "\xE6\x9C\xBA\xE5\xAF\x86";

inline std::string Base64(const std::string& bytes) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t left = bytes.size() - i;
        unsigned bits = static_cast<unsigned char>(bytes[i]) << 16;
        if (left > 1) bits |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (left > 2) bits |= static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(bits >> 18) & 63];
        out += kAlphabet[(bits >> 12) & 63];
        out += left > 1 ? kAlphabet[(bits >> 6) & 63] : '=';
        out += left > 2 ? kAlphabet[bits & 63] : '=';
        if (i % 57 == 54) out += "\r\n";
    }
    return out;
}

// One part: its header lines (each ending in CRLF) and its body.
struct Part {
    std::string headers;
    std::string body;
};

// A multipart body: each part after a delimiter line, then the closing line.
inline std::string Multipart(const std::string& boundary, const std::vector<Part>& parts) {
    std::string text = "This is a multi-part message in MIME format.\r\n";
    for (const Part& part : parts) text += "--" + boundary + "\r\n" + part.headers + "\r\n" + part.body + "\r\n";
    return text + "--" + boundary + "--\r\n";
}

}  // namespace norvex_test
