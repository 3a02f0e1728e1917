// HTML and XML character references decoded in place: the text only ever gets shorter, so one forward pass writes behind its reading.
#include "readers/character_references.h"

#include <algorithm>
#include <cstring>

#include "base/unit_search.h"
#include "base/utf8.h"

namespace norvex {

namespace {

struct NamedReference {
    const char16_t* name;   // without '&' and ';'
    char16_t character;
};

constexpr NamedReference kNamed[] = {
    {u"amp", u'&'}, {u"lt", u'<'}, {u"gt", u'>'}, {u"quot", u'"'}, {u"apos", u'\''}, {u"nbsp", 0x00A0},
};

constexpr char32_t kLargest = 0x10FFFF;

int DigitValue(nxchar c, bool hex) {
    if (c >= '0' && c <= '9') return c - '0';
    if (!hex) return -1;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The reference at text[at] == '&': its length and its character, or length 0 when there is none.
struct Reference {
    size_t length = 0;
    char32_t code_point = 0;
};

Reference ReadNumeric(const nxchar* text, size_t at, size_t units) {
    size_t p = at + 2;
    const bool hex = p < units && (text[p] == 'x' || text[p] == 'X');
    if (hex) ++p;
    const size_t digits_start = p;
    char32_t value = 0;
    for (int digit; p < units && (digit = DigitValue(text[p], hex)) >= 0; ++p) {
        value = std::min<char32_t>(kLargest + 1, value * (hex ? 16 : 10) + static_cast<char32_t>(digit));
    }
    if (p == digits_start) return {};
    if (p < units && text[p] == ';') ++p;
    if (value == 0 || value > kLargest || (value >= 0xD800 && value <= 0xDFFF)) value = 0xFFFD;
    return {p - at, value};
}

Reference ReadNamed(const nxchar* text, size_t at, size_t units) {
    for (const NamedReference& named : kNamed) {
        size_t p = at + 1;
        const char16_t* n = named.name;
        while (*n != 0 && p < units && text[p] == static_cast<nxchar>(*n)) {
            ++p;
            ++n;
        }
        if (*n == 0 && p < units && text[p] == ';') return {p + 1 - at, named.character};
    }
    return {};
}

// Units a named reference reads from its '&' on: the longest name and the ';' after it.
constexpr size_t NamedReach() {
    size_t longest = 0;
    for (const NamedReference& named : kNamed) {
        size_t length = 0;
        while (named.name[length] != 0) ++length;
        longest = length > longest ? length : longest;
    }
    return longest + 2;
}

bool IsHexDigit(nxchar c) { return DigitValue(c, true) >= 0; }

}  // namespace

// A reference reads on from its '&' while the units can still belong to it and stops at the
// first that cannot; an '&' is never one of them, and reading stops at the end of the text
// as it stops at such a unit. So a cut at a last '&' keeps every earlier reference whole.
size_t SettledPrefix(const nxchar* text, size_t units) {
    // "&#", an optional 'x', and digits up to the end (hex digits, to cover both forms).
    size_t at = units;
    while (at > 0 && IsHexDigit(text[at - 1])) --at;
    if (at > 0 && (text[at - 1] == 'x' || text[at - 1] == 'X')) --at;
    if (at >= 2 && text[at - 1] == '#' && text[at - 2] == '&') return at - 2;
    // A reference that may read past the end from one of the last units.
    const size_t reach = NamedReach();
    for (size_t i = units; i > 0 && units - i < reach - 1; --i) {
        if (text[i - 1] == '&') return i - 1;
    }
    return units;
}

size_t DecodeCharacterReferences(nxchar* text, size_t units) {
    size_t out = 0;
    for (size_t in = 0; in < units;) {
        // The text up to the next '&' stays as it is.
        const size_t amp = base::FindUnit(text, in, units, '&');
        if (out != in) std::memmove(text + out, text + in, (amp - in) * sizeof(nxchar));
        out += amp - in;
        in = amp;
        if (in == units) break;
        const Reference reference =
            in + 1 < units && text[in + 1] == '#' ? ReadNumeric(text, in, units) : ReadNamed(text, in, units);
        if (reference.length == 0) {
            text[out++] = text[in++];
            continue;
        }
        // Every reference is at least three units long, so a surrogate pair fits where it stood.
        out += base::PutUtf16(text + out, reference.code_point);
        in += reference.length;
    }
    return out;
}

}  // namespace norvex
