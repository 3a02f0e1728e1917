// The DOCX reader: body text split into pages at page breaks, then headers, footers, notes and comments on the pages that show them.
#include <map>
#include <utility>
#include <vector>

#include "office_readers.h"
#include "package_pictures.h"
#include "package_relations.h"
#include "xml_parts.h"

namespace kavrin {

namespace {

bool IsOn(const pugi::xml_node& property) {
    const std::string_view value = AttributeByLocalName(property, "val").value();
    return value != "0" && value != "false" && value != "off";
}

// Walks WordprocessingML and appends its text to the pages. In the body, page breaks move
// on to the next page; in a header, note or comment everything goes to one page.
class WordText {
public:
    WordText(DocumentPages& pages, bool paginate, int first_page)
        : pages_(pages), paginate_(paginate), page_(first_page), section_start_(first_page) {}

    void Walk(const pugi::xml_node& root) {
        WalkNodes(root, [this](const pugi::xml_node& node) { return Enter(node); },
                  [this](const pugi::xml_node& node) {
                      if (node.type() == pugi::node_element && LocalName(node) == "p") Append("\n", false);
                  });
    }

    // The first page each note, comment, header, chart, diagram or picture is referred to from, by id.
    std::map<std::string, int> footnotes, endnotes, comments, headers, parts;
    std::vector<std::pair<std::string, int>> pictures;

private:
    bool Enter(const pugi::xml_node& node) {
        if (node.type() != pugi::node_element) return false;
        const std::string_view name = LocalName(node);
        if (name == "t" || name == "delText") {
            Append(node.child_value(), true);
        } else if (name == "pPr") {
            // Paragraph properties: only the page break before and the section's headers count.
            if (pugi::xml_node before = node.find_child([](const pugi::xml_node& c) { return LocalName(c) == "pageBreakBefore"; });
                before && IsOn(before) && started_) {
                Break();
            }
            if (pugi::xml_node section = node.find_child([](const pugi::xml_node& c) { return LocalName(c) == "sectPr"; })) {
                Section(section);
            }
        } else if (name == "sectPr") {
            Section(node);
        } else if (name == "br") {
            if (std::string_view(AttributeByLocalName(node, "type").value()) == "page") Break();
            else Append("\n", false);
        } else if (name == "lastRenderedPageBreak") {
            // Word writes it where the page began when it last laid out the text, also right
            // after an explicit break; only a break after some text starts a page.
            if (text_since_break_) Break();
        } else if (name == "tab") {
            Append("\t", false);
        } else if (name == "cr") {
            Append("\n", false);
        } else if (name == "noBreakHyphen") {
            Append("-", false);
        } else if (name == "footnoteReference") {
            footnotes.emplace(AttributeByLocalName(node, "id").value(), page_);
        } else if (name == "endnoteReference") {
            endnotes.emplace(AttributeByLocalName(node, "id").value(), page_);
        } else if (name == "commentReference" || name == "commentRangeStart") {
            comments.emplace(AttributeByLocalName(node, "id").value(), page_);
        } else if (name == "blip") {
            Picture(AttributeByLocalName(node, "embed").value());
        } else if (name == "imagedata") {
            Picture(RelationshipId(node));
        } else if (name == "chart" || name == "altChunk") {
            parts.emplace(RelationshipId(node), page_);
        } else if (name == "relIds") {
            parts.emplace(AttributeByLocalName(node, "dm").value(), page_);
        }
        // Run properties and field instructions hold no text; the fallback of alternate
        // content repeats its choice.
        return name != "rPr" && name != "pPr" && name != "instrText" && name != "Fallback" && name != "sectPr";
    }

    void Append(std::string_view text, bool visible) {
        if (text.empty()) return;
        if (visible && section_pending_) {
            section_start_ = page_;
            section_pending_ = false;
        }
        pages_.AppendUtf8(page_, text);
        text_since_break_ = text_since_break_ || visible;
        started_ = true;
    }

