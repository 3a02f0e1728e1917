// The PPTX reader: one page per slide in the presentation's order, with the slide's notes, comments and pictures.
#include <string>

#include "office_readers.h"
#include "package_pictures.h"
#include "package_relations.h"
#include "xml_parts.h"

namespace kavrin {

namespace {

// DrawingML text: runs, line breaks and paragraphs; the fallback of alternate content repeats its choice.
std::string SlideText(const pugi::xml_node& root) {
    std::string text;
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
    pictures.AddRemaining("ppt/media/");
    return true;
}

}  // namespace kavrin
