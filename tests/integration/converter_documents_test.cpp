// The converter companion run directly on small documents: pages, sheets and slides of each hit, pictures of scanned pages, encrypted sources, RTF text in GBK, and hostile input.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "support/converter_outputs.h"
#include "support/document_builders.h"
#include "support/private_companion.h"
#include "support/run_program.h"
#include "support/temp_folder.h"

namespace norvex {

namespace {

namespace fs = std::filesystem;
using documents::Members;
using documents::PdfPage;

// The converter puts each output's own name straight after this stem, as in
// "~NXCONV00000A1CTXT_PAGE2_ID1.TXT". It is an array and not a pointer, so sizeof gives its 15
// characters plus the closing zero, which Outputs() relies on to cut the stem off.
const char kStem[] = "~NXCONV00000A1C";

// Opened in binary so that GBK bytes, UTF-16 and zip data come back unchanged. A file that cannot
// be opened reads as an empty string and not as an error, so a caller that compares the result
// sees a missing file as empty content.
std::string ReadAll(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// A UTF-16LE output (with its byte-order mark) as UTF-8, ASCII and CJK enough for the checks.
std::string Utf16ToUtf8(const std::string& bytes) {
    std::string out;
    // Starts at 2 to step over the byte-order mark without checking it; PagesHolding does that
    // check. The bound i + 1 < size leaves out an odd last byte and lets an empty output give an
    // empty string.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        // The low byte comes first. Both bytes go through unsigned char because a plain char of
        // 0x80 or more may be negative and would fill the upper bits. The bytes 3A 67 give 0x673A.
        const unsigned unit = static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (unit < 0x80) {
            out += static_cast<char>(unit);
        } else if (unit < 0x800) {
            out += static_cast<char>(0xC0 | unit >> 6);
            out += static_cast<char>(0x80 | (unit & 0x3F));
        } else {
            // Three-byte form: 0x673A becomes E6 (top 4 bits), 9C (middle 6) and BA (low 6).
            // Surrogates get no pairing here, so a character above U+FFFF would come out as two
            // three-byte halves; keywords looked for in UTF-16 outputs must stay below that.
            out += static_cast<char>(0xE0 | unit >> 12);
            out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (unit & 0x3F));
        }
    }
    return out;
}

// GoogleTest builds a new fixture object for each test, so each test starts with its own work_
// folder and no out_ folder. Sources are written into work_ itself and outputs into out_ below it,
// which keeps a source from being listed as an output. A test that converts more than once has to
// empty out_ between runs itself.
class ConverterTest : public ::testing::Test {
protected:
    // Writes the bytes exactly as given and returns the path to hand to Convert(). The name is
    // free: what the converter is asked to do comes from the switch passed along with it.
    fs::path Source(const std::string& name, const std::string& bytes) {
        const fs::path path = work_.path() / name;
        documents::WriteFile(path, bytes);
        return path;
    }
    // Zips the members into work_. A failed write is recorded as a test failure, but the path is
    // still returned and the test goes on, so the failed conversion that follows is then only a
    // consequence.
    fs::path Package(const std::string& name, const Members& members) {
        const fs::path path = work_.path() / name;
        EXPECT_TRUE(documents::WriteZip(path, members));
        return path;
    }

    // Runs the converter once, with the stem as /dst_file and the output folder as /tmp_path too.
    // The folder is created here because callers delete it between runs; creating it when it
    // exists changes nothing and removes no earlier outputs. The exit status is returned
    // unchecked, since many tests expect a failure.
    RunResult Convert(const std::string& conversion_switch, const fs::path& source) {
        fs::create_directories(out_);
        return RunProgram({PrivateProgram(KAVRIN_PROGRAM), conversion_switch, "/src_file", source.string(), "/dst_file",
                           (out_ / kStem).string(), "/tmp_path", out_.string()});
    }

    // Every output by its name after the stem.
    std::map<std::string, std::string> Outputs() const {
        std::map<std::string, std::string> outputs;
        for (const auto& [name, bytes] : ConverterOutputFiles(out_)) {
            // rfind with position 0 can match only at the start, so this is a prefix test: an
            // output that does not begin with the stem fails the running test.
            EXPECT_EQ(name.rfind(kStem, 0), 0u) << name;
            // sizeof counts the closing zero, hence the minus one: 15 characters are dropped and
            // "TXT_PAGE2_ID1.TXT" is left as the key.
            outputs[name.substr(sizeof(kStem) - 1)] = bytes;
        }
        return outputs;
    }

    // The pages of the text outputs "TXT_PAGE<n>_ID1.TXT" that hold `keyword`.
    std::set<int> PagesHolding(const std::string& keyword, bool utf16) const {
        // A set, so that a test compares the exact pages: a keyword on one page too many fails
        // just as a missing one does. No match at all gives an empty set, which some tests ask
        // for.
        std::set<int> pages;
        for (const auto& [name, bytes] : Outputs()) {
            int page = 0;
            // sscanf returns 1 only after the literal "TXT_PAGE" matched and a number was read, so
            // picture outputs, attachments and "TXT_ENCRYPTED.TXT" are passed over.
            if (std::sscanf(name.c_str(), "TXT_PAGE%d_ID1.TXT", &page) != 1) continue;
            if (utf16) {
                // The mark is required of each UTF-16 page output, also of those without the
                // keyword, because Utf16ToUtf8 drops the first two bytes whatever they are.
                EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE") << name;
            }
            const std::string text = utf16 ? Utf16ToUtf8(bytes) : bytes;
            if (text.find(keyword) != std::string::npos) pages.insert(page);
        }
        return pages;
    }

