// Small string helpers: replace and erase all, line splitting, ASCII case folding.
#include "text/convert.h"

#include <algorithm>

namespace norvex {

// Edits strings in place, cuts a buffer into lines and compares text without regard to ASCII
// letter case. The wide comparisons share one character test built on AsciiLower, so they agree on
// which letters are equal; the narrow one folds the same range.
int ReplaceAll(std::string& text, const std::string& find, const std::string& replacement) {
    // An empty pattern matches at every position, so the loop below could run without end.
    if (find.empty()) return 0;
    int count = 0;
    for (size_t position = text.find(find); position != std::string::npos;
         position = text.find(find, position)) {
        text.replace(position, find.size(), replacement);
        // Stepping over the inserted text makes "a" to "aa" turn "aba" into "aabaa" with a count
        // of 2.
        position += replacement.size();
        ++count;
    }
    return count;
}

int EraseAll(nxstring& text, const nxstring& find) {
    if (find.empty()) return 0;
    int count = 0;
    size_t position = 0;
    // Text before the position is not searched again: removing "ab" from "aabb" leaves "ab" and
    // counts 1.
    while ((position = text.find(find, position)) != nxstring::npos) {
        text.erase(position, find.size());  // the search goes on at the same position
        ++count;
    }
    return count;
}

char* NextLine(char* position) {
    if (position == nullptr) return nullptr;
    for (char* p = position; *p != 0; ++p) {
        if (*p == '\r' || *p == '\n') {
            *p = 0;
            // CR LF counts as two line ends: after "a\r\nb" is cut at the CR, the next call starts
            // at the LF and yields an empty line.
            return p + 1;
        }
    }
    return nullptr;
}

nxstring AsciiLowered(nxstring text) {
    for (nxchar& c : text) c = AsciiLower(c);
    return text;
}

namespace {

char AsciiLowerNarrow(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool SameWide(nxchar a, nxchar b) { return AsciiLower(a) == AsciiLower(b); }

}  // namespace

bool EqualsNoCase(const nxstring& a, const nxstring& b) {
    // The sizes are compared first because std::equal reads as many units of b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), SameWide);
}

bool StartsWithNoCase(const nxstring& text, const nxstring& prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), SameWide);
}

bool ContainsNoCase(const nxstring& text, const nxstring& part) {
    return std::search(text.begin(), text.end(), part.begin(), part.end(), SameWide) != text.end();
}

bool EqualsNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return AsciiLowerNarrow(x) == AsciiLowerNarrow(y); });
}

nxstring AsciiToWide(const char* text) {
    nxstring out;
    if (text == nullptr) return out;
    for (; *text != 0; ++text) {
        const unsigned char c = static_cast<unsigned char>(*text);
        out += c < 0x80 ? static_cast<nxchar>(c) : u'?';
    }
    return out;
}

}  // namespace norvex
