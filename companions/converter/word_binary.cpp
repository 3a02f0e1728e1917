// The Word binary reader: FIB, the piece table of the table stream, and the characters of each story.
#include "word_binary.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace kavrin {

namespace {

constexpr uint16_t kWordIdent = 0xA5EC;
// nFib of the FIB's Word 97 layout (0x00C0 was written by pre-release versions); Word 6/95 wrote 101-105.
constexpr uint16_t kFirstWord97Version = 0x00C0;
constexpr uint16_t kFlagEncrypted = 0x0100;
constexpr uint16_t kFlagTable1 = 0x0200;
// At most this many characters are taken from one document (64 MiB of UTF-16).
constexpr size_t kMaxCharacters = 32u * 1024 * 1024;

// The story lengths of FibRgLw97 from ccpText on: text, footnotes, headers, macros, comments,
// endnotes, text boxes, header text boxes.
constexpr int kStoryCount = 8;
constexpr size_t kFirstStoryInRgLw = 3;
constexpr size_t kClxPairInRgFcLcb = 33;
constexpr size_t kBtePapxPairInRgFcLcb = 13;
constexpr size_t kFkpSize = 512;
// sprmPFPageBreakBefore: the paragraph starts a new page.
constexpr uint16_t kSprmPageBreakBefore = 0x2407;
constexpr uint16_t kSprmTableDefinition = 0xD608;
constexpr uint16_t kSprmChangeTabs = 0xC615;

// The Word 6/95 FIB: the language id, the story lengths and the piece table in the WordDocument stream.
constexpr size_t kWord6Lid = 0x06;
constexpr size_t kWord6StoryLengths = 0x34;
constexpr size_t kWord6Clx = 0x160;
constexpr uint16_t kFirstWord6Version = 101;
constexpr uint16_t kFlagComplex = 0x0004;

struct Fib {
    bool word6 = false;   // the Word 6/95 form: 8-bit text, the piece table in the WordDocument stream
    uint16_t lid = 0;
    uint16_t flags = 0;
    uint32_t fc_min = 0, fc_mac = 0;   // the text's bytes in documents without a piece table
    uint32_t story_length[kStoryCount] = {};
    uint32_t fc_clx = 0, lcb_clx = 0;
    uint32_t fc_bte_papx = 0, lcb_bte_papx = 0;   // where the paragraph properties are
};

// One run of characters of the piece table: positions [cp_start, cp_end) stored from `offset`.
struct Piece {
    uint32_t cp_start = 0, cp_end = 0;
    size_t offset = 0;
    bool compressed = false;
};

bool ReadFib(std::string_view document, Fib* fib, std::string* problem) {
    uint16_t ident = 0;
    if (!ReadU16(document, 0, &ident) || ident != kWordIdent) {
        *problem = "the WordDocument stream does not start with a FIB";
        return false;
    }
    uint16_t version = 0;
    if (!ReadU16(document, 2, &version) || !ReadU16(document, 0x0A, &fib->flags)) {
        *problem = "the FIB is cut short";
        return false;
    }
    if (version < kFirstWord6Version) {
        *problem = "the document is in a form older than Word 6, which is not read";
        return false;
    }
    if (fib->flags & kFlagEncrypted) return true;
    if (version < kFirstWord97Version) {
        fib->word6 = true;
        bool fits = ReadU16(document, kWord6Lid, &fib->lid) && ReadU32(document, 0x18, &fib->fc_min) &&
                    ReadU32(document, 0x1C, &fib->fc_mac) && ReadU32(document, kWord6Clx, &fib->fc_clx) &&
                    ReadU32(document, kWord6Clx + 4, &fib->lcb_clx);
        for (int i = 0; i < kStoryCount && fits; ++i) fits = ReadU32(document, kWord6StoryLengths + 4 * i, &fib->story_length[i]);
        if (!fits) *problem = "the FIB is cut short";
        return fits;
    }
    uint16_t csw = 0, cslw = 0, pairs = 0;
    size_t at = 32;
    if (!ReadU32(document, 0x18, &fib->fc_min) || !ReadU32(document, 0x1C, &fib->fc_mac) ||
        !ReadU16(document, at, &csw)) {
        *problem = "the FIB is cut short";
        return false;
    }
    at += 2 + 2 * static_cast<size_t>(csw);
    if (!ReadU16(document, at, &cslw) || cslw < kFirstStoryInRgLw + kStoryCount) {
        *problem = "the FIB has no story lengths";
        return false;
    }
    for (int i = 0; i < kStoryCount; ++i) {
        if (!ReadU32(document, at + 2 + 4 * (kFirstStoryInRgLw + i), &fib->story_length[i])) {
            *problem = "the FIB is cut short";
            return false;
        }
    }
    at += 2 + 4 * static_cast<size_t>(cslw);
    if (!ReadU16(document, at, &pairs)) {
        *problem = "the FIB is cut short";
        return false;
    }
    if (pairs > kClxPairInRgFcLcb) {
        const size_t clx = at + 2 + 8 * kClxPairInRgFcLcb;
        const size_t bte = at + 2 + 8 * kBtePapxPairInRgFcLcb;
        if (!ReadU32(document, clx, &fib->fc_clx) || !ReadU32(document, clx + 4, &fib->lcb_clx) ||
            !ReadU32(document, bte, &fib->fc_bte_papx) || !ReadU32(document, bte + 4, &fib->lcb_bte_papx)) {
            *problem = "the FIB is cut short";
            return false;
        }
    }
    return true;
}

// The piece table (PlcPcd) of a Clx, after its formatting entries; empty when there is none.
std::string_view PieceTableOf(std::string_view clx) {
    size_t at = 0;
    std::string_view plc;
    while (at < clx.size()) {
        if (clx[at] == 0x01) {   // Prc: formatting, skipped
            uint16_t size = 0;
            if (!ReadU16(clx, at + 1, &size)) break;
            at += 3 + size;
        } else if (clx[at] == 0x02) {   // Pcdt: the piece table itself
            uint32_t size = 0;
            if (!ReadU32(clx, at + 1, &size) || size > clx.size() - at - 5) break;
            plc = clx.substr(at + 5, size);
            break;
        } else {
            break;
        }
    }
    return plc;
}

// The characters of the piece table, in character-position order, decoded to UTF-16.
bool ReadPieces(std::string_view document, std::string_view table, const Fib& fib, std::vector<Piece>* pieces,
                std::u16string* text, std::string* problem) {
    if (fib.fc_clx > table.size() || table.size() - fib.fc_clx < fib.lcb_clx) {
        *problem = "the piece table lies outside the table stream";
        return false;
    }
    const std::string_view plc = PieceTableOf(table.substr(fib.fc_clx, fib.lcb_clx));
    if (plc.size() < 16 || (plc.size() - 4) % 12 != 0) {
        *problem = "the piece table is damaged";
        return false;
    }
    const size_t count = (plc.size() - 4) / 12;
    const size_t descriptors = 4 * (count + 1);
    for (size_t i = 0; i < count; ++i) {
        uint32_t start = 0, end = 0, fc = 0;
        ReadU32(plc, 4 * i, &start);
        ReadU32(plc, 4 * (i + 1), &end);
        ReadU32(plc, descriptors + 8 * i + 2, &fc);
        if (end < start || start != text->size()) {
            *problem = "the piece table's positions are out of order";
            return false;
        }
        const size_t length = end - start;
        if (length > kMaxCharacters - text->size()) {
            *problem = "the document holds more text than the converter takes";
            return false;
        }
        const bool compressed = (fc & 0x40000000u) != 0;
        const size_t offset = compressed ? (fc & 0x3FFFFFFFu) / 2 : fc;
        const size_t bytes = compressed ? length : 2 * length;
        if (offset > document.size() || document.size() - offset < bytes) {
            *problem = "a piece lies outside the WordDocument stream";
            return false;
        }
        if (compressed) {
            *text += DecodeBytes(document.substr(offset, length), 1252, nullptr);
        } else {
            AppendUnits(*text, document, offset, length, false);
        }
        pieces->push_back({start, end, offset, compressed});
    }
    return true;
}

// The bytes of a sprm's operand that follow its two-byte code at `at`, or 0 when they cannot be told.
size_t OperandSize(std::string_view grpprl, size_t at, uint16_t sprm) {
    uint8_t size8 = 0;
    uint16_t size16 = 0;
    switch (sprm >> 13) {
        case 0:
        case 1:
            return 1;
        case 2:
        case 4:
        case 5:
            return 2;
        case 3:
            return 4;
        case 7:
            return 3;
        default:
            break;
    }
    if (sprm == kSprmTableDefinition) return ReadU16(grpprl, at, &size16) && size16 > 0 ? size16 + 1u : 0;
    if (!ReadU8(grpprl, at, &size8) || (sprm == kSprmChangeTabs && size8 == 255)) return 0;
    return 1u + size8;
}

// True when a paragraph's properties ask for a page break before it.
bool BreaksPageBefore(std::string_view grpprl) {
    size_t at = 0;
    uint16_t sprm = 0;
    while (ReadU16(grpprl, at, &sprm)) {
        const size_t size = OperandSize(grpprl, at + 2, sprm);
        if (size == 0 || size > grpprl.size() - at - 2) return false;
        if (sprm == kSprmPageBreakBefore) return grpprl[at + 2] != 0;
        at += 2 + size;
    }
    return false;
}

// Maps byte offsets of the WordDocument stream to character positions through the pieces,
// by binary search over the pieces ordered by offset.
class PositionMap {
public:
    explicit PositionMap(const std::vector<Piece>& pieces) {
        for (const Piece& piece : pieces) {
            if (piece.cp_end > piece.cp_start) by_offset_.push_back(piece);
        }
        std::sort(by_offset_.begin(), by_offset_.end(),
                  [](const Piece& a, const Piece& b) { return a.offset < b.offset; });
    }

