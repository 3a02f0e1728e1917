// XML parts of a package: parsing with pugixml, local names, and a walk in document order that needs no recursion.
#pragma once

#include <pugixml.hpp>

#include <string>
#include <string_view>

#include "zip_package.h"

namespace kavrin {

// Elements nest at most this deep in a part we read; office documents stay far below it.
inline constexpr int kMaxXmlDepth = 1024;

// A package part parsed in place: the document points into its bytes.
struct XmlPart {
    std::string bytes;
    pugi::xml_document document;
};

// Reads member `name` of `package` and parses it, keeping white space that is an element's
// only text (<w:t> </w:t>). False when the member is missing, damaged or beyond the package
// bounds, on any XML error, and for elements nested deeper than kMaxXmlDepth.
bool ReadXmlPart(ZipPackage& package, const std::string& name, XmlPart& part);
// Parses the bytes already in `part` under the same rules.
bool ParseXmlPart(XmlPart& part);
// Parses a copy of `xml` (left as it is) under the same rules.
bool ParseXmlCopy(std::string_view xml, pugi::xml_document& document);

// The name without its namespace prefix: "t" for "w:t".
std::string_view LocalName(const pugi::xml_node& node);
// The attribute whose local name is `local` ("r:id" for "id"), or an empty attribute.
pugi::xml_attribute AttributeByLocalName(const pugi::xml_node& node, std::string_view local);
// The relationship id of an element: its prefixed "id" attribute ("r:id"), not a plain "id".
std::string_view RelationshipId(const pugi::xml_node& node);

// Visits every node below `root` in document order: enter(node) before its children, which are
// skipped when it returns false, and leave(node) after them. The walk keeps no stack, so a
// document nested ten thousand levels deep costs no more than a flat one.
template <typename Enter, typename Leave>
void WalkNodes(const pugi::xml_node& root, Enter enter, Leave leave) {
    pugi::xml_node node = root.first_child();
    while (node) {
        if (enter(node) && node.first_child()) {
            node = node.first_child();
            continue;
        }
        for (;;) {
            leave(node);
            if (node.next_sibling()) {
                node = node.next_sibling();
                break;
            }
            node = node.parent();
            if (node == root) return;
        }
    }
}

// All character data below `root`, separated per paragraph-like element named `paragraph`.
std::string TextOf(const pugi::xml_node& root, std::string_view paragraph);

}  // namespace kavrin
