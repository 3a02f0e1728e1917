// The text content of an HTML page: what a browser shows, without markup, for matching beside the markup itself.
#pragma once

#include <cstddef>

#include "base/nxstring.h"

namespace norvex {

// Replaces the `units` UTF-16 units of an HTML page at `text` by its text content: tags and
// comments dropped (so a keyword split by an inline tag reads whole), script and style bodies
// skipped, a line break where a block element begins and ends, character references decoded. Returns the
// units left; the text content is never longer than the page. Built on gumbo (the whole HTML5
// named reference table) where the build has it, for pages of at most kTreeTextUnits units whose
// tags nest at most kTreeDepth deep (its tree costs some thirty times the page); else, and for
// other pages, on PlainHtmlTextContent.
size_t HtmlTextContent(nxchar* text, size_t units);

inline constexpr size_t kTreeTextUnits = size_t{1} << 20;
inline constexpr int kTreeDepth = 400;

// The same in one pass of tag scanning (HtmlTagStripper), with the common character references only.
size_t PlainHtmlTextContent(nxchar* text, size_t units);

// The tag scanning of PlainHtmlTextContent over a page that arrives in pieces: each piece is
// replaced in place by its share of the text (character references left as they stand), so that
// the shares joined are what one call over the whole page leaves. Tags and comments are dropped,
// script and style bodies skipped, a line break written where a line-breaking element's tag ends;
// a tag, comment or body still open when the page ends drops the rest of it.
class HtmlTagStripper {
public:
    // Strips the next `units` units at `text`; returns the units of text left there.
    size_t Strip(nxchar* text, size_t units);

private:
    enum class State { kText, kTag, kComment, kRawText, kRawTextEnd };
    static constexpr size_t kNameUnits = 16;   // longer names are none of the names that matter

    void BeginTag();
    void TagUnit(nxchar unit);
    // At the '>' of a tag: what follows it, and the line break it may write into `text` at `out`.
    void EndTag(nxchar* text, size_t& out);
    void RawTextUnit(nxchar unit);

    State state_ = State::kText;
    // In a tag: units read after '<' (counted up to 3), whether they open a comment so far,
    // whether the tag closes an element, its name in lower case, the unit read last.
    size_t tag_units_ = 0;
    bool opens_comment_ = false;
    bool closing_ = false;
    bool name_done_ = false;
    size_t name_length_ = 0;
    nxchar name_[kNameUnits] = {};
    nxchar previous_ = 0;
    // In a comment: the '-' units just read.
    size_t dashes_ = 0;
    // In a script or style body: its element ("script" or "style") and how much of "</" and
    // its name has just been read.
    const nxchar* raw_name_ = nullptr;
    size_t raw_matched_ = 0;
};

// True when the page is small and shallow enough for a parse tree (the nesting estimated from
// its tags: an opening tag one level deeper, a closing or self-closing one a level up).
bool FitsParseTree(const nxchar* text, size_t units);

// True for the elements whose end breaks a line of text (p, div, br, li, tr, headings …);
// `name` is the lower-case tag name.
bool IsLineBreakingElement(const nxstring& name);

}  // namespace norvex