    bool PositionOf(size_t fc, uint32_t* cp) const {
        auto after = std::upper_bound(by_offset_.begin(), by_offset_.end(), fc,
                                      [](size_t value, const Piece& piece) { return value < piece.offset; });
        if (after == by_offset_.begin()) return false;
        const Piece& piece = *(after - 1);
        const size_t width = piece.compressed ? 1 : 2;
        const size_t length = piece.cp_end - piece.cp_start;
        if (fc >= piece.offset + length * width) return false;
        *cp = piece.cp_start + static_cast<uint32_t>((fc - piece.offset) / width);
        return true;
    }

private:
    std::vector<Piece> by_offset_;
};

// The positions of paragraphs that start a new page by their properties (Word stores a manual
// break as character 0x0C, other writers often as this property): read from the paragraph
// property pages that the table stream's bin table names. Damaged entries are passed over.
std::vector<uint32_t> PageBreakParagraphs(std::string_view document, std::string_view table, const Fib& fib,
                                          const std::vector<Piece>& pieces) {
    std::vector<uint32_t> breaks;
    if (fib.fc_bte_papx > table.size() || table.size() - fib.fc_bte_papx < fib.lcb_bte_papx ||
        fib.lcb_bte_papx < 12 || (fib.lcb_bte_papx - 4) % 8 != 0) {
        return breaks;
    }
    const std::string_view plc = table.substr(fib.fc_bte_papx, fib.lcb_bte_papx);
    const size_t pages = (plc.size() - 4) / 8;
    const PositionMap positions(pieces);
    std::unordered_set<uint32_t> read_pages;   // a page named twice is read once
    for (size_t i = 0; i < pages; ++i) {
        uint32_t pn = 0;
        ReadU32(plc, 4 * (pages + 1) + 4 * i, &pn);
        if (!read_pages.insert(pn & 0x3FFFFF).second) continue;
        const size_t fkp_at = static_cast<size_t>(pn & 0x3FFFFF) * kFkpSize;
        if (fkp_at > document.size() || document.size() - fkp_at < kFkpSize) continue;
        const std::string_view fkp = document.substr(fkp_at, kFkpSize);
        const uint8_t runs = static_cast<uint8_t>(fkp[kFkpSize - 1]);
        const size_t bx_at = 4 * (static_cast<size_t>(runs) + 1);
        if (bx_at + 13 * static_cast<size_t>(runs) > kFkpSize - 1) continue;
        for (size_t r = 0; r < runs; ++r) {
            uint32_t fc = 0;
            ReadU32(fkp, 4 * r, &fc);
            const size_t papx_at = 2 * static_cast<size_t>(static_cast<uint8_t>(fkp[bx_at + 13 * r]));
            uint8_t cb = 0, cb2 = 0;
            if (papx_at == 0 || !ReadU8(fkp, papx_at, &cb)) continue;
            size_t start = papx_at + 1, size = 2 * static_cast<size_t>(cb) - 1;
            if (cb == 0) {
                if (!ReadU8(fkp, papx_at + 1, &cb2)) continue;
                start = papx_at + 2;
                size = 2 * static_cast<size_t>(cb2);
            }
            if (size < 2 || start + size > kFkpSize - 1) continue;
            uint32_t cp = 0;
            // The first two bytes are the paragraph's style; its own properties follow.
            if (BreaksPageBefore(fkp.substr(start + 2, size - 2)) && positions.PositionOf(fc, &cp) && cp > 0) {
                breaks.push_back(cp);
            }
        }
    }
    std::sort(breaks.begin(), breaks.end());
    breaks.erase(std::unique(breaks.begin(), breaks.end()), breaks.end());
    return breaks;
}

// Turns a story's characters into plain text: paragraph and line marks become line feeds, cell
// marks tabs, field instructions are dropped, and (in the main story) 0x0C starts a new page.
class StoryText {
public:
    StoryText(std::vector<PageText>* pages, bool split_pages) : pages_(pages), split_pages_(split_pages) {}

