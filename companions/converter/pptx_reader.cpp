// The PPTX reader: one page per slide in the presentation's order, with the slide's notes, comments and pictures; the masters' and layouts' own text on page 1.
#include <set>
#include <string>
#include <vector>

#include "office_readers.h"
#include "package_pictures.h"
#include "package_relations.h"
#include "xml_parts.h"

namespace kavrin {

namespace {

// DrawingML text: runs, line breaks and paragraphs; the fallback of alternate content repeats its choice.
std::string SlideText(const pugi::xml_node& root) {
    std::string text;
    // The first callback runs on entering a node and tells whether to go on into its children. The
    // second runs on leaving it, which puts a paragraph's line break after its text.
    WalkNodes(
        root,
        [&](const pugi::xml_node& node) {
            if (node.type() != pugi::node_element) return false;
            const std::string_view name = LocalName(node);
            if (name == "t" || name == "text") text += node.child_value();
            else if (name == "br") text += '\n';
            return name != "Fallback" && name != "t";
        },
        [&](const pugi::xml_node& node) {
            if (node.type() == pugi::node_element && LocalName(node) == "p") text += '\n';
        });
    return text;
}

// The text a master or layout shows on the slides that use it: its own shapes and its footer,
// not the prompts of its title and body placeholders.
std::string ShownByMaster(const pugi::xml_node& root) {
    std::string text;
    WalkNodes(
        root,
        [&](const pugi::xml_node& node) {
            if (node.type() != pugi::node_element) return false;
            if (LocalName(node) != "sp") return true;
            bool prompt = false;
            WalkNodes(
                node,
                [&](const pugi::xml_node& inner) {
                    if (inner.type() != pugi::node_element || prompt) return false;
                    if (LocalName(inner) == "ph") prompt = std::string_view(AttributeByLocalName(inner, "type").value()) != "ftr";
                    return LocalName(inner) != "txBody";
                },
                [](const pugi::xml_node&) {});
            if (!prompt) text += SlideText(node);
            return false;
        },
        [](const pugi::xml_node&) {});
    return text;
}

// The masters of the presentation and their layouts, each read once, on page 1.
void ReadMasters(ZipPackage& package, const PartRelations& relations, DocumentPages& pages) {
    std::set<std::string> read;
    for (const Relationship& master : relations.all()) {
        if (!master.TypeIs("slideMaster")) continue;
        std::vector<std::string> parts{master.part};
        const PartRelations master_relations(package, master.part);
        for (const Relationship& layout : master_relations.all()) {
            if (layout.TypeIs("slideLayout")) parts.push_back(layout.part);
        }
        for (const std::string& part : parts) {
            XmlPart shown;
            if (!part.empty() && read.insert(part).second && ReadXmlPart(package, part, shown)) {
                pages.AppendUtf8(1, ShownByMaster(shown.document));
            }
        }
    }
}

void ReadSlide(ZipPackage& package, const std::string& slide_part, int page, DocumentPages& pages,
               PackagePictures& pictures) {
    XmlPart slide;
    if (!ReadXmlPart(package, slide_part, slide)) return;
    pages.AppendUtf8(page, SlideText(slide.document));
    const PartRelations slide_relations(package, slide_part);
    for (const Relationship& relation : slide_relations.all()) {
        if (relation.TypeIs("image")) {
            pictures.Add(relation.part, page);
        } else if (relation.TypeIs("notesSlide") || relation.TypeIs("comments")) {
            XmlPart part;
            if (ReadXmlPart(package, relation.part, part)) pages.AppendUtf8(page, SlideText(part.document));
        } else {
            pages.AppendUtf8(page, ChartOrDiagramText(package, relation));
        }
    }
}

}  // namespace

bool ReadPptx(ZipPackage& package, DocumentPages& pages) {
    const std::string main_part =
        PartRelations::OfPackage(package).PartOfType("officeDocument", "ppt/presentation.xml");
    XmlPart presentation;
    if (!ReadXmlPart(package, main_part, presentation)) return false;
    const PartRelations relations(package, main_part);
    PackagePictures pictures(package, pages);
    int page = 0;
    WalkNodes(
        presentation.document,
        [&](const pugi::xml_node& node) {
            if (node.type() != pugi::node_element) return false;
            if (LocalName(node) != "sldId") return true;
            ReadSlide(package, relations.PartById(RelationshipId(node)), ++page, pages, pictures);
            return false;
        },
        [](const pugi::xml_node&) {});
    ReadMasters(package, relations, pages);
    pictures.AddRemaining("ppt/media/");
    return true;
}

}  // namespace kavrin
