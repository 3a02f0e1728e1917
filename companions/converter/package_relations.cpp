// Reading the relationship parts of an OOXML package and resolving their targets to member names.
#include "package_relations.h"

#include "xml_parts.h"

namespace kavrin {

// Only what follows the last slash of the type URI counts, so a type ending in
// "/relationships/image" matches "image" whatever its prefix; the match is exact and
// case-sensitive.
bool Relationship::TypeIs(std::string_view last_component) const {
    const size_t slash = type.rfind('/');
    return std::string_view(type).substr(slash == std::string::npos ? 0 : slash + 1) == last_component;
}

// Stacks the components of the source part's folder, then applies the target to them: "page1.xml"
// from "visio/pages/pages.xml" stacks visio, pages, page1.xml and gives "visio/pages/page1.xml".
std::string ResolvePartName(const std::string& source_part, std::string_view target) {
    std::vector<std::string> components;
    auto push_path = [&](std::string_view path) {
        size_t start = 0;
        while (start <= path.size()) {
            size_t end = path.find('/', start);
            if (end == std::string_view::npos) end = path.size();
            const std::string_view component = path.substr(start, end - start);
            if (component == "..") {
                // Nothing is left to pop, so the path would leave the package; for the target this
                // false turns into an empty name.
                if (components.empty()) return false;
                components.pop_back();
            } else if (!component.empty() && component != ".") {
                components.emplace_back(component);
            }
            start = end + 1;
        }
        return true;
    };
    if (target.empty()) return "";
    // A leading slash means the package root, so the source folder is left out; push_path drops
    // the empty component before that slash.
    if (target.front() != '/') {
        const size_t slash = source_part.rfind('/');
        if (slash != std::string::npos) push_path(std::string_view(source_part).substr(0, slash));
    }
    if (!push_path(target) || components.empty()) return "";
    std::string name;
    for (const std::string& component : components) name += (name.empty() ? "" : "/") + component;
    return name;
}

std::string ExtensionOfMember(const std::string& name) {
    const size_t dot = name.rfind('.');
    const size_t slash = name.rfind('/');
    // A dot before the last slash belongs to a folder: "a.b/c" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return name.substr(dot + 1);
}

PartRelations::PartRelations(ZipPackage& package, const std::string& part) {
    const size_t slash = part.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : part.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
    XmlPart relations;
    // An empty `part` leaves folder and file empty, which gives "_rels/.rels", the member
    // OfPackage() relies on.
    if (!ReadXmlPart(package, folder + "_rels/" + file + ".rels", relations)) return;
    for (pugi::xml_node node = relations.document.document_element().first_child(); node; node = node.next_sibling()) {
        if (LocalName(node) != "Relationship") continue;
        Relationship relation{node.attribute("Id").value(), node.attribute("Type").value(), ""};
        // A missing TargetMode reads as an empty string and so counts as internal. External
        // relationships are still stored, with an empty part.
        if (std::string_view(node.attribute("TargetMode").value()) != "External") {
            // Targets are relative to the part that owns the relationships, not to the .rels
            // member.
            relation.part = ResolvePartName(part, node.attribute("Target").value());
        }
        relations_.push_back(std::move(relation));
    }
}

std::string PartRelations::PartById(std::string_view id) const {
    for (const Relationship& relation : relations_) {
        // The first match wins; an external target returns the same empty string as an unknown id.
        if (relation.id == id) return relation.part;
    }
    return "";
}

std::string PartRelations::PartOfType(std::string_view type, const std::string& fallback) const {
    for (const Relationship& relation : relations_) {
        // Entries without a member name are passed over, so a later one of the same type can still
        // be found.
        if (relation.TypeIs(type) && !relation.part.empty()) return relation.part;
    }
    // The fallback is returned unchecked; the package need not hold it.
    return fallback;
}

std::string ChartOrDiagramText(ZipPackage& package, const Relationship& relation) {
    if (relation.part.empty() || !(relation.TypeIs("chart") || relation.TypeIs("diagramData"))) return "";
    XmlPart part;
    if (!ReadXmlPart(package, relation.part, part)) return "";
    std::string text;
    WalkNodes(
        part.document,
        [&](const pugi::xml_node& node) {
            if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) text += node.value();
            if (node.type() != pugi::node_element) return false;
            // Cell references and number formats are no text of the chart.
            const std::string_view name = LocalName(node);
            // Skipping numCache and numLit drops the plotted numbers, while cached strings such as
            // category names stay.
            return name != "f" && name != "formatCode" && name != "numCache" && name != "numLit";
        },
        [&](const pugi::xml_node& node) {
            if (node.type() != pugi::node_element) return;
            const std::string_view name = LocalName(node);
            // Without these breaks, neighbouring labels would run together into one word.
            if (name == "p" || name == "pt" || name == "v") text += '\n';
        });
    return text;
}

}  // namespace kavrin