    // Must stay declared before out_: members are initialised in order of declaration, and out_ is
    // built from work_.path().
    TempFolder work_;
    fs::path out_ = work_.path() / "out";
};

// --- OOXML and OpenDocument packages ------------------------------------------------------------

struct PackageCase {
    const char* name;
    // This alone tells the converter the format: PackagesGiveEachHitItsPage stores each package
    // under the same name, document.zip, so the extension gives no hint.
    const char* conversion_switch;
    Members members;
    std::set<int> pages;   // where "secret" is found
};

std::string Header(const std::string& text) {
    return std::string("<w:hdr xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">") +
           documents::WordParagraph(text) + "</w:hdr>";
}

// An EPUB book whose reading order puts the keyword in its second chapter.
Members Epub() {
    // Wraps the text in a full XHTML page with a style rule in its head. The text goes in
    // unescaped, which is what lets the second chapter carry a tag inside its keyword.
    auto chapter = [](const std::string& text) {
        return "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><style>p{}</style></head><body><p>" + text +
               "</p></body></html>";
    };
    // The manifest lists the second chapter (b) before the first (a), while the spine reads a,
    // then b. Page 2 is therefore right only if pages follow the spine. The paths in the manifest
    // are relative to the OPF file, so "text/two.xhtml" is the member "OEBPS/text/two.xhtml". The
    // pieces "se", "cr" and "et" must join with nothing between them for the keyword to be found.
    return {{"mimetype", "application/epub+zip"},
            {"META-INF/container.xml",
             "<container xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>"
             "<rootfile full-path=\"OEBPS/content.opf\"/></rootfiles></container>"},
            {"OEBPS/content.opf",
             "<package xmlns=\"http://www.idpf.org/2007/opf\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
             "<metadata><dc:title>A book</dc:title></metadata><manifest>"
             "<item id=\"b\" href=\"text/two.xhtml\"/><item id=\"a\" href=\"text/one.xhtml\"/></manifest>"
             "<spine><itemref idref=\"a\"/><itemref idref=\"b\"/></spine></package>"},
            {"OEBPS/text/one.xhtml", chapter("first chapter")},
            {"OEBPS/text/two.xhtml", chapter("the se<b>cr</b>et chapter")}};
}

// A Visio drawing of two pages; the keyword is in a shape's text on the second.
Members Visio() {
    // The shape's cell value and the empty cp mark inside Text stand beside the wanted text, so
    // the reader has to take the character data of Text around a child element.
    auto page = [](const std::string& text) {
        return "<PageContents xmlns=\"http://schemas.microsoft.com/office/visio/2012/main\"><Shapes><Shape ID=\"1\">"
               "<Cell N=\"PinX\" V=\"1\"/><Text><cp IX=\"0\"/>" + text + "</Text></Shape></Shapes></PageContents>";
    };
    // The page is reached only by following relationships: .rels names document.xml, its own .rels
    // names pages.xml, and there r:id p2 leads to page2.xml. The second page has ID 4, so the
    // expected page number 2 comes from its position in the list and not from its ID.
    return {{"_rels/.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                            "<Relationship Id=\"r1\" Type=\"http://schemas.microsoft.com/visio/2010/relationships/document\" "
                            "Target=\"visio/document.xml\"/></Relationships>"},
            {"visio/document.xml", "<VisioDocument xmlns=\"http://schemas.microsoft.com/office/visio/2012/main\"/>"},
            {"visio/_rels/document.xml.rels",
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"r1\" Type=\"http://schemas.microsoft.com/visio/2010/relationships/pages\" "
             "Target=\"pages/pages.xml\"/></Relationships>"},
            {"visio/pages/pages.xml",
             "<Pages xmlns=\"http://schemas.microsoft.com/office/visio/2012/main\" "
             "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
             "<Page ID=\"0\" Name=\"Page-1\"><Rel r:id=\"p1\"/></Page><Page ID=\"4\" Name=\"Page-2\"><Rel r:id=\"p2\"/></Page></Pages>"},
            {"visio/pages/_rels/pages.xml.rels",
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"p1\" Type=\"http://schemas.microsoft.com/visio/2010/relationships/page\" Target=\"page1.xml\"/>"
             "<Relationship Id=\"p2\" Type=\"http://schemas.microsoft.com/visio/2010/relationships/page\" Target=\"page2.xml\"/>"
             "</Relationships>"},
            {"visio/pages/page1.xml", page("a box")},
            {"visio/pages/page2.xml", page("the secret box")}};
}

// An OFD document of three pages (the second listed one holds the keyword, a character per
// TextCode as some writers give it) and a template page with a footer.
Members Ofd() {
    // Put on each root element that uses the ofd prefix. The content lambda below holds it by
    // reference, which is sound because the lambda is used only inside this function.
    const std::string ns = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";
    auto content = [&](const std::string& codes) {
        return "<ofd:Page " + ns + "><ofd:Content><ofd:Layer><ofd:TextObject ID=\"5\" Boundary=\"0 0 10 10\">" + codes +
               "</ofd:TextObject></ofd:Layer></ofd:Content></ofd:Page>";
    };
    // OFD.xml leads to Document.xml, which lists the pages with IDs 3, 4 and 6; the keyword's page
    // is number 2 by its place in that list. The first two locations are relative to Doc_0 and the
    // third starts at the package root, so both ways of writing a path are present. The template
    // page is not in the page list and must not shift the count.
    return {{"OFD.xml", "<ofd:OFD " + ns + " Version=\"1.0\"><ofd:DocBody><ofd:DocInfo/><ofd:DocRoot>Doc_0/Document.xml"
                        "</ofd:DocRoot></ofd:DocBody></ofd:OFD>"},
            {"Doc_0/Document.xml",
             "<ofd:Document " + ns + "><ofd:CommonData><ofd:PageArea><ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox>"
             "</ofd:PageArea><ofd:TemplatePage ID=\"2\" BaseLoc=\"Tpls/Tpl_0/Content.xml\"/></ofd:CommonData><ofd:Pages>"
             "<ofd:Page ID=\"3\" BaseLoc=\"Pages/Page_0/Content.xml\"/><ofd:Page ID=\"4\" BaseLoc=\"Pages/Page_1/Content.xml\"/>"
             "<ofd:Page ID=\"6\" BaseLoc=\"/Doc_0/Pages/Page_2/Content.xml\"/></ofd:Pages></ofd:Document>"},
            {"Doc_0/Tpls/Tpl_0/Content.xml", content("<ofd:TextCode X=\"0\" Y=\"0\">footer mark</ofd:TextCode>")},
            {"Doc_0/Pages/Page_0/Content.xml", content("<ofd:TextCode X=\"0\" Y=\"0\">invoice</ofd:TextCode>")},
            {"Doc_0/Pages/Page_1/Content.xml",
             content("<ofd:TextCode X=\"0\" Y=\"0\">\xE6\x9C\xBA</ofd:TextCode><ofd:TextCode X=\"5\" Y=\"0\">"
                     "\xE5\xAF\x86 secret</ofd:TextCode>")},
            {"Doc_0/Pages/Page_2/Content.xml", content("<ofd:TextCode X=\"0\" Y=\"0\">last page</ofd:TextCode>")}};
}

// An OpenDocument package whose keyword is only where `where` says: a master page's footer in
// styles.xml, or a Basic module.
Members OdfWith(const std::string& kind, const std::string& where) {
    // The body holds no keyword, so a hit can come only from the member added below. Only the text
    // kind gets a body paragraph; the other kinds are built with an empty body. The tests expect
    // page 1, since neither a master page nor a macro has a place among the pages.
    Members members = documents::Odf(kind, kind == "text" ? "<text:p>body</text:p>" : "");
    if (where == "footer") {
        members.push_back({"styles.xml",
                           "<office:document-styles xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                           "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
                           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:master-styles>"
                           "<style:master-page style:name=\"Default\"><style:footer><text:p>secret footer</text:p>"
                           "</style:footer></style:master-page></office:master-styles></office:document-styles>"});
    } else {
        // Any value of `where` other than "footer" comes here. The library index and the module
        // are added together, and the keyword sits in the module's source as escaped quotes around
        // a word.
        members.push_back({"Basic/Standard/script-lb.xml", "<library:library xmlns:library=\"http://openoffice.org/2000/library\" "
                                                           "library:name=\"Standard\"/>"});
        members.push_back({"Basic/Standard/Module1.xml",
                           "<script:module xmlns:script=\"http://openoffice.org/2000/script\" script:name=\"Module1\" "
                           "script:language=\"StarBasic\">Sub Main\n  pass = &quot;secret&quot;\nEnd Sub</script:module>"});
    }
    return members;
}

// `members` with `bytes` added as member `name`, or put in place of a member of that name.
Members With(Members members, const std::string& name, const std::string& bytes) {
    // `members` is a copy, so the caller's list stays as it was and calls can be nested to add
    // several parts. Replacing a member of the same name keeps the zip from holding two of them.
    // The old content is lost as a whole: a relationships part put in this way drops the entries
    // that were there.
    for (auto& [member, content] : members) {
        if (member == name) {
            content = bytes;
            return members;
        }
    }
    members.push_back({name, bytes});
    return members;
}

// Builds a part with a single relationship. `type` is only the last segment, such as "chart" or
// "drawing", so a relationship of another family, like the threaded comment of a sheet, has to be
// written out in full. A target like "../charts/chart1.xml" is resolved from the folder of the
// part that owns the relationships.
std::string RelationshipsOf(const std::string& id, const std::string& type, const std::string& target) {
    return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"" + id +
           "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" + type + "\" Target=\"" + target +
           "\"/></Relationships>";
}

// A chart whose title, category and series name hold `text` split over its parts; its cell
// references and number cache are not text.
std::string Chart(const std::string& title) {
    // Only the title comes from the argument. The series and category names are fixed words that a
    // test looks for, while "Sheet1!" in the references and "General" in the number cache are
    // words the same test wants absent.
    return "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
           "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><c:chart><c:title><c:tx><c:rich><a:p><a:r>"
           "<a:t>" + title + "</a:t></a:r></a:p></c:rich></c:tx></c:title><c:plotArea><c:barChart><c:ser><c:tx><c:strRef>"
           "<c:f>Sheet1!$B$1</c:f><c:strCache><c:pt idx=\"0\"><c:v>series-name</c:v></c:pt></c:strCache></c:strRef></c:tx>"
           "<c:cat><c:strRef><c:f>Sheet1!$A$2</c:f><c:strCache><c:pt idx=\"0\"><c:v>category-name</c:v></c:pt></c:strCache>"
           "</c:strRef></c:cat><c:val><c:numRef><c:f>Sheet1!$B$2</c:f><c:numCache><c:formatCode>General</c:formatCode>"
           "<c:pt idx=\"0\"><c:v>42</c:v></c:pt></c:numCache></c:numRef></c:val></c:ser></c:barChart></c:plotArea></c:chart>"
           "</c:chartSpace>";
}

// A PPTX deck of two slides whose master holds `master_text` in a text box of its own and whose
// layout holds `footer` in its footer placeholder; both also hold the prompts of placeholders.
Members DeckWithMaster(const std::string& master_text, const std::string& footer) {
    // Each part gets two shapes: a title placeholder with a prompt, then a shape with the wanted
    // text. `placeholder` decides what the second one is. Empty makes it an ordinary text box, as
    // on the master; a ph element of type ftr makes it a footer, as on the layout. Both texts are
    // expected in the output, the prompt is not.
    auto part = [](const std::string& root, const std::string& placeholder, const std::string& text) {
        const std::string shape_prompt = "<p:sp><p:nvSpPr><p:nvPr><p:ph type=\"title\"/></p:nvPr></p:nvSpPr><p:txBody><a:p>"
                                         "<a:r><a:t>Click to edit the prompt</a:t></a:r></a:p></p:txBody></p:sp>";
        return "<p:" + root + " xmlns:a=\"urn:a\" xmlns:p=\"urn:p\"><p:cSld><p:spTree>" + shape_prompt +
               "<p:sp><p:nvSpPr><p:nvPr>" + placeholder + "</p:nvPr></p:nvSpPr><p:txBody><a:p><a:r><a:t>" + text +
               "</a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:" + root + ">";
    };
    Members deck = documents::Pptx({"one", "two"});
    for (auto& [name, content] : deck) {
        if (name == "ppt/_rels/presentation.xml.rels") {
            // Inserted before the closing tag and not set with With(), because the existing
            // relationships to the slides must survive: With() would replace the whole part.
            content.insert(content.rfind("</Relationships>"),
                           "<Relationship Id=\"rM\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideMaster\" Target=\"slideMasters/slideMaster1.xml\"/>");
        }
    }
    // The layout is linked from the master's relationships, and the master from the
    // presentation's. Leaving out either link would leave the footer in the package with no path
    // from the presentation through the master.
    return With(With(With(deck, "ppt/slideMasters/slideMaster1.xml", part("sldMaster", "", master_text)),
                     "ppt/slideMasters/_rels/slideMaster1.xml.rels",
                     RelationshipsOf("rL", "slideLayout", "../slideLayouts/slideLayout1.xml")),
                "ppt/slideLayouts/slideLayout1.xml", part("sldLayout", "<p:ph type=\"ftr\"/>", footer));
}

const std::string kWordNotes = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
// Ends with a slash, so a case appends just the kind, for example "header" or "comments".
const std::string kRelationshipType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Each case hides the word "secret" in one place and names the page it belongs to, so a case fails
// both when the place is not read and when it is counted on the wrong page. A new case must not
// let the word appear elsewhere, since the test compares the whole set of pages.
std::vector<PackageCase> PackageCases() {
    using documents::WordPageBreak;
    using documents::WordParagraph;
    // Two explicit breaks give three pages, with the keyword on the middle one, so neither a
    // constant 1 nor the page count would pass.
    const std::string three_pages = WordParagraph("first page") + WordPageBreak() + WordParagraph("the secret plan") +
                                    WordPageBreak() + WordParagraph("third page");
    // The comment's text lives in a part of its own. Only the reference with id 7, which stands
    // after the page break, ties it to page 2.
    const std::string comment_on_page_2 =
        WordParagraph("one") + WordPageBreak() +
        "<w:p><w:r><w:t>two</w:t></w:r><w:r><w:commentReference w:id=\"7\"/></w:r></w:p>";
    // The break is in the style and not in the text: a paragraph starts a new page only because it
    // uses P9, so the reader has to look styles up.
    const std::string odt_styles =
        "<style:style style:name=\"P9\" style:family=\"paragraph\"><style:paragraph-properties "
        "fo:break-before=\"page\"/></style:style>";
    // Two Word cases show the counting. After "one" and an explicit break the page is 2; a
    // rendered break right behind it marks that same break, so "secret" stays on 2 and not 3.
    // Without the explicit break, the rendered one alone moves from 1 to 2. Text with no place of
    // its own, such as a header, a master or a macro, is expected on page 1.
    return {
        {"docx keyword on page 2 of 3", "/xunzipdocx", documents::Docx(three_pages), {2}},
        {"docx fallback switch reads the same", "/docx", documents::Docx(three_pages), {2}},
        {"docx rendered break after an explicit one starts no further page", "/xunzipdocx",
         documents::Docx(WordParagraph("one") + WordPageBreak() +
                         "<w:p><w:r><w:lastRenderedPageBreak/><w:t>secret</w:t></w:r></w:p>"),
         {2}},
        {"docx rendered break alone starts a page", "/xunzipdocx",
         documents::Docx(WordParagraph("one") + "<w:p><w:r><w:lastRenderedPageBreak/><w:t>secret</w:t></w:r></w:p>"),
         {2}},
        {"docx keyword only in a header", "/xunzipdocx",
         documents::Docx(WordParagraph("body") + "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdH\"/></w:sectPr>",
                         "<Relationship Id=\"rIdH\" Type=\"" + kRelationshipType + "header\" Target=\"header1.xml\"/>",
                         {{"word/header1.xml", Header("secret mark")}}),
         {1}},
        {"docx keyword only in a comment on page 2", "/xunzipdocx",
         documents::Docx(comment_on_page_2,
                         "<Relationship Id=\"rIdC\" Type=\"" + kRelationshipType + "comments\" Target=\"comments.xml\"/>",
                         {{"word/comments.xml", "<w:comments " + kWordNotes + "><w:comment w:id=\"7\">" +
                                                    WordParagraph("secret remark") + "</w:comment></w:comments>"}}),
         {2}},
        {"docx keyword in a text box given twice by alternate content", "/xunzipdocx",
         documents::Docx("<w:p><w:r><mc:AlternateContent xmlns:mc=\"urn:mc\"><mc:Choice><w:t>secret</w:t></mc:Choice>"
                         "<mc:Fallback><w:t>other</w:t></mc:Fallback></mc:AlternateContent></w:r></w:p>"),
         {1}},
        {"xlsx keyword on sheet 2", "/xunzipxlsx", documents::Xlsx({{{"a", "=1.5"}}, {{"b", "secret"}}}), {2}},
        {"xlsx inline string on sheet 1", "/xlsx", documents::Xlsx({{{"~secret"}}, {{"x"}}}), {1}},
        {"pptx keyword on slide 3", "/xunzippptx", documents::Pptx({"one", "two", "secret"}), {3}},
        {"pptx keyword in the notes of slide 2", "/pptx", documents::Pptx({"one", "two", "three"}, {{2, "secret note"}}), {2}},
        {"odt keyword after an explicit page break", "/xunzipodf",
         documents::Odf("text", "<text:p>one</text:p><text:p text:style-name=\"P9\">secret</text:p>", odt_styles), {2}},
        {"odt keyword after a soft page break", "/xunzipodf",
         documents::Odf("text", "<text:p>one</text:p><text:soft-page-break/><text:p>two</text:p><text:soft-page-break/>"
                                "<text:p>the<text:s/>secret</text:p>"),
         {3}},
        {"ods keyword on sheet 2", "/xunzipodf",
         documents::Odf("spreadsheet", "<table:table table:name=\"A\"><table:table-row><table:table-cell><text:p>x</text:p>"
                                       "</table:table-cell></table:table-row></table:table><table:table table:name=\"B\">"
                                       "<table:table-row><table:table-cell><text:p>secret</text:p></table:table-cell>"
                                       "</table:table-row></table:table>"),
         {2}},
        {"docx keyword only in the title of a chart on page 2", "/xunzipdocx",
         documents::Docx(WordParagraph("one") + WordPageBreak() +
                             "<w:p><w:r><w:drawing><c:chart xmlns:c=\"urn:c\" r:id=\"rC\"/></w:drawing></w:r></w:p>",
                         "<Relationship Id=\"rC\" Type=\"" + kRelationshipType + "chart\" Target=\"charts/chart1.xml\"/>",
                         {{"word/charts/chart1.xml", Chart("secret title")}}),
         {2}},
        {"docx keyword only in smart-art text", "/xunzipdocx",
         documents::Docx("<w:p><w:r><w:drawing><dgm:relIds xmlns:dgm=\"urn:d\" r:dm=\"rD\"/></w:drawing></w:r></w:p>",
                         "<Relationship Id=\"rD\" Type=\"" + kRelationshipType + "diagramData\" Target=\"diagrams/data1.xml\"/>",
                         {{"word/diagrams/data1.xml", "<dgm:dataModel xmlns:dgm=\"urn:d\" xmlns:a=\"urn:a\"><dgm:ptLst><dgm:pt>"
                                                      "<dgm:t><a:p><a:r><a:t>secret node</a:t></a:r></a:p></dgm:t></dgm:pt>"
                                                      "</dgm:ptLst></dgm:dataModel>"}}),
         {1}},
        {"xlsx keyword only in a chart of sheet 2's drawing", "/xunzipxlsx",
         With(With(With(With(documents::Xlsx({{{"a"}}, {{"b"}}}), "xl/worksheets/_rels/sheet2.xml.rels",
                             RelationshipsOf("rD", "drawing", "../drawings/drawing1.xml")),
                        "xl/drawings/drawing1.xml", "<xdr:wsDr xmlns:xdr=\"urn:x\"/>"),
                   "xl/drawings/_rels/drawing1.xml.rels", RelationshipsOf("rC", "chart", "../charts/chart1.xml")),
              "xl/charts/chart1.xml", Chart("secret chart")),
         {2}},
        {"xlsx keyword only in a threaded comment of sheet 2", "/xunzipxlsx",
         With(With(documents::Xlsx({{{"a"}}, {{"b"}}}), "xl/worksheets/_rels/sheet2.xml.rels",
                   "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
                   "Id=\"rT\" Type=\"http://schemas.microsoft.com/office/2017/10/relationships/threadedComment\" "
                   "Target=\"../threadedComments/threadedComment1.xml\"/></Relationships>"),
              "xl/threadedComments/threadedComment1.xml",
              "<ThreadedComments xmlns=\"urn:t\"><threadedComment ref=\"A1\"><text>a secret remark</text></threadedComment>"
              "</ThreadedComments>"),
         {2}},
        {"pptx keyword only in a chart of slide 2", "/xunzippptx",
         With(With(documents::Pptx({"one", "two"}), "ppt/slides/_rels/slide2.xml.rels",
                   RelationshipsOf("rC", "chart", "../charts/chart1.xml")),
              "ppt/charts/chart1.xml", Chart("secret chart")),
         {2}},
        {"pptx keyword only in a master's own text box", "/xunzippptx", DeckWithMaster("secret master", "footer"), {1}},
        {"pptx keyword only in a layout's footer", "/xunzippptx", DeckWithMaster("master", "secret footer"), {1}},
        {"epub keyword split by a tag in chapter 2 of the reading order", "/epub", Epub(), {2}},
        {"vsdx keyword in a shape on page 2", "/vsdx", Visio(), {2}},
        {"ofd keyword on the second listed page", "/ofd", Ofd(), {2}},
        {"odt keyword only in a master page's footer", "/xunzipodf", OdfWith("text", "footer"), {1}},
        {"ods keyword only in a master page's footer", "/xunzipodf", OdfWith("spreadsheet", "footer"), {1}},
        {"odp keyword only in a Basic macro", "/xunzipodf", OdfWith("presentation", "macro"), {1}},
        {"odg keyword on drawing page 2", "/xunzipodf",
         documents::Odf("drawing", "<draw:page draw:name=\"a\"/><draw:page draw:name=\"b\"><draw:frame><draw:text-box>"
                                   "<text:p>secret</text:p></draw:text-box></draw:frame></draw:page>"),
         {2}},
        {"odp keyword in the notes of slide 2", "/xunzipodf",
         documents::Odf("presentation", "<draw:page draw:name=\"a\"><draw:frame><text:p>one</text:p></draw:frame></draw:page>"
                                        "<draw:page draw:name=\"b\"><presentation:notes><text:p>secret</text:p>"
                                        "</presentation:notes></draw:page>"),
         {2}},
    };
}

TEST_F(ConverterTest, PackagesGiveEachHitItsPage) {
    // All cases share one test and one output folder. The checks are EXPECTs, so a failing case is
    // reported under its name and the rest still run.
    for (const PackageCase& test : PackageCases()) {
        SCOPED_TRACE(test.name);
        // Without this, the page files of the case before would still be there and could supply a
        // hit that the current package did not give.
        fs::remove_all(out_);
        const RunResult run = Convert(test.conversion_switch, Package("document.zip", test.members));
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(PagesHolding("secret", true), test.pages);
    }
}

// A flat OpenDocument file is one XML document: its body, master-page footer and Basic source are read.
TEST_F(ConverterTest, FlatOpenDocumentFilesAreReadWithoutAPackage) {
    // Three different words mark the three places, so a miss shows which one was not read. The
    // text starts with a UTF-8 byte-order mark and an XML declaration, which the reader has to get
    // past before the root element.
    const std::string flat =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" xmlns:ooo=\"http://openoffice.org/2004/office\">"
        "<office:scripts><office:script><ooo:libraries><ooo:library-embedded ooo:name=\"Standard\"><ooo:module "
        "ooo:name=\"M\"><ooo:source-code>Sub Main: key = \"macro-word\": End Sub</ooo:source-code></ooo:module>"
        "</ooo:library-embedded></ooo:libraries></office:script></office:scripts>"
        "<office:master-styles><style:master-page style:name=\"Standard\"><style:header><text:p>header-word</text:p>"
        "</style:header></style:master-page></office:master-styles>"
        "<office:body><office:text><text:p>body-word</text:p></office:text></office:body></office:document>";
    const RunResult run = Convert("/xunzipodf", Source("flat.fodt", flat));
    ASSERT_EQ(run.status, 0) << run.err;
    // The header and the macro stand before the body in the file, yet all three words are expected
    // on page 1.
    for (const char* word : {"body-word", "header-word", "macro-word"}) EXPECT_EQ(PagesHolding(word, true), std::set<int>{1}) << word;
    // Not XML and not a package: unreadable, nothing written.
    fs::remove_all(out_);
    // The same switch serves packages and flat files, so this input is neither: it has no zip
    // structure, and as XML it ends with two elements still open.
    EXPECT_NE(Convert("/xunzipodf", Source("broken.fodt", "<office:document><office:body>")).status, 0);
    EXPECT_TRUE(Outputs().empty());
}

// A sheet's header and footer are read as shown, their codes dropped; a chart gives its names, not
// its cell references or number formats.
TEST_F(ConverterTest, SheetFootersAndChartsAreReadAsShown) {
    Members book = documents::Xlsx({{{"a"}}, {{"b"}}});
    for (auto& [name, content] : book) {
        // The footer goes into sheet 2 only, so the hits below must be on page 2 and nowhere else.
        if (name != "xl/worksheets/sheet2.xml") continue;
        content.insert(content.rfind("</worksheet>"),
                       "<headerFooter><oddHeader>&amp;C&amp;KFF0000Page &amp;P of &amp;N</oddHeader><oddFooter>&amp;LTop "
                       "&amp;\"Arial,Bold\"&amp;12secret&amp;R&amp;K01+000R&amp;&amp;D</oddFooter></headerFooter>");
    }
    ASSERT_EQ(Convert("/xunzipxlsx", Package("book.xlsx", book)).status, 0);
    // Traced from the footer: &L is dropped and leaves "Top ", the font code and the size &12
    // vanish before "secret", &R starts the right-hand section, which follows after a space,
    // &K01+000 is a colour, and && stands for one ampersand. Together that is "Top secret R&D". A
    // size code read carelessly would leave "12secret".
    EXPECT_EQ(PagesHolding("Top secret R&D", true), std::set<int>{2});
    // The codes for page number and page count are dropped without a substitute. The space before
    // &P and the one after it both stay, hence two spaces between "Page" and "of".
    EXPECT_EQ(PagesHolding("Page  of ", true), std::set<int>{2});

    fs::remove_all(out_);
    const Members deck = With(With(documents::Pptx({"one"}), "ppt/slides/_rels/slide1.xml.rels",
                                   RelationshipsOf("rC", "chart", "../charts/chart1.xml")),
                              "ppt/charts/chart1.xml", Chart("title"));
    ASSERT_EQ(Convert("/xunzippptx", Package("deck.pptx", deck)).status, 0);
    EXPECT_EQ(PagesHolding("series-name", true), std::set<int>{1});
    EXPECT_EQ(PagesHolding("category-name", true), std::set<int>{1});
    // These are the negative half of the check: the cell references and the number format are text
    // nodes in the same XML as the names, so collecting all character data would let them through.
    EXPECT_TRUE(PagesHolding("Sheet1!", true).empty());
    EXPECT_TRUE(PagesHolding("General", true).empty());
    // A master's placeholder prompts are no text of the deck.
    fs::remove_all(out_);
    ASSERT_EQ(Convert("/xunzippptx", Package("masters.pptx", DeckWithMaster("a", "b"))).status, 0);
    EXPECT_TRUE(PagesHolding("Click to edit", true).empty());
}

TEST_F(ConverterTest, XlsxNumbersAreShownInTheGeneralFormat) {
    // 0.30000000000000004 has 17 significant digits and is shown with at most 15, which rounds to
    // 0.3; 1e20 gets the exponent form with a sign. Each cell is followed by a tab, the last one
    // too.
    const RunResult run = Convert("/xunzipxlsx", Package("numbers.xlsx", documents::Xlsx({{{"=0.30000000000000004", "=1e20", "=12", "=-0.5"}}})));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(PagesHolding("0.3\t1E+20\t12\t-0.5\t", true), std::set<int>{1});
    // Stored forms on either side of what General shows unchanged: leading and trailing
    // zeros, the sixteenth digit, the fifth zero after the point, a negative zero.
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {
        {"007", "7"}, {"1.50", "1.5"}, {"-0", "-0"}, {"0.0", "0"}, {"100", "100"}, {"0.33", "0.33"},
        {"-12.5", "-12.5"}, {"0.0001", "0.0001"}, {"0.00001", "1E-05"}, {"0.000123", "0.000123"},
        {"123456789012345", "123456789012345"}, {"1234567890123456", "1.23456789012346E+15"},
        {"0.1234567890123456", "0.123456789012346"}, {"99999999999999.9", "99999999999999.9"},
    };
    std::vector<std::string> row;
    std::string shown;
    for (const auto& test : cases) {
        // The equals sign precedes each stored form, as in the row above, and is not expected in
        // the output. All forms go into one row and the expected line is built in step with it, so
        // a single lookup checks every value and their order.
        row.push_back(std::string("=") + test.stored);
        shown += std::string(test.shown) + "\t";
    }
    fs::remove_all(out_);
    const RunResult forms = Convert("/xunzipxlsx", Package("forms.xlsx", documents::Xlsx({{row}})));
    ASSERT_EQ(forms.status, 0) << forms.err;
    EXPECT_EQ(PagesHolding(shown, true), std::set<int>{1});
}

// Output names carry at most four digits of a page: text past page 9999 joins that page.
// A large shared-string table is read a run of items at a time; items cut where a run could not
// end (an end tag inside a CDATA section) send the part to the whole-part parse. Either way every
// string reaches its cell.
TEST_F(ConverterTest, LargeSharedStringTablesGiveEveryCellItsString) {
    const struct {
        const char* name;
        std::string before;   // around each string's number, as stored
        std::string after;
        std::string shown;    // before the number, as shown
    } cases[] = {
        {"plain", "item ", "", "item "},
        {"an end tag in CDATA", "<![CDATA[</si>item ", "]]>", "</si>item "},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<std::vector<std::string>> rows;
        // One string to a row, 30000 in all, each with its own number so that a string given to
        // the wrong cell can be told apart.
        for (int i = 0; i < 30000; ++i) rows.push_back({test.before + std::to_string(i) + test.after});
        fs::remove_all(out_);
        const RunResult run = Convert("/xunzipxlsx", Package("strings.xlsx", documents::Xlsx({rows})));
        ASSERT_EQ(run.status, 0) << run.err;
        // The first and last rows and two between them: an error in passing from one run of
        // strings to the next would show as a shift in the later ones.
        for (const int i : {0, 9999, 15000, 29999}) {
            // The line break before and the tab and line break after pin the whole cell. Without
            // them "item 0" would also be found within a longer text. Row 0 is looked up the same
            // way, so its line too must follow a line break.
            EXPECT_EQ(PagesHolding("\n" + test.shown + std::to_string(i) + "\t\n", true), std::set<int>{1}) << i;
        }
    }
}

TEST_F(ConverterTest, PagesPastTheLastNumberJoinIt) {
    std::string body;
    // Pages 1 to 9999 hold only "x" and pages 10000 to 10002 hold the keyword, so a hit on 9999
    // can come only from text that was moved there. The break after each paragraph makes every
    // paragraph a page of its own.
    for (int page = 1; page <= 10002; ++page) body += documents::WordParagraph(page > 9999 ? "secret" : "x") + documents::WordPageBreak();
    const RunResult run = Convert("/xunzipdocx", Package("long.docx", documents::Docx(body)));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(PagesHolding("secret", true), std::set<int>{9999});
    // One output for each page number up to the limit; the three further pages add text to the
    // last one and no files.
    EXPECT_EQ(Outputs().size(), 9999u);
}

TEST_F(ConverterTest, DocxPictureIsWrittenForThePageThatShowsIt) {
    // Only the signature is that of a PNG and the rest is filler. The picture is expected to come
    // out byte for byte, not decoded and written anew.
    const std::string png = "\x89PNG\r\n\x1A\n-picture-bytes";
    // Three media members for three outcomes: image1.png is shown on page 2 through rIdP,
    // unused.png has no relationship, and clip.mp4 is not a picture. The "2" added to the second
    // picture tells the two apart in the checks.
    const Members docx = documents::Docx(
        documents::WordParagraph("one") + documents::WordPageBreak() +
            "<w:p><w:r><w:drawing><a:blip xmlns:a=\"urn:a\" r:embed=\"rIdP\"/></w:drawing></w:r></w:p>",
        "<Relationship Id=\"rIdP\" Type=\"" + kRelationshipType + "image\" Target=\"media/image1.png\"/>",
        {{"word/media/image1.png", png}, {"word/media/unused.png", png + "2"}, {"word/media/clip.mp4", "movie"}});
    const RunResult run = Convert("/xunzipdocx", Package("pictures.docx", docx));
    ASSERT_EQ(run.status, 0) << run.err;
    const auto outputs = Outputs();
    EXPECT_EQ(outputs.at("IMG_PAGE2_ID1.png"), png);
    EXPECT_EQ(outputs.at("IMG_PAGE1_ID1.png"), png + "2");   // shown on no page: page 1
    // Page 2 has a picture but no text and gets no text file, and the movie is not written.
    EXPECT_EQ(outputs.size(), 3u);                             // the text of page 1 and two pictures
}

// Documents an office suite wrote (tests/fixtures/documents/make-fixtures.sh): the keyword where
// the suite laid it out, UTF-16 for the packages and UTF-8 for the PDFs.
TEST_F(ConverterTest, DocumentsOfAnOfficeSuite) {
    // These files are read where they lie, not copied into work_, so the converter gets a path
    // outside the test's own folder.
    const struct {
        const char* file;
        const char* conversion_switch;
        const char* keyword;
        std::set<int> pages;
    } cases[] = {
        {"report.docx", "/xunzipdocx", "secret", {2}},
        {"report.pdf", "/pdf", "secret", {2}},
        {"chinese.pdf", "/pdf", "\xE6\x9C\xBA\xE5\xAF\x86", {1}},   // 机密 in an embedded CJK font
        {"book.xlsx", "/xunzipxlsx", "secret", {2}},
        {"deck.pptx", "/xunzippptx", "secret", {3}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.file);
        fs::remove_all(out_);
        const RunResult run = Convert(test.conversion_switch, fs::path(KAVRIN_FIXTURES) / test.file);
        EXPECT_EQ(run.status, 0) << run.err;
        // The encoding follows from the switch: PDF text is compared as UTF-8, all other formats
        // as UTF-16. The std::string is needed because comparing two char pointers would compare
        // addresses.
        EXPECT_EQ(PagesHolding(test.keyword, std::string(test.conversion_switch) != "/pdf"), test.pages);
    }
}

// --- PDF -----------------------------------------------------------------------------------------

TEST_F(ConverterTest, PdfTextPerPage) {
    // The third page has its keyword on the second line, after a line break, so the lines after a
    // page's first must be read as well.
    const fs::path pdf = Source("four.pdf", documents::Pdf({{PdfPage::kText, "the secret plan"},
                                                             {PdfPage::kText, "page two"},
                                                             {PdfPage::kText, "another\nsecret line"},
                                                             {PdfPage::kText, "page four"}}));
    const RunResult run = Convert("/pdf", pdf);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(PagesHolding("secret", false), (std::set<int>{1, 3}));
    // Each page with text gets a file, also the two without the keyword.
    EXPECT_EQ(Outputs().size(), 4u);
}

#if defined(KAVRIN_PDF_MODULE)
// The PDF conversion is a module beside the program, loaded only when it is as trustworthy as
// the program: a converter without it, or with one others may write, fails a PDF as unreadable,
// writing nothing, and still converts the other formats.
TEST_F(ConverterTest, WithoutATrustworthyPdfModuleTheConverterFailsOnlyPdf) {
    const fs::path module = fs::path(KAVRIN_PROGRAM).parent_path() / KAVRIN_PDF_MODULE;
    ASSERT_TRUE(fs::exists(module));
    const fs::path pdf = Source("plan.pdf", documents::Pdf({{PdfPage::kText, "the secret plan"}}));
    const fs::path docx = Package("plan.docx", documents::Docx(documents::WordParagraph("the secret plan")));
    // Each folder name stands for one state of the module: absent, writable by the group, or only
    // readable by it. "alone" appears twice to show that the same program fails the PDF with
    // status 3 yet converts the DOCX. The rights are not used where no module is copied.
    const struct {
        const char* folder;
        bool with_module;
        fs::perms module_rights;
        const char* conversion_switch;
        fs::path source;
        int status;
    } cases[] = {
        {"alone", false, fs::perms::none, "/pdf", pdf, 3},
        {"alone", false, fs::perms::none, "/xunzipdocx", docx, 0},
        {"writable", true, fs::perms::owner_all | fs::perms::group_all, "/pdf", pdf, 3},
        {"trusted", true, fs::perms::owner_all | fs::perms::group_read, "/pdf", pdf, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.folder) + " " + test.conversion_switch);
        const fs::path folder = work_.path() / test.folder;
        fs::create_directories(folder);
        // Overwriting is allowed because the second "alone" case finds the program already in its
        // folder.
        fs::copy_file(KAVRIN_PROGRAM, folder / "Kavrin.dll", fs::copy_options::overwrite_existing);
        if (test.with_module) {
            fs::copy_file(module, folder / KAVRIN_PDF_MODULE, fs::copy_options::overwrite_existing);
            // Set explicitly after the copy, replacing all mode bits, so the outcome does not
            // depend on the rights of the built module or on the umask.
            fs::permissions(folder / KAVRIN_PDF_MODULE, test.module_rights);
        }
        fs::remove_all(out_);
        fs::create_directories(out_);
        // Started directly and not through Convert(), which runs the program from its usual place;
        // here the program must start from the folder whose module is under test. For the same
        // reason out_ is created by hand above.
        const RunResult run = RunProgram({(folder / "Kavrin.dll").string(), test.conversion_switch, "/src_file",
                                          test.source.string(), "/dst_file", (out_ / kStem).string(), "/tmp_path",
                                          out_.string()});
        EXPECT_EQ(run.status, test.status) << run.err;
        // Checks both directions: a failed run must leave nothing behind, and a successful one
        // must have written something.
        EXPECT_EQ(Outputs().empty(), test.status != 0);
    }
}
#endif

// Notes, free text and the contents of markup annotations are one more text of their page, in
// UTF-8 whichever string form they are stored in; a file attachment annotation's file is written.
TEST_F(ConverterTest, PdfAnnotationsAndAttachmentAnnotations) {
#if !defined(KAVRIN_READS_PDF_ANNOTATIONS)
    GTEST_SKIP() << "this converter is built without qpdf and reads no annotations";
#endif
    PdfPage cover{PdfPage::kText, "cover"};
    PdfPage noted{PdfPage::kText, "body"};
    // Four things are told apart here: the note's contents and its author must appear, the popup's
    // copy must not, and the free text is stored as a hex string. Its FEFF is the byte-order mark
    // of UTF-16BE, and 673A 5BC6 are the two Chinese characters checked below in UTF-8.
    noted.annotations = "<< /Type /Annot /Subtype /Text /Rect [0 0 20 20] /Contents (a secret note) /T (Reviewer) "
                        "/Popup 99 0 R >> << /Type /Annot /Subtype /Popup /Rect [0 0 1 1] /Contents (popup copy) >> "
                        "<< /Type /Annot /Subtype /FreeText /Rect [0 0 99 20] /Contents <FEFF673A5BC6> /DA (/Helv 9 Tf) >>";
    noted.attached_name = "notes.txt";
    noted.attached_bytes = "attached secret";
    const RunResult run = Convert("/pdf", Source("noted.pdf", documents::Pdf({cover, noted})));
    ASSERT_EQ(run.status, 0) << run.err;
    const auto outputs = Outputs();
    // ID1 is the text of the page itself, and ID2 the annotations' text. The ASSERT stops the test
    // before at() would throw on a missing name.
    ASSERT_EQ(outputs.count("TXT_PAGE2_ID2.TXT"), 1u);
    const std::string& notes = outputs.at("TXT_PAGE2_ID2.TXT");
    EXPECT_NE(notes.find("a secret note"), std::string::npos) << notes;
    EXPECT_NE(notes.find("Reviewer"), std::string::npos) << notes;
    EXPECT_NE(notes.find("\xE6\x9C\xBA\xE5\xAF\x86"), std::string::npos) << notes;   // 机密 from UTF-16BE
    EXPECT_EQ(notes.find("popup copy"), std::string::npos) << notes;
    // The cover has no annotations, so no empty second file is written for it.
    EXPECT_EQ(outputs.count("TXT_PAGE1_ID2.TXT"), 0u);
    // An attachment's output carries the stored file name in place of a page number, and its bytes
    // are unchanged.
    EXPECT_EQ(outputs.at("ATT_ID1_notes.txt"), "attached secret");
}

TEST_F(ConverterTest, PdfChineseText) {
    // The page holds four characters and the check looks for the first two, six bytes in UTF-8.
    const RunResult run = Convert("/pdf", Source("chinese.pdf", documents::Pdf({{PdfPage::kChinese, "\xE6\x9C\xBA\xE5\xAF\x86\xE6\x96\x87\xE4\xBB\xB6"}})));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(PagesHolding("\xE6\x9C\xBA\xE5\xAF\x86", false), std::set<int>{1});   // 机密
}

TEST_F(ConverterTest, PdfPageWithoutTextIsRenderedAsBmpAt300Dpi) {
    // Two pages, one of each kind, so that one run shows both outcomes: text without a picture for
    // the first, a picture without text for the second.
    const RunResult run = Convert("/pdf", Source("scan.pdf", documents::Pdf({{PdfPage::kText, "cover"}, {PdfPage::kImageOnly, ""}})));
    ASSERT_EQ(run.status, 0) << run.err;
    const auto outputs = Outputs();
    ASSERT_EQ(outputs.count("IMG_PAGE2_ID1.BMP"), 1u);
    EXPECT_EQ(outputs.count("IMG_PAGE1_ID1.BMP"), 0u);   // a page with text is not rendered
    EXPECT_EQ(outputs.count("TXT_PAGE2_ID1.TXT"), 0u);
    const std::string& bmp = outputs.at("IMG_PAGE2_ID1.BMP");
    // BMP fields are little-endian. Going through unsigned char avoids sign extension, and the top
    // byte is widened to uint32_t before the shift by 24, since shifting a byte of 0x80 or more in
    // a signed int would reach the sign bit.
    auto le32 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<unsigned char>(bmp[at]) | static_cast<unsigned char>(bmp[at + 1]) << 8 |
                                     static_cast<unsigned char>(bmp[at + 2]) << 16 |
                                     static_cast<uint32_t>(static_cast<unsigned char>(bmp[at + 3])) << 24);
    };
    // 54 bytes are the two headers, 14 and 40. This must stand before the reads at offsets 2, 18,
    // 22 and 28, which would otherwise go past the end of a short file.
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    // The size field at offset 2 must agree with the real length; the width is read at 18 and the
    // height at 22.
    EXPECT_EQ(le32(2), bmp.size());
    EXPECT_EQ(le32(18), 300u);   // one inch at 300 dpi
    EXPECT_EQ(le32(22), 300u);
    // Bits per pixel, that is 3 bytes for each pixel.
    EXPECT_EQ(bmp[28], 24);
    EXPECT_EQ(bmp.size(), 54u + 900u * 300u);   // 300 × 3 bytes per row, already a multiple of 4
}

