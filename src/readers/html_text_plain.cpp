// PlainHtmlTextContent: one pass of tag scanning in place, then the common character references; HtmlTextContent itself where the build has no HTML library.
#include "readers/character_references.h"
#include "readers/html_text.h"

namespace norvex {

namespace {

nxchar Lower(nxchar c) { return c >= NX('A') && c <= NX('Z') ? static_cast<nxchar>(c + 32) : c; }

bool IsNameUnit(nxchar c) {
    return (c >= NX('a') && c <= NX('z')) || (c >= NX('A') && c <= NX('Z')) || (c >= NX('0') && c <= NX('9'));
}

// The position of the first "</name" at or after `from` (letter case ignored), or `units`.
size_t FindClosingTag(const nxchar* text, size_t units, size_t from, const nxstring& name) {
    for (size_t at = from; at + 1 < units; ++at) {
        if (text[at] != NX('<') || text[at + 1] != NX('/')) continue;
        size_t i = 0;
        while (i < name.size() && at + 2 + i < units && Lower(text[at + 2 + i]) == name[i]) ++i;
        if (i == name.size()) return at;
    }
    return units;
}

size_t Find(const nxchar* text, size_t units, size_t from, nxchar unit) {
    while (from < units && text[from] != unit) ++from;
    return from;
}

}  // namespace

size_t PlainHtmlTextContent(nxchar* text, size_t units) {
    size_t out = 0;   // the text written so far; never ahead of the reading position
    size_t i = 0;
    while (i < units) {
        if (text[i] != NX('<')) {
            text[out++] = text[i++];
            continue;
        }
        if (i + 3 < units && text[i + 1] == NX('!') && text[i + 2] == NX('-') && text[i + 3] == NX('-')) {
            size_t end = i + 4;
            while (end + 2 < units && !(text[end] == NX('-') && text[end + 1] == NX('-') && text[end + 2] == NX('>'))) ++end;
            i = end + 2 < units ? end + 3 : units;
            continue;
        }
        const size_t end = Find(text, units, i, NX('>'));
        if (end == units) break;   // a tag cut off at the end
        const bool closing = i + 1 < end && text[i + 1] == NX('/');
        const bool self_closing = text[end - 1] == NX('/');
        nxstring name;
        for (size_t j = i + (closing ? 2 : 1); j < end && IsNameUnit(text[j]); ++j) name.push_back(Lower(text[j]));
        i = end + 1;
        if (!closing && !self_closing && (name == NX("script") || name == NX("style"))) {
            const size_t close = FindClosingTag(text, units, i, name);
            const size_t close_end = close == units ? units : Find(text, units, close, NX('>'));
            i = close_end == units ? units : close_end + 1;
            continue;
        }
        if (IsLineBreakingElement(name)) text[out++] = NX('\n');
    }
    return DecodeCharacterReferences(text, out);
}

#if !NORVEX_HAS_GUMBO
size_t HtmlTextContent(nxchar* text, size_t units) { return PlainHtmlTextContent(text, units); }
#endif

}  // namespace norvex
