// HTML reduced to its text in one pass: tags and comments dropped, script and style bodies skipped.
#include "html_text.h"

#include "readers/character_references.h"

namespace kavrin {

using norvex::nxchar;
using norvex::nxstring;

namespace {

// Copies characters to the output until a "<" and then decides what to skip: a comment, a whole
// script or style element, or a single tag. Tag names are lowered before they are compared, and
// block-level ones leave a line feed behind. Character references are decoded last, over the
// finished text, so that an escaped "&lt;b&gt;" survives as visible text and is not taken for a
// tag.
nxchar Lower(nxchar c) { return c >= u'A' && c <= u'Z' ? static_cast<nxchar>(c + 32) : c; }

bool IsNameUnit(nxchar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// The position of the first "</name" at or after `from` (letter case ignored), or npos.
size_t FindClosingTag(const nxstring& html, size_t from, const nxstring& name) {
    for (size_t at = html.find(NX("</"), from); at != nxstring::npos; at = html.find(NX("</"), at + 2)) {
        size_t i = 0;
        while (i < name.size() && at + 2 + i < html.size() && Lower(html[at + 2 + i]) == name[i]) ++i;
        if (i == name.size()) return at;
    }
    return nxstring::npos;
}

// Opening and closing tags both count, so "<p>a</p>" gives a line feed before and after the a.
bool BreaksLine(const nxstring& name) {
    static const nxchar* const kBlocks[] = {NX("br"), NX("p"), NX("div"), NX("tr"), NX("li"), NX("h1"), NX("h2"), NX("h3"),
                                              NX("h4"), NX("h5"), NX("h6"), NX("table"), NX("blockquote")};
    for (const nxchar* block : kBlocks) {
        if (name == block) return true;
    }
    return false;
}

}  // namespace

nxstring HtmlToText(const nxstring& html) {
    nxstring text;
    text.reserve(html.size());
    size_t i = 0;
    while (i < html.size()) {
        if (html[i] != u'<') {
            text.push_back(html[i++]);
            continue;
        }
        if (html.compare(i, 4, NX("<!--")) == 0) {
            const size_t end = html.find(NX("-->"), i + 4);
            // An unclosed comment swallows the rest of the page, as an unclosed script or style
            // does below.
            i = end == nxstring::npos ? html.size() : end + 3;
            continue;
        }
        const size_t end = html.find(u'>', i);
        if (end == nxstring::npos) break;   // a tag cut off at the end
        const bool closing = i + 1 < end && html[i + 1] == u'/';
        const bool self_closing = html[end - 1] == u'/';
        nxstring name;
        for (size_t j = i + (closing ? 2 : 1); j < end && IsNameUnit(html[j]); ++j) name.push_back(Lower(html[j]));
        i = end + 1;
        // A self-closed script or style has no body; looking for its closing tag could skip real
        // text.
        if (!closing && !self_closing && (name == NX("script") || name == NX("style"))) {
            const size_t close = FindClosingTag(html, i, name);
            const size_t close_end = close == nxstring::npos ? nxstring::npos : html.find(u'>', close);
            i = close_end == nxstring::npos ? html.size() : close_end + 1;
            continue;
        }
        if (BreaksLine(name)) text.push_back(u'\n');
    }
    text.resize(norvex::DecodeCharacterReferences(&text[0], text.size()));
    return text;
}

}  // namespace kavrin