// --- Encrypted sources ---------------------------------------------------------------------------

bool HaveQpdf() { return std::system("qpdf --version > /dev/null 2>&1") == 0; }

TEST_F(ConverterTest, EncryptedSourcesLeaveTheEncryptedMark) {
    if (!HaveQpdf()) GTEST_SKIP() << "qpdf is not installed (scripts/install-deps.sh)";
    const fs::path plain = Source("plain.pdf", documents::Pdf({{PdfPage::kText, "the secret plan"}}));
    const fs::path locked = work_.path() / "locked.pdf";
    const fs::path owner_only = work_.path() / "owner.pdf";
    // This file has a user password, so it cannot be opened without one. The next has an empty
    // user password and only an owner password with printing forbidden, so any reader can open it.
    ASSERT_EQ(RunProgram({"/usr/bin/qpdf", "--encrypt", "user-pw", "owner-pw", "256", "--", plain.string(), locked.string()}).status, 0);
    ASSERT_EQ(RunProgram({"/usr/bin/qpdf", "--encrypt", "", "owner-pw", "256", "--print=none", "--", plain.string(),
                          owner_only.string()}).status, 0);

    RunResult run = Convert("/pdf", locked);
    EXPECT_EQ(run.status, 4) << run.err;
    // Compares the whole map: the mark is the only output, and its content is nine plain
    // characters with no byte-order mark.
    EXPECT_EQ(Outputs(), (std::map<std::string, std::string>{{"TXT_ENCRYPTED.TXT", "ENCRYPTED"}}));

    fs::remove_all(out_);
    run = Convert("/pdf", owner_only);
    // A restriction on printing is not treated as encryption here: the text is read and the run
    // succeeds.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(PagesHolding("secret", false), std::set<int>{1});

    // A password-protected OOXML file is no zip but a compound file with these two streams. Since
    // the streams look the same for all three formats, one source serves every switch, the
    // fallback switch included.
    for (const char* conversion_switch : {"/xunzipdocx", "/docx", "/xunzipxlsx", "/xunzippptx"}) {
        SCOPED_TRACE(conversion_switch);
        fs::remove_all(out_);
        run = Convert(conversion_switch, Source("protected.docx", documents::CompoundFile({"EncryptionInfo", "EncryptedPackage"})));
        EXPECT_EQ(run.status, 4) << run.err;
        EXPECT_EQ(Outputs().count("TXT_ENCRYPTED.TXT"), 1u);
    }
    fs::remove_all(out_);
    // An encrypted OpenDocument file stays a zip, and only its manifest tells. content.xml is not
    // XML here, so status 4 requires that the manifest be heeded and not just the failure to
    // parse. The manifest's prefix is bound to "urn:m", so the mark has to be recognised without
    // the standard namespace.
    run = Convert("/xunzipodf", Package("protected.odt", {{"mimetype", "application/vnd.oasis.opendocument.text"},
                                                          {"META-INF/manifest.xml",
                                                           "<m:manifest xmlns:m=\"urn:m\"><m:file-entry m:full-path=\"content.xml\">"
                                                           "<m:encryption-data/></m:file-entry></m:manifest>"},
                                                          {"content.xml", "scrambled"}}));
    EXPECT_EQ(run.status, 4) << run.err;
    EXPECT_EQ(Outputs().count("TXT_ENCRYPTED.TXT"), 1u);
}

