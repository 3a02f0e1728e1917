// Builders of Word, BIFF8 and PowerPoint streams from parts, for the tests and seeds of the binary office readers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/little_endian.h"

namespace norvex {
namespace office_streams {

using norvex::Le16;
using norvex::Le32;
using norvex::Utf16Le;

// ---- Word: a FIB of Word 97 form, the text after it, the piece table in the table stream.
struct WordPiece {
    std::string bytes;        // as stored: one byte a character (cp1252) when compressed, else UTF-16LE
    bool compressed = false;
};
struct WordLayout {
    std::vector<WordPiece> pieces;
    // Story lengths from ccpText on; when ccpText is 0 the whole text is the main story.
    uint32_t story_lengths[8] = {};
    bool encrypted = false;
    bool table1 = true;   // the FIB names "1Table" (else "0Table")
    // Character positions of paragraphs whose properties ask for a page break before them.
    std::vector<uint32_t> break_before;
};
struct WordFile {
    std::string word_document;
    std::string table;   // the table stream the FIB names
};
WordFile BuildWord(const WordLayout& layout);
// A Word 6/95 WordDocument stream of language `lid`: `stories` are the 8-bit texts of the main
// story and the ones after it; when `pieces` is not 0 the text is stored in that many pieces in
// reverse order behind a piece table (a quick save), else as one run.
std::string BuildWord6(uint16_t lid, const std::vector<std::string>& stories, int pieces = 0);

// ---- BIFF8: records, a worksheet substream, a workbook whose sheet records point at its sheets.
std::string BiffRecord(uint16_t type, const std::string& data);
std::string BiffBof(uint16_t version, uint16_t kind);   // kind 0x0005 globals, 0x0010 worksheet
std::string BiffEof();
// `globals` are records between the globals' BOF and their sheet records (SST, FILEPASS ...);
// each sheet is its name and the cell records of its substream.
struct BiffSheet {
    std::string name;
    std::string cells;
};
std::string BuildWorkbook(const std::string& globals, const std::vector<BiffSheet>& sheets, uint16_t version = 0x0600);

// ---- PowerPoint: records, and a presentation laid out as a writer lays it out.
std::string PptRecord(uint16_t type, const std::string& data, uint16_t instance = 0);
std::string PptContainer(uint16_t type, const std::string& children, uint16_t instance = 0);
std::string PptTextChars(const std::u16string& text);
std::string PptTextBytes(const std::string& text);
struct PptSlide {
    std::u16string text;
    std::u16string notes;   // none when empty
};
struct PptLayout {
    std::vector<PptSlide> slides;
    bool slides_in_reverse_stream_order = false;   // the slide list still names them in order
    bool edit_points_to_itself = false;            // the newest edit names itself as the one before
    bool encrypted_edit = false;                   // the edit carries an encryption session reference
    // A master with a text box of its own and a title placeholder, and the document's footer.
    std::u16string master_text_box;
    std::u16string master_placeholder;
    std::u16string footer;
    bool text_in_slide_list = false;               // the slide list repeats each slide's text, as writers do
};
struct PptFile {
    std::string document;       // "PowerPoint Document"
    std::string current_user;   // "Current User"
};
PptFile BuildPresentation(const PptLayout& layout);

// ---- VBA projects: the compressed container (literals and copy tokens, as Office writes them),
// and the "dir" stream naming modules, each stored after `pcode` bytes in its module stream.
std::string VbaCompress(const std::string& bytes);
struct VbaModule {
    std::string name;
    std::string source;
};
std::string VbaDir(uint16_t code_page, const std::vector<VbaModule>& modules, const std::string& pcode);
std::string VbaModuleStream(const std::string& pcode, const std::string& source);

// ---- Embedded objects: the "\x01Ole10Native" stream of an OLE package holding one file.
std::string Ole10Native(const std::string& label, const std::string& data);

}  // namespace office_streams
}  // namespace norvex
