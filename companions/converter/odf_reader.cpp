// The OpenDocument reader: text documents paged at soft and explicit page breaks, one page per sheet, slide or drawing page, pictures on their page; master-page headers and footers and Basic macros; packages and flat files alike.
#include <fstream>
#include <set>
#include <string>

#include "office_readers.h"
#include "package_pictures.h"
#include "source_file.h"
#include "xml_parts.h"

namespace kavrin {

namespace {

// Paragraph styles that start or end a page.
struct PageBreakStyles {
    // Style names, matched later against the style-name of paragraphs and headings. Both sets
    // gather names from content.xml and styles.xml.
    std::set<std::string> before;
    std::set<std::string> after;

    void Collect(const pugi::xml_node& root) {
        WalkNodes(
            root,
            [&](const pugi::xml_node& node) {
                if (node.type() != pugi::node_element) return false;
                if (LocalName(node) != "style") return true;
                // The break attributes sit on a child of the style element, while the name to
                // remember is on the style itself. Whichever child carries the attribute counts,
                // and values other than "page" are ignored.
                for (pugi::xml_node properties = node.first_child(); properties; properties = properties.next_sibling()) {
                    if (std::string_view(AttributeByLocalName(properties, "break-before").value()) == "page") {
                        before.insert(AttributeByLocalName(node, "name").value());
                    }
                    if (std::string_view(AttributeByLocalName(properties, "break-after").value()) == "page") {
                        after.insert(AttributeByLocalName(node, "name").value());
                    }
                }
                return false;
            },
            [](const pugi::xml_node&) {});
    }
};

// Decides what starts a page: breaks in text, each table in a spreadsheet, each page element in a
// presentation.
enum class OdfKind { kText, kSpreadsheet, kPresentation };

// Pages of a text document, one per sheet of a spreadsheet, one per slide of a presentation or
// page of a drawing; `pictures` is null for a flat file, which embeds none as members.
class OdfText {
public:
    OdfText(OdfKind kind, const PageBreakStyles& styles, DocumentPages& pages, PackagePictures* pictures)
        : kind_(kind), styles_(styles), pages_(pages), pictures_(pictures), page_(kind == OdfKind::kText ? 1 : 0) {}

    void Walk(const pugi::xml_node& body) {
        WalkNodes(body, [this](const pugi::xml_node& node) { return Enter(node); },
                  [this](const pugi::xml_node& node) { Leave(node); });
    }

private:
    bool Enter(const pugi::xml_node& node) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
            Append(node.value(), true);
            return false;
        }
        if (node.type() != pugi::node_element) return false;
        const std::string_view name = LocalName(node);
        if ((name == "table" && kind_ == OdfKind::kSpreadsheet) || (name == "page" && kind_ == OdfKind::kPresentation)) {
            ++page_;
            Append(std::string(AttributeByLocalName(node, "name").value()) + "\n", false);
        } else if (name == "soft-page-break") {
            // Where the last layout began a page, also right after an explicit break.
            if (text_since_break_) Break();
        } else if ((name == "p" || name == "h") && styles_.before.count(AttributeByLocalName(node, "style-name").value())) {
            if (started_) Break();
        } else if (name == "s") {
            const int count = AttributeByLocalName(node, "c").as_int(1);
            Append(std::string(count > 0 && count < 1000 ? count : 1, ' '), false);
        } else if (name == "tab") {
            Append("\t", false);
        } else if (name == "line-break") {
            Append("\n", false);
        } else if (name == "image") {
            std::string target = AttributeByLocalName(node, "href").value();
            if (target.compare(0, 2, "./") == 0) target.erase(0, 2);
            if (pictures_ != nullptr) pictures_->Add(target, page_);
            text_since_break_ = started_ = true;
        }
        return true;
    }

    void Leave(const pugi::xml_node& node) {
        if (node.type() != pugi::node_element) return;
        const std::string_view name = LocalName(node);
        if (name == "p" || name == "h") {
            // Paragraphs within a spreadsheet cell stay on the row's line; a cell holding "5"
            // comes out as "5", a space and a tab.
            Append(kind_ == OdfKind::kSpreadsheet ? " " : "\n", false);
            // Comes after the newline, so that the newline stays on the page being ended.
            if (styles_.after.count(AttributeByLocalName(node, "style-name").value())) Break();
        } else if (name == "table-cell" && kind_ == OdfKind::kSpreadsheet) {
            Append("\t", false);
        } else if (name == "table-row") {
            Append("\n", false);
        }
    }

    // `visible` is false for separators and names, so a newline alone does not let the next soft
    // break open another page. Empty text returns early and leaves both flags as they were.
    void Append(std::string_view text, bool visible) {
        if (text.empty()) return;
        pages_.AppendUtf8(page_, text);
        text_since_break_ = text_since_break_ || visible;
        started_ = true;
    }

    void Break() {
        if (kind_ != OdfKind::kText) return;
        ++page_;
        // Makes a soft break that directly follows an explicit one a no-op: after a break to page
        // 2 with no text yet, the soft break leaves the number at 2.
        text_since_break_ = false;
        started_ = true;
    }