// --- RTF -----------------------------------------------------------------------------------------

struct RtfCase {
    const char* name;
    std::string rtf;
    std::string gbk;   // the expected output
};

// The expected text is compared as raw GBK bytes, whatever code page the input used. Each case is
// a whole document, mostly aimed at one rule.
TEST_F(ConverterTest, RtfTextInGbk) {
    const std::string secret_gbk = "\xBB\xFA\xC3\xDC";   // 机密
    const std::vector<RtfCase> cases = {
        {"GBK bytes in the document's code page", "{\\rtf1\\ansi\\ansicpg936 \\'bb\\'fa\\'c3\\'dc plan\\par}", secret_gbk + " plan\n"},
        {"unicode escapes with their fallback skipped", "{\\rtf1\\ansi\\uc1 \\u26426?\\u23494?\\par}", secret_gbk + "\n"},
        {"two fallback bytes per escape", "{\\rtf1\\ansi\\ansicpg936\\uc2 \\u26426\\'bb\\'fa\\u23494\\'c3\\'dc}", secret_gbk},
        {"negative escape", "{\\rtf1 \\u-1?}", "?"},   // U+FFFF has no GBK form
        {"Latin-1 bytes of code page 1252", "{\\rtf1\\ansi\\ansicpg1252 caf\\'e9}", "caf\xA8\xA6"},
        {"tables and metadata are skipped", "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0;}{\\*\\generator Writer;}"
                                            "{\\info{\\title secret}}{\\pict\\pngblip 89504e47}body}", "body"},
        {"field instruction skipped, result kept", "{\\rtf1{\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt link}}}", "link"},
        // A MACROBUTTON field shows the text after the macro name, also split over groups; the
        // fallback of a \u escape in it is dropped.
        {"macro button text shown", "{\\rtf1 a{\\field{\\*\\fldinst MACROBUTTON  None Company Name}}b}", "aCompany Name b"},
        {"macro button over runs", "{\\rtf1{\\field{\\*\\fldinst {MACROBUTTON NoMacro }{[Your \\u26426?name]}}{\\fldrslt }}}",
         "[Your " + secret_gbk.substr(0, 2) + "name] "},
        {"other instructions and a starred group in one stay hidden",
         "{\\rtf1{\\field{\\*\\fldinst PAGE {\\*\\datafield 0a0b}}{\\fldrslt 3}}{\\*\\fldinst MACROBUTTON x {\\*\\xmlnstbl y}z}}",
         "3z "},
        {"binary data is stepped over", "{\\rtf1 a\\bin3 }{}b}", "ab"},
        {"breaks", "{\\rtf1 a\\tab b\\line c\\page d\\cell e\\row}", "a\tb\nc\fd\te\n"},
        {"escaped braces and backslash", "{\\rtf1 \\{x\\}\\\\}", "{x}\\"},
        // Each font's character set decides how its bytes read; ANSI fonts keep the document's code page.
        {"a Big5 font in a GBK document", "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fcharset0 Arial;}{\\f1\\fcharset136 MingLiU;}}"
                                          "\\f1 \\'be\\'f7\\'b1\\'4b\\f0  \\'bb\\'fa}", "\x99\x43\xC3\xDC \xBB\xFA"},
        {"a Shift-JIS default font", "{\\rtf1\\ansi\\ansicpg1252\\deff1{\\fonttbl{\\f1\\fcharset128 MS Mincho;}}\\'8b\\'40\\'96\\'a7}",
         "\x99\x43\xC3\xDC"},
        {"a group's font ends with it", "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fcharset134 SimSun;}{\\f2\\fcharset204 Cyr;}}"
                                        "\\f0{\\f2 \\'c4}\\'bb\\'fa}", "\xA7\xA5\xBB\xFA"},
    };
    for (const RtfCase& test : cases) {
        SCOPED_TRACE(test.name);
        fs::create_directories(out_);
        // Here /dst_file names the complete output file and not a stem, so the converter is
        // started directly and the result read from this path.
        const fs::path destination = out_ / (std::string(kStem) + ".TMP");
        const RunResult run = RunProgram({PrivateProgram(KAVRIN_PROGRAM), "/rtf", "/src_file", Source("doc.rtf", test.rtf).string(),
                                          "/dst_file", destination.string(), "/tmp_path", out_.string()});
        EXPECT_EQ(run.status, 0) << run.err;
        // A missing output reads as empty and fails here, since none of the cases expects empty
        // text.
        EXPECT_EQ(ReadAll(destination), test.gbk);
        fs::remove_all(out_);
    }
}