    void Put(char16_t c) {
        switch (c) {
            case 0x13:   // field begin: its instruction follows
                fields_.push_back(true);
                ++instructions_;
                return;
            case 0x14:   // field separator: its result follows
                if (!fields_.empty() && fields_.back()) {
                    fields_.back() = false;
                    --instructions_;
                }
                return;
            case 0x15:   // field end
                if (!fields_.empty()) {
                    if (fields_.back()) --instructions_;
                    fields_.pop_back();
                }
                return;
            default:
                break;
        }
        if (instructions_ > 0) return;
        switch (c) {
            case 0x0C:
                if (split_pages_) {
                    Flush();
                    ++page_;
                } else {
                    current_ += u'\n';
                }
                return;
            case 0x0D:
            case 0x0B:
                current_ += u'\n';
                return;
            case 0x07:
            case 0x09:
                current_ += u'\t';
                return;
            case 0x1E:   // non-breaking hyphen
                current_ += u'-';
                return;
            default:
                if (c >= 0x20) current_ += c;   // other marks (pictures, note references) carry no text
        }
    }

    void Flush() {
        if (HasVisibleText(current_)) pages_->push_back({page_, std::move(current_)});
        current_.clear();
    }

private:
    std::vector<PageText>* pages_;
    bool split_pages_;
    int page_ = 1;
    std::u16string current_;
    std::vector<bool> fields_;   // per open field: still in its instruction
    int instructions_ = 0;
};

// The bytes of a Word 6/95 document in character-position order (a position is a byte): its
// pieces when it was saved quickly, else the one run from fcMin to fcMac.
bool Word6Bytes(std::string_view document, const Fib& fib, std::string* bytes, std::string* problem) {
    if ((fib.flags & kFlagComplex) == 0 || fib.lcb_clx == 0) {
        if (fib.fc_mac < fib.fc_min || fib.fc_mac > document.size() || fib.fc_mac - fib.fc_min > kMaxCharacters) {
            *problem = "the document's text lies outside the WordDocument stream";
            return false;
        }
        bytes->assign(document.substr(fib.fc_min, fib.fc_mac - fib.fc_min));
        return true;
    }
    if (fib.fc_clx > document.size() || document.size() - fib.fc_clx < fib.lcb_clx) {
        *problem = "the piece table lies outside the WordDocument stream";
        return false;
    }
    const std::string_view plc = PieceTableOf(document.substr(fib.fc_clx, fib.lcb_clx));
    if (plc.size() < 12 || (plc.size() - 4) % 12 != 0) {
        *problem = "the piece table is damaged";
        return false;
    }
    const size_t count = (plc.size() - 4) / 12;
    for (size_t i = 0; i < count; ++i) {
        uint32_t start = 0, end = 0, fc = 0;
        ReadU32(plc, 4 * i, &start);
        ReadU32(plc, 4 * (i + 1), &end);
        ReadU32(plc, 4 * (count + 1) + 8 * i + 2, &fc);
        if (end < start || start != bytes->size() || end - start > kMaxCharacters - bytes->size() ||
            fc > document.size() || document.size() - fc < end - start) {
            *problem = "the piece table does not fit the WordDocument stream";
            return false;
        }
        bytes->append(document.substr(fc, end - start));
    }
    return true;
}

// A Word 6/95 document: the stories cut from the bytes by their lengths, each decoded in the
// code page of the document's language.
OfficeText ReadWord6Text(std::string_view document, const Fib& fib, const CodePageDecoder& decode) {
    std::string bytes;
    std::string problem;
    if (!Word6Bytes(document, fib, &bytes, &problem)) return OfficeText::Malformed(problem);
    const int code_page = LanguageCodePage(fib.lid);
    const std::string_view all(bytes);
    const size_t main_length = std::min<size_t>(fib.story_length[0], all.size());
    size_t others = 0;
    for (int i = 1; i < kStoryCount; ++i) others += fib.story_length[i];
    OfficeText result;
    result.status = OfficeText::Status::kRead;
    StoryText main_story(&result.pages, true);
    for (const char16_t c : DecodeBytes(all.substr(0, main_length), code_page, decode)) main_story.Put(c);
    main_story.Flush();
    StoryText other_stories(&result.pages, false);
    for (const char16_t c : DecodeBytes(all.substr(main_length, others), code_page, decode)) other_stories.Put(c);
    other_stories.Flush();
    std::stable_sort(result.pages.begin(), result.pages.end(),
                     [](const PageText& a, const PageText& b) { return a.page < b.page; });
    return result;
}

}  // namespace

