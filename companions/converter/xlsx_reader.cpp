// The XLSX reader: one page per sheet with its name, cells (shared and inline strings, numbers in the General format), comments and drawings.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "office_readers.h"
#include "office_text.h"
#include "package_pictures.h"
#include "package_relations.h"
#include "xml_parts.h"
#include "xml_runs.h"

namespace kavrin {

namespace {

// The text of a string item (<si>, <is>): its runs, without the phonetic guides.
std::string StringItemText(const pugi::xml_node& item) {
    std::string text;
    WalkNodes(
        item,
        [&](const pugi::xml_node& node) {
            if (node.type() != pugi::node_element) return false;
            const std::string_view name = LocalName(node);
            if (name == "t") text += node.child_value();
            return name != "rPh" && name != "t";
        },
        [](const pugi::xml_node&) {});
    return text;
}

// The shared strings are the text of the whole workbook: read a run of items at a time, their
// table costs no tree of the whole part (which is several times its size); a part that does not
// split into runs is parsed whole.
constexpr size_t kSharedStringRun = 256 * 1024;

std::vector<std::string> ReadSharedStrings(ZipPackage& package, const std::string& part) {
    std::vector<std::string> strings;
    XmlPart document;
    if (part.empty() || !package.Read(part, document.bytes)) return strings;
    const auto keep = [&](const pugi::xml_node& item) {
        if (LocalName(item) == "si") strings.push_back(StringItemText(item));
    };
    if (ForEachRootChildInRuns(document.bytes, "si", kSharedStringRun, keep)) return strings;
    strings.clear();
    if (!ParseXmlPart(document)) return strings;
    for (pugi::xml_node item = document.document.document_element().first_child(); item; item = item.next_sibling()) {
        keep(item);
    }
    return strings;
}

// Whether `stored` already reads as the General format shows it, so it needs no conversion:
// an optional '-', an integer part without leading zeros, an optional fraction that does not
// end in '0', at most 15 significant digits, and no more than three zeros after "0." (0.0001
// is shown as stored, 0.00001 as 1E-05). "-0" and "0.0" are left to the conversion.
bool ShownAsStored(std::string_view stored) {
    size_t at = stored.size() > 1 && stored[0] == '-' ? 1 : 0;
    const size_t integer_start = at;
    while (at < stored.size() && stored[at] >= '0' && stored[at] <= '9') ++at;
    const size_t integer_digits = at - integer_start;
    if (integer_digits == 0 || (integer_digits > 1 && stored[integer_start] == '0')) return false;
    const bool zero_integer = stored[integer_start] == '0';
    size_t significant = zero_integer ? 0 : integer_digits;
    if (at < stored.size()) {
        if (stored[at] != '.' || at + 1 == stored.size() || stored.back() == '0') return false;
        size_t leading_zeros = 0;
        for (size_t i = at + 1; i < stored.size(); ++i) {
            if (stored[i] < '0' || stored[i] > '9') return false;
            if (significant == 0 && stored[i] == '0') {
                ++leading_zeros;
            } else {
                ++significant;
            }
        }
        if (zero_integer && leading_zeros > 3) return false;
    } else if (zero_integer && integer_start != 0) {
        return false;   // "-0"
    }
    return significant <= 15;
}

// A stored number as the General format shows it: 15 significant digits, so the binary
// rounding of "0.30000000000000004" reads 0.3. Number formats (dates, percentages) are not applied.
std::string AsGeneralNumber(const std::string& stored) {
    if (ShownAsStored(stored)) return stored;
    char* end = nullptr;
    const double value = std::strtod(stored.c_str(), &end);
    if (stored.empty() || end == nullptr || *end != '\0') return stored;
    char shown[32];
    std::snprintf(shown, sizeof(shown), "%.15G", value);
    return shown;
}

std::string CellText(const pugi::xml_node& cell, const std::vector<std::string>& shared) {
    const std::string_view type = cell.attribute("t").value();
    pugi::xml_node value;
    pugi::xml_node inline_string;
    for (pugi::xml_node child = cell.first_child(); child; child = child.next_sibling()) {
        if (LocalName(child) == "v") value = child;
        if (LocalName(child) == "is") inline_string = child;
    }
    if (type == "inlineStr") return StringItemText(inline_string);
    const std::string stored = value.child_value();
    if (type == "s") {
        char* end = nullptr;
        const unsigned long index = std::strtoul(stored.c_str(), &end, 10);
        return (end != stored.c_str() && index < shared.size()) ? shared[index] : "";
    }
    if (type == "b") return stored == "1" ? "TRUE" : "FALSE";
    if (type.empty() || type == "n") return AsGeneralNumber(stored);
    return stored;
}

void ReadSheet(const pugi::xml_document& sheet, const std::vector<std::string>& shared, int page, DocumentPages& pages) {
    std::string text;
    WalkNodes(
        sheet,
        [&](const pugi::xml_node& node) {
            if (node.type() != pugi::node_element) return false;
            const std::string_view name = LocalName(node);
            if (name == "c") {
                text += CellText(node, shared);
                text += '\t';
                return false;
            }
            if (name == "headerFooter") {
                for (pugi::xml_node part = node.first_child(); part; part = part.next_sibling()) {
                    std::u16string coded;
                    AppendUtf8To(coded, part.child_value());
                    const std::u16string shown = HeaderFooterText(coded);
                    text += norvex::base::Utf16ToUtf8(shown.size(), [&](size_t i) { return static_cast<char32_t>(shown[i]); });
                    text += '\n';
                }
                return false;
            }
            return true;
        },
        [&](const pugi::xml_node& node) {
            if (LocalName(node) == "row") text += '\n';
        });
    pages.AppendUtf8(page, text);
}

// Comments and drawings of a sheet: their text on its page, a drawing's pictures too.
void ReadSheetParts(ZipPackage& package, const std::string& sheet_part, int page, DocumentPages& pages,
                    PackagePictures& pictures) {
    const PartRelations sheet_relations(package, sheet_part);
    for (const Relationship& relation : sheet_relations.all()) {
        const bool drawing = relation.TypeIs("drawing");
        // Notes, and the threaded comments of newer workbooks.
        if (!drawing && !relation.TypeIs("comments") && !relation.TypeIs("threadedComment")) continue;
        XmlPart part;
        if (!ReadXmlPart(package, relation.part, part)) continue;
        pages.AppendUtf8(page, TextOf(part.document, drawing ? "p" : "text"));
        if (!drawing) continue;
        const PartRelations drawing_relations(package, relation.part);
        for (const Relationship& related : drawing_relations.all()) {
            if (related.TypeIs("image")) pictures.Add(related.part, page);
            pages.AppendUtf8(page, ChartOrDiagramText(package, related));
        }
    }
}

}  // namespace

bool ReadXlsx(ZipPackage& package, DocumentPages& pages) {
    const std::string main_part = PartRelations::OfPackage(package).PartOfType("officeDocument", "xl/workbook.xml");
    XmlPart workbook;
    if (!ReadXmlPart(package, main_part, workbook)) return false;
    const PartRelations relations(package, main_part);
    const std::vector<std::string> shared =
        ReadSharedStrings(package, relations.PartOfType("sharedStrings", "xl/sharedStrings.xml"));
    PackagePictures pictures(package, pages);

    int page = 0;
    WalkNodes(
        workbook.document,
        [&](const pugi::xml_node& node) {
            if (node.type() != pugi::node_element) return false;
            if (LocalName(node) != "sheet") return true;
            ++page;
            pages.AppendUtf8(page, std::string(node.attribute("name").value()) + "\n");
            const std::string part = relations.PartById(RelationshipId(node));
            XmlPart sheet;
            if (ReadXmlPart(package, part, sheet)) {
                ReadSheet(sheet.document, shared, page, pages);
                ReadSheetParts(package, part, page, pages, pictures);
            }
            return false;
        },
        [](const pugi::xml_node&) {});
    if (page == 0) return false;
    pictures.AddRemaining("xl/media/");
    return true;
}

}  // namespace kavrin