// --- Vector pictures ----------------------------------------------------------------------------

TEST_F(ConverterTest, MetafileTextRecordsGiveTheirStringsByLine) {
    using documents::MetafileString;
    const std::string gbk_secret = "\xBB\xFA\xC3\xDC";   // 机密
    // Two strings on different baselines; the cut below is meant to spoil the second only, so the
    // first must still be delivered.
    std::string truncated = documents::Emf({{10, u"kept", ""}, {20, u"lost", ""}});
    truncated.resize(truncated.size() - 40);   // into the second text record
    // The first number of each string is its baseline, and strings on one baseline join without a
    // separator: 10, 10 and 50 give "the sec" + "ret", a line break, then the third string.
    // Strings stored in 8 bits are read by the font's character set, 134 in these cases, under
    // which BB FA C3 DC is the same word as the wide string.
    const struct {
        const char* name;
        std::string picture;
        std::string text;   // the page, UTF-8
    } cases[] = {
        {"EMF wide strings, one baseline a line", documents::Emf({{10, u"the sec", ""}, {10, u"ret", ""}, {50, u"\u673A\u5BC6", ""}}),
         "the secret\n\xE6\x9C\xBA\xE5\xAF\x86"},
        {"EMF 8-bit strings in the font's character set", documents::Emf({{10, u"", gbk_secret}}, false, 134),
         "\xE6\x9C\xBA\xE5\xAF\x86"},
        {"WMF text and clipped extended text", documents::Wmf({{5, u"", "top"}, {5, u"", " secret"}, {9, u"", "odd"}}),
         "top secret\nodd"},
        {"WMF in the font's character set", documents::Wmf({{5, u"", gbk_secret}}, 134), "\xE6\x9C\xBA\xE5\xAF\x86"},
        {"a damaged record ends the reading", truncated, "kept"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(out_);
        const RunResult run = Convert("/metafile", Source("picture.emf", c.picture));
        ASSERT_EQ(run.status, 0) << run.err;
        const auto outputs = Outputs();
        // A picture has no pages, so its output name carries none. Even the damaged picture must
        // give this file and status 0.
        ASSERT_EQ(outputs.count("TXT_ID1.TXT"), 1u);
        EXPECT_EQ(Utf16ToUtf8(outputs.at("TXT_ID1.TXT")), c.text);
    }
    // The file's name ends in .wmf but its first bytes are not those of a metafile, and the
    // conversion has to fail on them.
    EXPECT_NE(Convert("/metafile", Source("fake.wmf", "GIF89a not a metafile")).status, 0);
}

// --- Hostile input -------------------------------------------------------------------------------

TEST_F(ConverterTest, BadInputWritesNothingAndFails) {
    // A fixed seed, so each run sees the same 65536 bytes and a failure can be repeated.
    std::mt19937 random(7);
    std::string noise(64 * 1024, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    // The package is read back as bytes in order to cut it in half further down. A zip's directory
    // stands at its end, so the half that is left has lost it.
    const std::string docx_bytes = [&] {
        const fs::path path = Package("whole.docx", documents::Docx(documents::WordParagraph("secret")));
        return ReadAll(path);
    }();
    // The nesting is well formed, with each of the 10000 elements closed again. A failure
    // therefore comes from the depth itself, and a reader that recursed without a limit would risk
    // its stack.
    std::string deep;
    for (int i = 0; i < 10000; ++i) deep += "<w:sdt>";
    deep += documents::WordParagraph("secret");
    for (int i = 0; i < 10000; ++i) deep += "</w:sdt>";
    // The sources are built while this array is initialised, before the first conversion. The
    // bomb's text is 130 << 20, that is 136314880, equal characters, which the zip format can
    // shrink to a small file. The last path is never written, so the converter has nothing to
    // open.
    const struct {
        const char* name;
        const char* conversion_switch;
        fs::path source;
    } cases[] = {
        {"random bytes as PDF", "/pdf", Source("noise.pdf", noise)},
        {"random bytes as DOCX", "/xunzipdocx", Source("noise.docx", noise)},
        {"random bytes as XLSX", "/xunzipxlsx", Source("noise.xlsx", noise)},
        {"random bytes as PPTX", "/xunzippptx", Source("noise.pptx", noise)},
        {"random bytes as ODF", "/xunzipodf", Source("noise.odt", noise)},
        {"random bytes as RTF", "/rtf", Source("noise.rtf", noise)},
        {"truncated DOCX", "/xunzipdocx", Source("cut.docx", docx_bytes.substr(0, docx_bytes.size() / 2))},
        {"truncated RTF", "/rtf", Source("cut.rtf", "{\\rtf1 secret {\\b bold")},
        {"a compound file that is no package", "/xunzipdocx", Source("plain.docx", documents::CompoundFile({"WordDocument"}))},
        {"XML nested 10 000 levels", "/xunzipdocx", Package("deep.docx", documents::Docx(deep))},
        {"a zip bomb member", "/xunzipdocx",
         Package("bomb.docx", documents::Docx(documents::WordParagraph(std::string(130u << 20, 'x'))))},
        {"a missing file", "/xunzipdocx", work_.path() / "absent.docx"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        fs::remove_all(out_);
        const RunResult run = Convert(test.conversion_switch, test.source);
        EXPECT_NE(run.status, 0);
        // Zero already fails the line above; this one also turns away a negative status, which is
        // taken for a crash. The converter must end by itself with an error code.
        EXPECT_GT(run.status, 0) << "the converter crashed";
        // Text that was readable before the fault, as in the truncated RTF, must not be left
        // behind as if it were a complete result.
        EXPECT_TRUE(Outputs().empty());
    }
}

}  // namespace

}  // namespace norvex
