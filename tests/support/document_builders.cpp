// The builders of test documents: zip packages through libzip, PDFs and compound files written byte by byte.
#include "support/document_builders.h"

#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <set>

#include "base/utf8.h"
#include "support/little_endian.h"

namespace norvex::documents {

namespace {

const char kWordNamespaces[] =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
// Each relationship type used here differs only in its last word, so Relationship() appends a
// short type such as "worksheet" to this prefix; the trailing slash has to stay.
const char kRelationshipType[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

std::string Relationship(const std::string& id, const std::string& type, const std::string& target) {
    return "<Relationship Id=\"" + id + "\" Type=\"" + kRelationshipType + type + "\" Target=\"" + target + "\"/>";
}

// Wraps finished Relationship() elements in a relationships part. An empty `inner` gives a valid
// part without entries, which Pptx() uses for slides that have no notes.
std::string Relationships(const std::string& inner) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
           "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + inner + "</Relationships>";
}

// Content of the package-level _rels/.rels. The path is relative to the package root, unlike the
// targets in a part's own .rels, which are relative to that part's folder: Xlsx() passes
// "xl/workbook.xml" here but "worksheets/sheet1.xml" there.
std::string PackageStart(const std::string& main_part) {
    return Relationships(Relationship("rId1", "officeDocument", main_part));
}

// Shared by Docx(), Xlsx() and Pptx(). It declares just the xml extension and no type for a single
// part, so a reader has to find the parts through the relationships.
const char kContentTypes[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>";

}  // namespace

// Members are added in list order. False means that the archive could not be opened, a member
// could not be added or the final write failed.
bool WriteZip(const std::filesystem::path& path, const Members& members) {
    int error = 0;
    zip_t* archive = zip_open(path.u8string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);   // libzip takes UTF-8 names on Windows
    if (archive == nullptr) return false;
    for (const auto& [name, bytes] : members) {
        // The last argument 0 leaves the buffer with the caller: libzip keeps a pointer into
        // `bytes` and reads it only in zip_close(), so `members` must stay alive and unchanged
        // until then.
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        // ZIP_FL_OVERWRITE lets a later member replace an earlier one of the same name, so a part
        // passed to Docx() can stand in for one of its standard members.
        if (source == nullptr || zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE) < 0) {
            // A source belongs to the archive only once zip_file_add() has succeeded. After a
            // failure it is still ours to free, and freeing the null source of the other case does
            // nothing.
            zip_source_free(source);
            // Drops the archive without writing, so members added so far never reach the disk.
            zip_discard(archive);
            return false;
        }
    }
    // The members are compressed and written only at this call, so a full disk or an unwritable
    // folder shows up here and not in the loop.
    return zip_close(archive) == 0;
}

// Replaces an existing file. Binary mode keeps "\n" from turning into "\r\n" on Windows, which
// would shift the byte offsets that the PDF and compound file builders put into their output.
void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The text goes into the XML as it is, so the caller has to escape & and < beforehand. The
// preserve attribute keeps leading and trailing spaces, which a reader may otherwise drop.
std::string WordParagraph(const std::string& text) {
    return "<w:p><w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
}

std::string WordPageBreak() { return "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>"; }

// `body_xml` is the inside of w:body, for example WordParagraph() and WordPageBreak() joined
// together. `relations` holds Relationship elements for the document part, and `parts` holds the
// members they point to, with full package paths.
Members Docx(const std::string& body_xml, const std::string& relations, const Members& parts) {
    Members members = {
        {"[Content_Types].xml", kContentTypes},
        {"_rels/.rels", PackageStart("word/document.xml")},
        {"word/document.xml", std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document ") + kWordNamespaces +
                                  "><w:body>" + body_xml + "</w:body></w:document>"},
        {"word/_rels/document.xml.rels", Relationships(relations)},
    };
    members.insert(members.end(), parts.begin(), parts.end());
    return members;
}

// The nesting is sheets, rows, cells. The first character of a cell picks its storage: "=5" is the
// number 5, "~b" is the inline string b, and other cells, empty ones included, go to the shared
// strings. Cells carry no references, so their position follows from their order alone.
Members Xlsx(const std::vector<std::vector<std::vector<std::string>>>& sheets) {
    const std::string main = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                             "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    std::string workbook = "<workbook " + main + "><sheets>";
    // The id ends in a letter, so it cannot meet the numbered ids rId1, rId2 and so on of the
    // sheets.
    std::string relations = Relationship("rIdS", "sharedStrings", "sharedStrings.xml");
    std::string shared;
    // Index of the next shared string. It runs on across all sheets because the workbook has a
    // single table.
    int shared_count = 0;
    Members members = {{"[Content_Types].xml", kContentTypes}, {"_rels/.rels", PackageStart("xl/workbook.xml")}};
    for (size_t s = 0; s < sheets.size(); ++s) {
        const std::string n = std::to_string(s + 1);
        workbook += "<sheet name=\"Sheet" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        relations += Relationship("rId" + n, "worksheet", "worksheets/sheet" + n + ".xml");
        std::string sheet = "<worksheet " + main + "><sheetData>";
        for (const auto& row : sheets[s]) {
            sheet += "<row>";
            for (const std::string& cell : row) {
                if (!cell.empty() && cell[0] == '=') {
                    sheet += "<c><v>" + cell.substr(1) + "</v></c>";
                } else if (!cell.empty() && cell[0] == '~') {
                    sheet += "<c t=\"inlineStr\"><is><t>" + cell.substr(1) + "</t></is></c>";
                } else {
                    // The cell stores the index and the next line appends the text, so the two
                    // must stay in step. Repeated texts are not merged: the cells "a", "=5", "a"
                    // give the indexes 0 and 1 and two equal table entries.
                    sheet += "<c t=\"s\"><v>" + std::to_string(shared_count++) + "</v></c>";
                    shared += "<si><t>" + cell + "</t></si>";
                }
            }
            sheet += "</row>";
        }
        members.push_back({"xl/worksheets/sheet" + n + ".xml", sheet + "</sheetData></worksheet>"});
    }
    members.push_back({"xl/workbook.xml", workbook + "</sheets></workbook>"});
    members.push_back({"xl/_rels/workbook.xml.rels", Relationships(relations)});
    members.push_back({"xl/sharedStrings.xml", "<sst " + main + ">" + shared + "</sst>"});
    return members;
}

// `notes` pairs a slide number, counted from 1, with its text. Use one note per slide, since the
// member name and the id rIdN depend on the slide alone; a number without a slide is ignored.
Members Pptx(const std::vector<std::string>& slides, const std::vector<std::pair<int, std::string>>& notes) {
    const std::string names = "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                              "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
                              "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    // Slides and notes share the same shape tree and differ only in the root element, p:sld or
    // p:notes. The text is inserted unescaped.
    auto text_body = [&](const std::string& root, const std::string& text) {
        return "<" + root + " " + names + "><p:cSld><p:spTree><p:sp><p:txBody><a:p><a:r><a:t>" + text +
               "</a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></" + root + ">";
    };
    Members members = {{"[Content_Types].xml", kContentTypes}, {"_rels/.rels", PackageStart("ppt/presentation.xml")}};
    std::string presentation = "<p:presentation " + names + "><p:sldIdLst>";
    std::string relations;
    // Slides are listed in reverse member order, so the presentation's list decides the numbers.
    for (size_t i = slides.size(); i-- > 0;) {
        const std::string n = std::to_string(i + 1);
        members.push_back({"ppt/slides/slide" + n + ".xml", text_body("p:sld", slides[i])});
        std::string slide_relations;
        for (const auto& [slide, text] : notes) {
            if (slide != static_cast<int>(i + 1)) continue;
            members.push_back({"ppt/notesSlides/notesSlide" + n + ".xml", text_body("p:notes", text)});
            slide_relations += Relationship("rIdN", "notesSlide", "../notesSlides/notesSlide" + n + ".xml");
        }
        // Written for each slide, with or without notes. The target of a notes relation climbs out
        // of ppt/slides with "../" because it is resolved from the slide's folder.
        members.push_back({"ppt/slides/_rels/slide" + n + ".xml.rels", Relationships(slide_relations)});
        relations += Relationship("rId" + n, "slide", "slides/slide" + n + ".xml");
    }
    // This list runs forwards while the members were added backwards. With three slides the zip
    // holds slide3, slide2, slide1, and a reader that numbers slides by member order gets them
    // wrong.
    for (size_t i = 0; i < slides.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        // Slide ids start at 256, the lowest value the format allows; the link to the slide part
        // is the r:id.
        presentation += "<p:sldId id=\"" + std::to_string(256 + i) + "\" r:id=\"rId" + n + "\"/>";
    }
    members.push_back({"ppt/presentation.xml", presentation + "</p:sldIdLst></p:presentation>"});
    members.push_back({"ppt/_rels/presentation.xml.rels", Relationships(relations)});
    return members;
}

// `kind` is used twice and must fit both places: "text" gives the media type ending in
// opendocument.text and the body element office:text. "spreadsheet" and "presentation" work the
// same way.
Members Odf(const std::string& kind, const std::string& body_xml, const std::string& automatic_styles) {
    const std::string content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
        "xmlns:presentation=\"urn:oasis:names:tc:opendocument:xmlns:presentation:1.0\" "
        "xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
        "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\">"
        "<office:automatic-styles>" + automatic_styles + "</office:automatic-styles><office:body><office:" + kind +
        ">" + body_xml + "</office:" + kind + "></office:body></office:document-content>";
    // The mimetype member stands first because ODF readers and file type detection look for it at
    // the start of the package; WriteZip() keeps this order.
    return {{"mimetype", "application/vnd.oasis.opendocument." + kind},
            {"META-INF/manifest.xml",
             "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">"
             "<manifest:file-entry manifest:full-path=\"/\" manifest:media-type=\"\"/></manifest:manifest>"},
            {"content.xml", content}};
}

namespace {

// PDF objects numbered from 1, with the cross-reference table computed from their offsets.
class PdfWriter {
public:
    // Returns the new object's number, which is its index plus one, for use in "n 0 R" references.
    int Add(const std::string& body) {
        bodies_.push_back(body);
        return static_cast<int>(bodies_.size());
    }
    // Fills in an object reserved earlier with Add(""). The number must be one that Add()
    // returned; there is no range check.
    void Set(int number, const std::string& body) { bodies_[static_cast<size_t>(number - 1)] = body; }
    // /Length counts the data alone, not the line break before endstream. A reader takes that many
    // bytes, so the data may itself contain any byte, even the word endstream.
    static std::string Stream(const std::string& dictionary, const std::string& data) {
        return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
    }
    std::string Finish(int root) const {
        // The comment line with four bytes above 0x7F marks the file as binary for tools that
        // would otherwise treat it as text. The header is 15 bytes long, so object 1 starts at
        // offset 15.
        std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
        std::vector<size_t> offsets;
        for (size_t i = 0; i < bodies_.size(); ++i) {
            offsets.push_back(pdf.size());
            pdf += std::to_string(i + 1) + " 0 obj\n" + bodies_[i] + "\nendobj\n";
        }
        const size_t xref = pdf.size();
        // The count includes entry 0, the head of the free list, hence one more than there are
        // objects.
        pdf += "xref\n0 " + std::to_string(bodies_.size() + 1) + "\n0000000000 65535 f \n";
        for (const size_t offset : offsets) {
            char line[24];
            // Each entry must be exactly 20 bytes, since readers find entry n by multiplication:
            // 10 digits, a space, 5 digits, a space, the letter, a space and the line break.
            // Object 1 gives "0000000015 00000 n ".
            std::snprintf(line, sizeof(line), "%010zu 00000 n \n", offset);
            pdf += line;
        }
        pdf += "trailer\n<< /Size " + std::to_string(bodies_.size() + 1) + " /Root " + std::to_string(root) +
               " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        return pdf;
    }

private:
    // The position fixes the object number, so bodies may be replaced but never removed or
    // reordered.
    std::vector<std::string> bodies_;
};

std::u32string CodePoints(const std::string& utf8) {
    std::u32string out;
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
    for (size_t i = 0; i < utf8.size();) {
        if (bytes[i] < 0x80) {
            out += bytes[i++];
            continue;
        }
        // Gets the count of bytes left, so a sequence at the end of the text is not read past it.
        // The loop advances by the returned length.
        const base::Utf8Sequence sequence = base::ReadUtf8Sequence(bytes + i, utf8.size() - i);
        out += sequence.code_point;
        i += sequence.length;
    }
    return out;
}

// Four digits for one two-byte glyph code. The mask keeps the low 16 bits, so the characters of a
// Chinese page should lie at or below U+FFFF.
std::string Hex4(uint32_t value) {
    char text[8];
    std::snprintf(text, sizeof(text), "%04X", value & 0xFFFF);
    return text;
}

}  // namespace

namespace {

// Width and height from a baseline or progressive JPEG's frame header; 0 × 0 when none is found.
std::pair<int, int> JpegSize(const std::string& jpeg) {
    const auto byte = [&](size_t at) { return static_cast<unsigned char>(jpeg[at]); };
    // Starts behind the two-byte start marker and walks from segment to segment. The bound keeps
    // every byte read below, up to at + 8, inside the data.
    for (size_t at = 2; at + 9 < jpeg.size() && byte(at) == 0xFF;) {
        const unsigned marker = byte(at + 1);
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            // The frame header stores the height before the width, both high byte first, after
            // marker, length and one byte of precision; the pair is returned as width, height.
            return {byte(at + 7) << 8 | byte(at + 8), byte(at + 5) << 8 | byte(at + 6)};
        }
        // The segment length includes its own two bytes but not the marker, so a length of 16
        // moves on by 18.
        at += 2 + (byte(at + 2) << 8 | byte(at + 3));
    }
    return {0, 0};
}

}  // namespace