    const OdfKind kind_;
    const PageBreakStyles& styles_;
    DocumentPages& pages_;
    PackagePictures* pictures_;
    int page_;
    bool text_since_break_ = false;
    // Unlike text_since_break_, which each break clears, this stays true once set.
    bool started_ = false;
};

// Gives a null node when there is no match; pugixml lets callers loop over its children, which
// then does nothing.
pugi::xml_node ChildByLocalName(const pugi::xml_node& parent, std::string_view local) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (LocalName(child) == local) return child;
    }
    return pugi::xml_node();
}

}  // namespace

bool IsEncryptedOdf(ZipPackage& package) {
    XmlPart manifest;
    // A package without a readable manifest is reported as not encrypted, and ConvertPackage goes
    // on to read it.
    if (!ReadXmlPart(package, "META-INF/manifest.xml", manifest)) return false;
    bool encrypted = false;
    WalkNodes(
        manifest.document,
        [&](const pugi::xml_node& node) {
            encrypted = encrypted || (node.type() == pugi::node_element && LocalName(node) == "encryption-data");
            // Once the mark is found, no further node is entered.
            return !encrypted && node.type() == pugi::node_element;
        },
        [](const pugi::xml_node&) {});
    return encrypted;
}

namespace {

// The body of `content` (document-content or a flat file's document) read into the pages;
// `styles` is the root that holds the shared and master styles. False when there is no body.
bool ReadOdfDocument(const pugi::xml_node& content, const pugi::xml_node& styles_root, DocumentPages& pages,
                     PackagePictures* pictures) {
    const pugi::xml_node body = ChildByLocalName(content, "body");
    PageBreakStyles styles;
    styles.Collect(ChildByLocalName(content, "automatic-styles"));
    styles.Collect(styles_root);
    for (pugi::xml_node kind_node = body.first_child(); kind_node; kind_node = kind_node.next_sibling()) {
        const std::string_view kind = LocalName(kind_node);
        if (kind != "text" && kind != "spreadsheet" && kind != "presentation" && kind != "drawing") continue;
        OdfText text(kind == "text" ? OdfKind::kText : kind == "spreadsheet" ? OdfKind::kSpreadsheet : OdfKind::kPresentation,
                     styles, pages, pictures);
        text.Walk(kind_node);
        // Headers and footers of the master pages stand on every page; they are counted on the first.
        if (pugi::xml_node masters = ChildByLocalName(styles_root, "master-styles")) pages.AppendUtf8(1, TextOf(masters, "p"));
        return true;
    }
    return false;
}

// The Basic modules a package carries ("Basic/<library>/<module>.xml"), their source on page 1.
void ReadBasicModules(ZipPackage& package, DocumentPages& pages) {
    for (const std::string& name : package.Names()) {
        if (name.compare(0, 6, "Basic/") != 0 || name.size() < 10 || name.compare(name.size() - 4, 4, ".xml") != 0) continue;
        XmlPart module;
        if (!ReadXmlPart(package, name, module)) continue;
        const pugi::xml_node root = module.document.document_element();
        if (LocalName(root) == "module") pages.AppendUtf8(1, std::string(root.child_value()) + "\n");
    }
}

}  // namespace

bool ReadOdf(ZipPackage& package, DocumentPages& pages) {
    XmlPart content;
    if (!ReadXmlPart(package, "content.xml", content)) return false;
    XmlPart shared_styles;
    const bool have_styles = ReadXmlPart(package, "styles.xml", shared_styles);
    PackagePictures pictures(package, pages);
    if (!ReadOdfDocument(content.document.document_element(),
                         have_styles ? shared_styles.document.document_element() : pugi::xml_node(), pages, &pictures)) {
        return false;
    }
    ReadBasicModules(package, pages);
    pictures.AddRemaining("Pictures/");
    return true;
}

bool IsFlatOdf(const std::string& path) {
    // XML begins with '<' after an optional byte-order mark and white space; a package with "PK".
    std::ifstream file(FileName(path), std::ios::binary);
    char head[64] = {};
    file.read(head, sizeof(head));
    std::string_view start(head, static_cast<size_t>(file.gcount()));
    if (start.compare(0, 3, "\xEF\xBB\xBF") == 0) start.remove_prefix(3);
    const size_t first = start.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && start[first] == '<';
}

bool ReadFlatOdf(const std::string& path, DocumentPages& pages) {
    XmlPart flat;
    if (!ReadSourceFile(path, kMaxMemberBytes, flat.bytes) || !ParseXmlPart(flat)) return false;
    const pugi::xml_node document = flat.document.document_element();
    if (LocalName(document) != "document" || !ReadOdfDocument(document, document, pages, nullptr)) return false;
    // Basic modules of a flat file are embedded in its scripts.
    if (pugi::xml_node scripts = ChildByLocalName(document, "scripts")) pages.AppendUtf8(1, TextOf(scripts, "source-code"));
    return true;
}

}  // namespace kavrin
