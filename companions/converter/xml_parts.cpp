// Parsing of package XML parts and the small helpers every package reader uses.
#include "xml_parts.h"

namespace kavrin {

bool ReadXmlPart(ZipPackage& package, const std::string& name, XmlPart& part) {
    return !name.empty() && package.Read(name, part.bytes) && ParseXmlPart(part);
}

namespace {

constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata_single;

// Whether no element below `document` nests deeper than `allowed`.
bool WithinDepth(const pugi::xml_document& document, int allowed) {
    int depth = 0;
    int deepest = 0;
    WalkNodes(
        document,
        [&](const pugi::xml_node& node) {
            if (node.type() != pugi::node_element) return false;
            deepest = ++depth > deepest ? depth : deepest;
            return deepest <= allowed;
        },
        [&](const pugi::xml_node& node) {
            if (node.type() == pugi::node_element) --depth;
        });
    return deepest <= allowed;
}

}  // namespace

bool ParseXmlPart(XmlPart& part) {
    return part.document.load_buffer_inplace(part.bytes.data(), part.bytes.size(), kParseOptions, pugi::encoding_auto)
                   .status == pugi::status_ok &&
           WithinDepth(part.document, kMaxXmlDepth);
}

bool ParseXmlCopy(std::string_view xml, pugi::xml_document& document) {
    return document.load_buffer(xml.data(), xml.size(), kParseOptions, pugi::encoding_auto).status == pugi::status_ok &&
           WithinDepth(document, kMaxXmlDepth);
}

std::string_view LocalName(const pugi::xml_node& node) {
    const std::string_view name = node.name();
    const size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

pugi::xml_attribute AttributeByLocalName(const pugi::xml_node& node, std::string_view local) {
    for (pugi::xml_attribute attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute()) {
        std::string_view name = attribute.name();
        const size_t colon = name.find(':');
        if (colon != std::string_view::npos) name = name.substr(colon + 1);
        if (name == local) return attribute;
    }
    return pugi::xml_attribute();
}

std::string_view RelationshipId(const pugi::xml_node& node) {
    for (pugi::xml_attribute attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute()) {
        const std::string_view name = attribute.name();
        const size_t colon = name.find(':');
        if (colon != std::string_view::npos && name.substr(colon + 1) == "id") return attribute.value();
    }
    return "";
}

std::string TextOf(const pugi::xml_node& root, std::string_view paragraph) {
    std::string text;
    WalkNodes(
        root,
        [&](const pugi::xml_node& node) {
            if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) text += node.value();
            return node.type() == pugi::node_element;
        },
        [&](const pugi::xml_node& node) {
            if (node.type() == pugi::node_element && LocalName(node) == paragraph) text += '\n';
        });
    return text;
}

}  // namespace kavrin
