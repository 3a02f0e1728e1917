// Small documents built from strings for the converter tests: zip packages (DOCX, XLSX, PPTX, OpenDocument), PDFs and compound files.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace norvex::documents {

// Member name and bytes, in the order they are stored.
using Members = std::vector<std::pair<std::string, std::string>>;

// Writes a zip file (deflated members) through libzip; false on failure.
bool WriteZip(const std::filesystem::path& path, const Members& members);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// WordprocessingML: a paragraph of one run, and a paragraph holding an explicit page break.
std::string WordParagraph(const std::string& text);
std::string WordPageBreak();
// A DOCX package whose body is `body_xml`; `relations` are extra <Relationship> elements of
// the document part and `parts` its further members (headers, comments, media …).
Members Docx(const std::string& body_xml, const std::string& relations = "", const Members& parts = {});

// An XLSX package: each sheet is rows of cells; cells go to the shared strings, except those
// starting with '=' (a number, written as a value) and those starting with '~' (an inline string).
Members Xlsx(const std::vector<std::vector<std::vector<std::string>>>& sheets);
// A PPTX package: one slide per text; `notes` pairs a slide number with its notes text.
Members Pptx(const std::vector<std::string>& slides, const std::vector<std::pair<int, std::string>>& notes = {});

// OpenDocument packages: `body_xml` goes inside <office:text>, <office:spreadsheet> or
// <office:presentation>; `automatic_styles` inside <office:automatic-styles>.
Members Odf(const std::string& kind, const std::string& body_xml, const std::string& automatic_styles = "");

struct PdfPage {
    enum Kind { kText, kChinese, kImageOnly } kind;
    std::string text;   // UTF-8; lines of Latin text, or Chinese characters for kChinese
    std::string jpeg;   // kImageOnly: a greyscale JPEG to show; empty for a 2 × 2 picture
    std::string annotations;    // annotation dictionaries of the page, as PDF source
    std::string attached_name;  // when set: a file attachment annotation holding `attached_bytes`
    std::string attached_bytes;
};
// A PDF with one page per entry: text in a standard font, Chinese text through a ToUnicode map,
// or a page that shows only a picture (a JPEG's page is its size at 300 dpi, so a page
// picture rendered at 300 dpi has the JPEG's own pixels; otherwise one inch).
std::string Pdf(const std::vector<PdfPage>& pages);

// Vector pictures drawing strings: an EMF whose EMR_EXTTEXTOUTW records (or EMR_EXTTEXTOUTA, in a
// font of `charset`, when `wide` is false) draw each text at its baseline, and a placeable WMF
// of META_TEXTOUT and META_EXTTEXTOUT (clipped) records. Texts are UTF-16 for the EMF, bytes for
// the 8-bit forms.
struct MetafileString {
    int baseline;
    std::u16string wide;
    std::string bytes;
};
std::string Emf(const std::vector<MetafileString>& strings, bool wide = true, int charset = 1);
std::string Wmf(const std::vector<MetafileString>& strings, int charset = 0);

// A version-3 compound file whose directory holds the streams named (ASCII names).
std::string CompoundFile(const std::vector<std::string>& stream_names);

}  // namespace norvex::documents