std::string Pdf(const std::vector<PdfPage>& pages) {
    PdfWriter pdf;
    // The catalog and the page tree get their numbers, 1 and 2, before their contents are known:
    // each page names the tree as its parent, while the tree lists the pages. Both are filled in
    // at the end.
    const int catalog = pdf.Add("");
    const int page_tree = pdf.Add("");
    const int latin = pdf.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    std::string kids;
    for (const PdfPage& page : pages) {
        std::string resources;
        std::string content;
        std::string box = "[0 0 612 792]";
        if (page.kind == PdfPage::kText) {
            resources = "<< /Font << /F1 " + std::to_string(latin) + " 0 R >> >>";
            // The ' operator moves down one line before it shows its string, so with a leading of
            // 18 the first line lands at 702, not 720.
            content = "BT /F1 14 Tf 72 720 Td 18 TL";
            size_t start = 0;
            // The <= makes an empty text give one empty line and a trailing line break give an
            // empty last line. At the end of the text `start` becomes size + 1, which stops the
            // loop.
            while (start <= page.text.size()) {
                size_t end = page.text.find('\n', start);
                if (end == std::string::npos) end = page.text.size();
                // The text lands in a PDF literal string unescaped, so parentheses and backslashes
                // need a backslash from the caller.
                content += " (" + page.text.substr(start, end - start) + ") '";
                start = end + 1;
            }
            content += " ET";
        } else if (page.kind == PdfPage::kChinese) {
            // Glyph codes are the characters' own code points; the ToUnicode map says so.
            const std::u32string characters = CodePoints(page.text);
            // The set gives each character one entry in the map however often the page uses it,
            // and its size is the count that beginbfchar needs.
            std::set<char32_t> distinct(characters.begin(), characters.end());
            std::string map = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Test def "
                              "1 begincodespacerange <0000> <FFFF> endcodespacerange " +
                              std::to_string(distinct.size()) + " beginbfchar";
            for (const char32_t c : distinct) map += " <" + Hex4(c) + "> <" + Hex4(c) + ">";
            map += " endbfchar endcmap CMapName currentdict /CMap defineresource pop end end";
            const int to_unicode = pdf.Add(PdfWriter::Stream("", map));
            const int descendant = pdf.Add(
                "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /WenQuanYiMicroHei /CIDToGIDMap /Identity "
                "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 1000 "
                "/FontDescriptor << /Type /FontDescriptor /FontName /WenQuanYiMicroHei /Flags 4 "
                "/FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 >> >>");
            const int font = pdf.Add("<< /Type /Font /Subtype /Type0 /BaseFont /WenQuanYiMicroHei /Encoding /Identity-H "
                                     "/DescendantFonts [" + std::to_string(descendant) + " 0 R] /ToUnicode " +
                                     std::to_string(to_unicode) + " 0 R >>");
            resources = "<< /Font << /F2 " + std::to_string(font) + " 0 R >> >>";
            content = "BT /F2 24 Tf 72 700 Td <";
            // With Identity-H each four-digit group is one glyph code: U+4E2D is written as 4E2D
            // here and mapped by "<4E2D> <4E2D>" above. No font program is embedded, so the text
            // is recovered through that map.
            for (const char32_t c : characters) content += Hex4(c);
            content += "> Tj ET";
        } else if (!page.jpeg.empty()) {
            // A scanned page: the JPEG at 300 dpi over the whole page.
            const auto [width, height] = JpegSize(page.jpeg);
            // A PDF point is 1/72 inch, so 2550 × 3300 pixels give 612 × 792 points. The image is
            // declared as 8-bit gray, so the JPEG must have one component.
            const std::string points_w = std::to_string(width * 72.0 / 300.0);
            const std::string points_h = std::to_string(height * 72.0 / 300.0);
            box = "[0 0 " + points_w + " " + points_h + "]";
            const int image = pdf.Add(PdfWriter::Stream("/Type /XObject /Subtype /Image /Width " + std::to_string(width) +
                                                            " /Height " + std::to_string(height) +
                                                            " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode",
                                                        page.jpeg));
            resources = "<< /XObject << /Im1 " + std::to_string(image) + " 0 R >> >>";
            // An image fills the unit square, so the matrix scales it to the page size.
            content = "q " + points_w + " 0 0 " + points_h + " 0 0 cm /Im1 Do Q";
        } else {
            // A scanned page: one inch wide, a picture of 2 × 2 pixels and no text.
            box = "[0 0 72 72]";
            // The explicit length is needed because the pixels contain zero bytes: 2 × 2 pixels of
            // 3 bytes make 12.
            const int image = pdf.Add(PdfWriter::Stream(
                "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
                std::string("\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF\x00\x00\x00", 12)));
            resources = "<< /XObject << /Im1 " + std::to_string(image) + " 0 R >> >>";
            content = "q 72 0 0 72 0 0 cm /Im1 Do Q";
        }
        const int stream = pdf.Add(PdfWriter::Stream("", content));
        std::string annotations = page.annotations;
        if (!page.attached_name.empty()) {
            // The attached bytes become an object of their own, which the annotation reaches
            // through its file specification. It is added to the caller's annotations, so a page
            // can carry both.
            const int file = pdf.Add(PdfWriter::Stream("/Type /EmbeddedFile", page.attached_bytes));
            annotations += " << /Type /Annot /Subtype /FileAttachment /Rect [0 0 20 20] /FS << /Type /Filespec /F (" +
                           page.attached_name + ") /UF (" + page.attached_name + ") /EF << /F " + std::to_string(file) +
                           " 0 R >> >> >>";
        }
        // Added after everything it refers to, so the numbers are known. A single text page gives
        // content 4 and page 5, behind catalog, page tree and the shared font.
        const int page_object = pdf.Add("<< /Type /Page /Parent " + std::to_string(page_tree) + " 0 R /MediaBox " + box +
                                        " /Resources " + resources + " /Contents " + std::to_string(stream) + " 0 R" +
                                        (annotations.empty() ? "" : " /Annots [" + annotations + "]") + " >>");
        kids += std::to_string(page_object) + " 0 R ";
    }
    pdf.Set(catalog, "<< /Type /Catalog /Pages " + std::to_string(page_tree) + " 0 R >>");
    pdf.Set(page_tree, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    return pdf.Finish(catalog);
}

namespace {

// The size field covers the 8 bytes of type and size plus the padding to a multiple of 4: a 5-byte
// body is padded to 8 and the record says 16. Readers step by this value.
std::string EmfRecord(uint32_t type, const std::string& body) {
    std::string padded = body;
    while ((padded.size() + 8) % 4 != 0) padded += '\0';
    return Le32(type) + Le32(static_cast<uint32_t>(padded.size() + 8)) + padded;
}

// WMF counts in 16-bit words, including the 6 bytes of size and function: 5 bytes of parameters
// are padded to 6 and give (6 + 6) / 2 = 6 words.
std::string WmfRecord(uint16_t function, const std::string& params) {
    std::string padded = params;
    if (padded.size() % 2 != 0) padded += '\0';
    return Le32(static_cast<uint32_t>((padded.size() + 6) / 2)) + Le16(function) + padded;
}

}  // namespace

// `wide` picks the field of each string and the record type: 84 with UTF-16 text, or 83 with bytes
// in the code page that `charset` stands for.
std::string Emf(const std::vector<MetafileString>& strings, bool wide, int charset) {
    // The header record: bounds, frame, the signature at byte 40, version, sizes left 0.
    std::string header = std::string(32, '\0') + Le32(0x464D4520) + Le32(0x10000) + std::string(48, '\0');
    std::string emf = EmfRecord(1, header);
    // EMR_EXTCREATEFONTINDIRECTW: ihFont and a LOGFONTW whose lfCharSet is byte 23.
    std::string font = Le32(1) + std::string(92, '\0');
    // The 4 skips ihFont, which precedes the LOGFONTW in the body.
    font[4 + 23] = static_cast<char>(charset);
    emf += EmfRecord(82, font);
    for (const MetafileString& string : strings) {
        const std::string text = wide ? Utf16Le(string.wide) : string.bytes;
        // Counts characters, not bytes, and is taken before EmfRecord() pads the body, so the
        // padding never counts as text.
        const uint32_t count = static_cast<uint32_t>(wide ? string.wide.size() : string.bytes.size());
        // rclBounds, iGraphicsMode, exScale, eyScale, EMRTEXT (reference, nChars, offString, options, rcl, offDx).
        const std::string body = std::string(16, '\0') + Le32(1) + std::string(8, '\0') + Le32(0) +
                                 Le32(static_cast<uint32_t>(string.baseline)) + Le32(count) + Le32(76) + Le32(0) +
                                 std::string(16, '\0') + Le32(0) + text;
        emf += EmfRecord(wide ? 84 : 83, body);
    }
    return emf + EmfRecord(14, std::string(12, '\0'));
}

std::string Wmf(const std::vector<MetafileString>& strings, int charset) {
    std::string wmf = Le32(0x9AC6CDD7) + std::string(18, '\0');              // placeable header
    wmf += Le16(1) + Le16(9) + Le16(0x300) + Le32(0) + Le16(1) + Le32(0) + Le16(0);   // METAHEADER
    // The face name follows the 18 fixed bytes of the 16-bit LOGFONT, whose charset is byte 13.
    // The total of 23 bytes is odd, so the pad byte from WmfRecord() also ends the name.
    std::string font = std::string(18, '\0') + "Arial";
    font[13] = static_cast<char>(charset);
    wmf += WmfRecord(0x02FB, font);
    // Flips after each string, so the first, third and so on use the plain text record and the
    // others the extended one; two strings are enough to cover both layouts.
    bool extended = false;
    for (const MetafileString& string : strings) {
        const uint16_t length = static_cast<uint16_t>(string.bytes.size());
        if (extended) {   // Y, X, length, options (clipped), the rectangle, the string
            wmf += WmfRecord(0x0A32, Le16(static_cast<uint16_t>(string.baseline)) + Le16(0) + Le16(length) + Le16(0x0004) +
                                         std::string(8, '\0') + string.bytes);
        } else {          // length, the string padded to a word, Y, X
            // Y and X follow the string here, so it must be padded before them: "abc" takes 4
            // bytes while the length stays 3. In the extended record the string comes last and
            // WmfRecord() pads it.
            std::string padded = string.bytes;
            if (padded.size() % 2 != 0) padded += '\0';
            wmf += WmfRecord(0x0521, Le16(length) + padded + Le16(static_cast<uint16_t>(string.baseline)) + Le16(0));
        }
        extended = !extended;
    }
    return wmf + WmfRecord(0x0000, "");
}

// Makes a file whose streams have names but no content, enough for code that judges a compound
// file by its directory.
std::string CompoundFile(const std::vector<std::string>& stream_names) {
    constexpr uint32_t kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kFatSector = 0xFFFFFFFD;
    auto put32 = [](std::string& out, size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    // Sector n starts at 512 × (n + 1) because the header takes the first 512 bytes, so the FAT is
    // at 512 and the directory at 1024.
    std::string file(512 * 3, '\0');   // header, the FAT in sector 0, the directory in sector 1
    const unsigned char magic[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    for (int i = 0; i < 8; ++i) file[i] = static_cast<char>(magic[i]);
    file[0x18] = 0x3E;                               // minor version
    file[0x1A] = 3;                                  // major version 3: 512-byte sectors
    file[0x1C] = '\xFE';
    file[0x1D] = '\xFF';                             // little-endian
    file[0x1E] = 9;                                  // sector shift
    file[0x20] = 6;                                  // mini sector shift
    put32(file, 0x2C, 1);                            // one FAT sector
    put32(file, 0x30, 1);                            // directory in sector 1
    put32(file, 0x38, 4096);                         // mini stream cut-off
    put32(file, 0x3C, kEnd);                         // no mini FAT
    put32(file, 0x44, kEnd);                         // no DIFAT sectors
    // The header's list of FAT sectors: the first slot names sector 0, the other 108 are unused.
    for (size_t i = 0; i < 109; ++i) put32(file, 0x4C + 4 * i, i == 0 ? 0 : kFree);
    // One entry per sector: sector 0 is marked as the FAT itself, and the directory in sector 1 is
    // a chain of one sector.
    for (size_t i = 0; i < 128; ++i) put32(file, 512 + 4 * i, i == 0 ? kFatSector : i == 1 ? kEnd : kFree);
    std::vector<std::string> names = {"Root Entry"};
    names.insert(names.end(), stream_names.begin(), stream_names.end());
    // A directory sector holds four entries of 128 bytes, so the root and the first three streams
    // fit and further names are left out. Entries without a name stay zero, which marks them as
    // unused.
    for (size_t e = 0; e < names.size() && e < 4; ++e) {
        const size_t at = 1024 + 128 * e;
        // Each character fills the low byte of a UTF-16 unit whose high byte is already zero, so
        // the names have to be ASCII.
        for (size_t i = 0; i < names[e].size() && i < 31; ++i) file[at + 2 * i] = names[e][i];
        // The name length is in bytes and includes the terminating zero unit: "Root Entry" has 10
        // characters and gives 22.
        file[at + 64] = static_cast<char>(2 * (names[e].size() + 1));
        file[at + 66] = e == 0 ? 5 : 2;              // root storage, then streams
        // The streams hang below the root as a chain of right siblings.
        const uint32_t next = e + 1 < names.size() && e + 1 < 4 ? static_cast<uint32_t>(e + 1) : kFree;
        put32(file, at + 68, kFree);                              // left sibling
        // With streams A and B the root's child is entry 1, entry 1 has entry 2 as right sibling,
        // and entry 2 ends the chain.
        put32(file, at + 72, e == 0 ? kFree : next);              // right sibling
        put32(file, at + 76, e == 0 ? next : kFree);              // child
        // No first sector; together with the size field left at zero this makes an empty stream,
        // and for the root an absent mini stream.
        put32(file, at + 116, kEnd);
    }
    return file;
}

}  // namespace norvex::documents
