// Readers of the other zip-of-XML documents: EPUB books (a page per spine item), Visio drawings (a page per page) and OFD fixed-layout documents (a page per Page part).
#include <map>
#include <string>
#include <vector>

#include "office_readers.h"
#include "package_pictures.h"
#include "package_relations.h"
#include "xml_parts.h"

namespace kavrin {

namespace {

pugi::xml_node FirstByLocalName(const pugi::xml_node& root, std::string_view local) {
    pugi::xml_node found;
    WalkNodes(
        root,
        [&](const pugi::xml_node& node) {
            if (found || node.type() != pugi::node_element) return false;
            if (LocalName(node) == local) found = node;
            return !found;
        },
        [](const pugi::xml_node&) {});
    return found;
}

// Calls `visit` for every element below `root` with the local name `local`, in document order.
template <typename Visit>
void ForEachByLocalName(const pugi::xml_node& root, std::string_view local, Visit visit) {
    WalkNodes(
        root,
        [&](const pugi::xml_node& node) {
            if (node.type() != pugi::node_element) return false;
            if (LocalName(node) != local) return true;
            visit(node);
            return false;
        },
        [](const pugi::xml_node&) {});
}

// XHTML text without its scripts and styles, a line per block.
std::string XhtmlText(const pugi::xml_node& root) {
    std::string text;
    WalkNodes(
        root,
        [&](const pugi::xml_node& node) {
            if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) text += node.value();
            if (node.type() != pugi::node_element) return false;
            const std::string_view name = LocalName(node);
            return name != "script" && name != "style";
        },
        [&](const pugi::xml_node& node) {
            const std::string_view name = LocalName(node);
            if (name == "p" || name == "div" || name == "br" || name == "li" || name == "tr" || name == "title" ||
                (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6')) {
                text += '\n';
            }
        });
    return text;
}

// The text of every element named `local` below `root`: the pieces of one `group` element
// joined as they stand (a line of text may be given a few characters at a time), a line per group.
std::string GroupedText(const pugi::xml_node& root, std::string_view group, std::string_view local) {
    std::string text;
    ForEachByLocalName(root, group, [&](const pugi::xml_node& group_node) {
        ForEachByLocalName(group_node, local, [&](const pugi::xml_node& node) { text += node.child_value(); });
        text += '\n';
    });
    return text;
}

// An OFD part named by a location relative to the document part; a location some writers give
// from the package's root is taken as that when the relative one names nothing.
bool ReadOfdPart(ZipPackage& package, const std::string& document_part, std::string_view location, XmlPart& part) {
    const std::string relative = ResolvePartName(document_part, location);
    if (!relative.empty() && ReadXmlPart(package, relative, part)) return true;
    const std::string from_root = ResolvePartName("", location);
    return !from_root.empty() && from_root != relative && ReadXmlPart(package, from_root, part);
}

}  // namespace

bool ReadEpub(ZipPackage& package, DocumentPages& pages) {
    XmlPart container;
    if (!ReadXmlPart(package, "META-INF/container.xml", container)) return false;
    const pugi::xml_node rootfile = FirstByLocalName(container.document, "rootfile");
    const std::string opf_part = ResolvePartName("", AttributeByLocalName(rootfile, "full-path").value());
    XmlPart opf;
    if (opf_part.empty() || !ReadXmlPart(package, opf_part, opf)) return false;
    std::map<std::string, std::string> manifest;   // item id → member name
    ForEachByLocalName(opf.document, "item", [&](const pugi::xml_node& item) {
        manifest[AttributeByLocalName(item, "id").value()] = ResolvePartName(opf_part, AttributeByLocalName(item, "href").value());
    });
    PackagePictures pictures(package, pages);
    // The book's title and author lead page 1.
    if (pugi::xml_node metadata = FirstByLocalName(opf.document, "metadata")) pages.AppendUtf8(1, TextOf(metadata, "title"));
    int page = 0;
    ForEachByLocalName(opf.document, "itemref", [&](const pugi::xml_node& itemref) {
        const auto item = manifest.find(AttributeByLocalName(itemref, "idref").value());
        if (item == manifest.end()) return;
        XmlPart chapter;
        ++page;
        if (!ReadXmlPart(package, item->second, chapter)) return;
        pages.AppendUtf8(page, XhtmlText(chapter.document));
        ForEachByLocalName(chapter.document, "img", [&](const pugi::xml_node& image) {
            pictures.Add(ResolvePartName(item->second, AttributeByLocalName(image, "src").value()), page);
        });
    });
    return true;
}

bool ReadVisio(ZipPackage& package, DocumentPages& pages) {
    const std::string document_part = PartRelations::OfPackage(package).PartOfType("document", "visio/document.xml");
    if (!package.Has(document_part)) return false;
    const std::string pages_part = PartRelations(package, document_part).PartOfType("pages", "visio/pages/pages.xml");
    XmlPart list;
    if (!ReadXmlPart(package, pages_part, list)) return false;
    const PartRelations relations(package, pages_part);
    PackagePictures pictures(package, pages);
    int page = 0;
    ForEachByLocalName(list.document, "Page", [&](const pugi::xml_node& entry) {
        ++page;
        pages.AppendUtf8(page, std::string(AttributeByLocalName(entry, "Name").value()) + "\n");
        const pugi::xml_node rel = FirstByLocalName(entry, "Rel");
        const std::string part = relations.PartById(RelationshipId(rel));
        XmlPart drawing;
        if (part.empty() || !ReadXmlPart(package, part, drawing)) return;
        pages.AppendUtf8(page, GroupedText(drawing.document, "Shape", "Text"));
        const PartRelations page_relations(package, part);
        for (const Relationship& relation : page_relations.all()) {
            if (relation.TypeIs("image")) pictures.Add(relation.part, page);
        }
    });
    pictures.AddRemaining("visio/media/");
    return page > 0;
}

bool ReadOfd(ZipPackage& package, DocumentPages& pages) {
    XmlPart entry;
    if (!ReadXmlPart(package, "OFD.xml", entry)) return false;
    int page = 0;
    bool any_document = false;
    ForEachByLocalName(entry.document, "DocRoot", [&](const pugi::xml_node& root) {
        const std::string document_part = ResolvePartName("", root.child_value());
        XmlPart document;
        if (document_part.empty() || !ReadXmlPart(package, document_part, document)) return;
        any_document = true;
        // Template pages stand behind every page; their text is counted once, on the document's first page.
        const int first_page = page + 1;
        ForEachByLocalName(document.document, "TemplatePage", [&](const pugi::xml_node& tpl) {
            XmlPart content;
            if (ReadOfdPart(package, document_part, AttributeByLocalName(tpl, "BaseLoc").value(), content)) {
                pages.AppendUtf8(first_page, GroupedText(content.document, "TextObject", "TextCode"));
            }
        });
        ForEachByLocalName(FirstByLocalName(document.document, "Pages"), "Page", [&](const pugi::xml_node& listed) {
            ++page;
            XmlPart content;
            if (ReadOfdPart(package, document_part, AttributeByLocalName(listed, "BaseLoc").value(), content)) {
                pages.AppendUtf8(page, GroupedText(content.document, "TextObject", "TextCode"));
            }
        });
    });
    return any_document;
}

}  // namespace kavrin