    void Picture(std::string_view id) {
        if (id.empty()) return;
        pictures.emplace_back(std::string(id), page_);
        text_since_break_ = true;
        started_ = true;
    }

    void Break() {
        started_ = true;
        if (!paginate_) return;
        ++page_;
        text_since_break_ = false;
    }

    // A section's headers and footers belong to the page it began on.
    void Section(const pugi::xml_node& section) {
        for (pugi::xml_node child = section.first_child(); child; child = child.next_sibling()) {
            const std::string_view name = LocalName(child);
            if (name == "headerReference" || name == "footerReference") {
                headers.emplace(std::string(RelationshipId(child)), section_start_);
            }
        }
        section_pending_ = true;
    }

    DocumentPages& pages_;
    const bool paginate_;
    int page_;
    int section_start_;
    bool section_pending_ = false;
    bool text_since_break_ = false;
    bool started_ = false;
};

int PageOf(const std::map<std::string, int>& first_pages, const std::string& id) {
    const auto found = first_pages.find(id);
    return found == first_pages.end() ? 1 : found->second;
}

void TakePictures(const WordText& text, const PartRelations& relations, PackagePictures& pictures) {
    for (const auto& [id, page] : text.pictures) pictures.Add(relations.PartById(id), page);
}

// The notes or comments of one part, each on the page that refers to it.
void ReadNotes(ZipPackage& package, const std::string& part, const std::map<std::string, int>& first_pages,
               DocumentPages& pages, PackagePictures& pictures) {
    XmlPart document;
    if (!ReadXmlPart(package, part, document)) return;
    const PartRelations relations(package, part);
    for (pugi::xml_node note = document.document.document_element().first_child(); note; note = note.next_sibling()) {
        const std::string id = AttributeByLocalName(note, "id").value();
        WordText text(pages, false, PageOf(first_pages, id));
        text.Walk(note);
        TakePictures(text, relations, pictures);
    }
}

}  // namespace

bool ReadDocx(ZipPackage& package, DocumentPages& pages) {
    const std::string main_part = PartRelations::OfPackage(package).PartOfType("officeDocument", "word/document.xml");
    XmlPart document;
    if (!ReadXmlPart(package, main_part, document)) return false;
    const PartRelations relations(package, main_part);
    PackagePictures pictures(package, pages);

    WordText body(pages, true, 1);
    body.Walk(document.document);
    TakePictures(body, relations, pictures);

    for (const Relationship& relation : relations.all()) {
        if (relation.part.empty()) continue;
        if (relation.TypeIs("header") || relation.TypeIs("footer")) {
            XmlPart part;
            if (!ReadXmlPart(package, relation.part, part)) continue;
            WordText text(pages, false, PageOf(body.headers, relation.id));
            text.Walk(part.document);
            TakePictures(text, PartRelations(package, relation.part), pictures);
        } else if (relation.TypeIs("footnotes")) {
            ReadNotes(package, relation.part, body.footnotes, pages, pictures);
        } else if (relation.TypeIs("endnotes")) {
            ReadNotes(package, relation.part, body.endnotes, pages, pictures);
        } else if (relation.TypeIs("comments")) {
            ReadNotes(package, relation.part, body.comments, pages, pictures);
        } else if (relation.TypeIs("chart") || relation.TypeIs("diagramData")) {
            pages.AppendUtf8(PageOf(body.parts, relation.id), ChartOrDiagramText(package, relation));
        } else if (relation.TypeIs("aFChunk")) {
            // HTML, MHT, RTF or text pulled into the document: scanned as the file it is.
            std::string chunk;
            if (package.Read(relation.part, chunk)) pages.AddEmbedded(relation.part.substr(relation.part.rfind('/') + 1), std::move(chunk));
        }
    }
    pictures.AddRemaining("word/media/");
    return true;
}

}  // namespace kavrin
