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

// The same in one pass of tag scanning, with the common character references only.
size_t PlainHtmlTextContent(nxchar* text, size_t units);

// True when the page is small and shallow enough for a parse tree (the nesting estimated from
// its tags: an opening tag one level deeper, a closing or self-closing one a level up).
bool FitsParseTree(const nxchar* text, size_t units);

// True for the elements whose end breaks a line of text (p, div, br, li, tr, headings …);
// `name` is the lower-case tag name.
bool IsLineBreakingElement(const nxstring& name);

}  // namespace norvex
