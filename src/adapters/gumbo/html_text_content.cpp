// HtmlTextContent on gumbo: the page parsed as HTML5 parses it, text nodes collected in document order without recursion.
#include <gumbo.h>

#include <string>
#include <vector>

#include "readers/html_text.h"
#include "text/convert.h"

namespace norvex {

namespace {

// IsLineBreakingElement by tag, worked out once for every tag gumbo knows.
bool BreaksLine(GumboTag tag) {
    static const std::vector<bool> breaking = [] {
        std::vector<bool> table(GUMBO_TAG_LAST + 1, false);
        for (int tag = 0; tag < GUMBO_TAG_LAST; ++tag) {
            table[static_cast<size_t>(tag)] = IsLineBreakingElement(Utf8ToWide(gumbo_normalized_tagname(static_cast<GumboTag>(tag))));
        }
        return table;
    }();
    return tag >= 0 && tag <= GUMBO_TAG_LAST && breaking[static_cast<size_t>(tag)];
}

bool IsHiddenElement(GumboTag tag) { return tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_NOSCRIPT; }

// The text of the tree below `root` in document order; a line-breaking element gets a line break
// where it begins and, unless it is a void one (br), where it ends, as its tags would.
std::string CollectText(const GumboNode* root) {
    std::string text;
    struct Step {
        const GumboNode* node;
        unsigned next_child;
        bool entered;
    };
    std::vector<Step> path{{root, 0, false}};
    while (!path.empty()) {
        Step& step = path.back();
        const GumboNode* node = step.node;
        if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_CDATA || node->type == GUMBO_NODE_WHITESPACE) {
            text += node->v.text.text;
            path.pop_back();
            continue;
        }
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT) {   // comments, templates
            path.pop_back();
            continue;
        }
        const GumboVector& children = node->type == GUMBO_NODE_ELEMENT ? node->v.element.children : node->v.document.children;
        const bool element = node->type == GUMBO_NODE_ELEMENT;
        const bool hidden = element && IsHiddenElement(node->v.element.tag);
        const bool breaks = element && BreaksLine(node->v.element.tag);
        if (breaks && step.next_child == 0 && !step.entered) text += '\n';
        step.entered = true;
        if (!hidden && step.next_child < children.length) {
            const GumboNode* child = static_cast<const GumboNode*>(children.data[step.next_child++]);
            path.push_back({child, 0, false});
            continue;
        }
        if (breaks && node->v.element.tag != GUMBO_TAG_BR) text += '\n';
        path.pop_back();
    }
    return text;
}

}  // namespace

size_t HtmlTextContent(nxchar* text, size_t units) {
    if (!FitsParseTree(text, units)) return PlainHtmlTextContent(text, units);
    const std::string page = WideToUtf8(nxstring(text, units));
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;   // parse errors are not kept
    GumboOutput* output = gumbo_parse_with_options(&options, page.data(), page.size());
    if (output == nullptr) return 0;
    const nxstring content = Utf8ToWide(CollectText(output->document));
    gumbo_destroy_output(&options, output);
    const size_t kept = content.size() < units ? content.size() : units;
    content.copy(text, kept);
    return kept;
}

}  // namespace norvex