OfficeText ReadWordText(const WordStreams& streams, const CodePageDecoder& decode) {
    Fib fib;
    std::string problem;
    if (!ReadFib(streams.word_document, &fib, &problem)) return OfficeText::Malformed(problem);
    if (fib.flags & kFlagEncrypted) return OfficeText::Encrypted();
    if (fib.word6) return ReadWord6Text(streams.word_document, fib, decode);

    std::u16string characters;
    std::vector<uint32_t> page_breaks;
    if (fib.lcb_clx == 0) {
        // A document saved without a piece table keeps its text as one run of single bytes.
        if (fib.fc_mac < fib.fc_min || fib.fc_mac > streams.word_document.size() ||
            fib.fc_mac - fib.fc_min > kMaxCharacters) {
            return OfficeText::Malformed("the document's text lies outside the WordDocument stream");
        }
        characters = DecodeBytes(streams.word_document.substr(fib.fc_min, fib.fc_mac - fib.fc_min), 1252, nullptr);
    } else {
        const std::string_view table = (fib.flags & kFlagTable1) ? streams.table1 : streams.table0;
        if (table.empty()) return OfficeText::Malformed("the document's table stream is missing");
        std::vector<Piece> pieces;
        if (!ReadPieces(streams.word_document, table, fib, &pieces, &characters, &problem)) {
            return OfficeText::Malformed(problem);
        }
        page_breaks = PageBreakParagraphs(streams.word_document, table, fib, pieces);
    }

    OfficeText result;
    result.status = OfficeText::Status::kRead;
    const std::u16string_view all(characters);
    const size_t main_length = std::min<size_t>(fib.story_length[0], all.size());
    StoryText main_story(&result.pages, true);
    auto next_break = page_breaks.begin();
    for (size_t cp = 0; cp < main_length; ++cp) {
        if (next_break != page_breaks.end() && *next_break == cp) {
            // A paragraph right after a page or section break character is on the new page already.
            if (all[cp - 1] != 0x0C) main_story.Put(0x0C);
            ++next_break;
        }
        main_story.Put(all[cp]);
    }
    main_story.Flush();

    size_t others = 0;
    for (int i = 1; i < kStoryCount; ++i) others += fib.story_length[i];
    std::vector<PageText> stories;
    StoryText other_stories(&stories, false);
    for (const char16_t c : all.substr(main_length, others)) other_stories.Put(c);
    other_stories.Flush();
    if (!stories.empty()) {
        size_t after_page_one = 0;
        while (after_page_one < result.pages.size() && result.pages[after_page_one].page == 1) ++after_page_one;
        result.pages.insert(result.pages.begin() + static_cast<std::ptrdiff_t>(after_page_one), std::move(stories[0]));
    }
    return result;
}

}  // namespace kavrin
