// The BIFF8 and BIFF5 reader: records of the globals and sheet substreams, the shared string table across CONTINUE records, BIFF5's 8-bit strings in the workbook's code page.
#include "excel_binary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

namespace kavrin {

namespace {

// Turns a workbook stream into text, one piece per sheet, by walking its records in two stages.
// WorkbookReader first reads the globals, which give the code page, the sheet names with their
// stream offsets and the shared strings. ReadSheets then walks the sheet substreams that follow
// and needs those tables complete, since a cell names a shared string by index and a sheet finds
// its page by the offset of its BOF. ContinuedReader joins records that spill into CONTINUE
// records, and SheetText collects the cells and notes of the sheet being read.
enum RecordType : uint16_t {
    kFormula = 0x0006,
    kEof = 0x000A,
    kNote = 0x001C,
    kCodePage = 0x0042,
    kHeader = 0x0014,
    kFooter = 0x0015,
    kFilePass = 0x002F,
    kContinue = 0x003C,
    kBoundSheet = 0x0085,
    kMulRk = 0x00BD,
    kRString = 0x00D6,
    kSst = 0x00FC,
    kTxo = 0x01B6,
    kLabelSst = 0x00FD,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kString = 0x0207,
    kRk = 0x027E,
    kBof = 0x0809,
};

constexpr uint16_t kBiff8 = 0x0600;
constexpr uint16_t kBiff5 = 0x0500;
// At most this many characters of shared strings are kept (64 MiB of UTF-16).
constexpr size_t kMaxCharacters = 32u * 1024 * 1024;

// `data` is a view into the workbook stream, so a Record is valid just as long as the stream's
// bytes are. `offset` is kept because sheet records point at the header of a BOF, not at its
// contents.
struct Record {
    uint16_t type = 0;
    size_t offset = 0;   // of its header in the stream
    std::string_view data;
};

// The record at `*at`, moving `*at` past it; false at the end of the stream or at a record that
// runs past it.
bool NextRecord(std::string_view stream, size_t* at, Record* record) {
    uint16_t type = 0, length = 0;
    // The four header bytes are read first; once both reads succeed, `*at + 4` lies within the
    // stream and the subtraction cannot wrap. On failure neither `*at` nor `*record` has been
    // changed.
    if (!ReadU16(stream, *at, &type) || !ReadU16(stream, *at + 2, &length) || length > stream.size() - *at - 4) {
        return false;
    }
    *record = {type, *at, stream.substr(*at + 4, length)};
    *at += 4 + static_cast<size_t>(length);
    return true;
}

// A record and its CONTINUE records read as one: values may cross a boundary, and a string's
// characters continue after a boundary with a fresh byte saying whether they are 8 or 16 bits.
class ContinuedReader {
public:
    // The first segment is the record itself, the rest its CONTINUE records in stream order. The
    // views are not copies, so the stream must outlive the reader.
    explicit ContinuedReader(std::vector<std::string_view> segments) : segments_(std::move(segments)) {}

    bool Byte(uint8_t* value) {
        while (segment_ < segments_.size() && at_ == segments_[segment_].size()) Next();
        if (segment_ == segments_.size()) return false;
        *value = static_cast<uint8_t>(segments_[segment_][at_++]);
        return true;
    }

    bool U16(uint16_t* value) {
        uint8_t low = 0, high = 0;
        if (!Byte(&low) || !Byte(&high)) return false;
        *value = static_cast<uint16_t>(low | (high << 8));
        return true;
    }

    bool U32(uint32_t* value) {
        uint16_t low = 0, high = 0;
        if (!U16(&low) || !U16(&high)) return false;
        *value = low | (static_cast<uint32_t>(high) << 16);
        return true;
    }

    // Moves to the next segment as soon as one is used up, so a string that follows starts at byte
    // 0 of it. Running out of segments with bytes still to skip is a failure; a count of 0
    // succeeds even at the end.
    bool Skip(uint64_t count) {
        while (count > 0) {
            if (segment_ == segments_.size()) return false;
            const size_t step = static_cast<size_t>(std::min<uint64_t>(count, segments_[segment_].size() - at_));
            at_ += step;
            count -= step;
            if (at_ == segments_[segment_].size()) Next();
        }
        return true;
    }

    // Appends `count` characters and takes the width anew at each boundary. For 10 characters of
    // which 4 stand as single bytes before the boundary, the next segment may open with flag 01
    // and hold the other 6 in 12 bytes.
    bool Characters(size_t count, bool high_byte, std::u16string* out) {
        while (count > 0) {
            if (segment_ == segments_.size()) return false;
            if (at_ == segments_[segment_].size()) {
                Next();
                uint8_t flags = 0;
                if (segment_ == segments_.size() || !ReadU8(segments_[segment_], 0, &flags)) return false;
                // Position 0 held the width byte, so the characters start at 1. A CONTINUE record
                // without that byte has already failed the read above.
                at_ = 1;
                high_byte = (flags & 0x01) != 0;
            }
            const std::string_view segment = segments_[segment_];
            const size_t available = (segment.size() - at_) / (high_byte ? 2 : 1);
            const size_t take = std::min(count, available);
            // Also stops a segment that holds nothing but its width byte. Without this exit the
            // loop would never end, as neither `count` nor `at_` would change.
            if (take == 0) return false;   // half a character before a boundary
            AppendUnits(*out, segment, at_, take, !high_byte);
            at_ += take * (high_byte ? 2 : 1);
            count -= take;
        }
        return true;
    }

private:
    void Next() {
        ++segment_;
        at_ = 0;
    }

    std::vector<std::string_view> segments_;
    size_t segment_ = 0;
    size_t at_ = 0;
};

// XLUnicodeRichExtendedString, as the shared string table holds them.
bool ReadRichString(ContinuedReader& reader, std::u16string* out) {
    uint16_t count = 0, runs = 0;
    uint8_t flags = 0;
    uint32_t extension = 0;
    if (!reader.U16(&count) || !reader.Byte(&flags)) return false;
    // The optional fields come in this fixed order, before the characters: the number of
    // formatting runs (flag 08), then the size of the extension (flag 04). Their contents stand
    // after the characters, 4 bytes per run, and must be skipped for the next string to start at
    // the right byte.
    if ((flags & 0x08) && !reader.U16(&runs)) return false;
    if ((flags & 0x04) && !reader.U32(&extension)) return false;
    return reader.Characters(count, (flags & 0x01) != 0, out) && reader.Skip(4ull * runs) && reader.Skip(extension);
}

bool ReadSharedStrings(std::vector<std::string_view> segments, std::vector<std::u16string>* strings) {
    ContinuedReader reader(std::move(segments));
    uint32_t total = 0, unique = 0;
    // `total` is read only to get past it. `unique` sets the number of strings, but no memory is
    // reserved from it: each string takes at least 3 bytes, so an inflated count fails when the
    // segments run out.
    if (!reader.U32(&total) || !reader.U32(&unique)) return false;
    size_t characters = 0;
    for (uint32_t i = 0; i < unique; ++i) {
        std::u16string text;
        if (!ReadRichString(reader, &text)) return false;
        characters += text.size();
        // Checked after each string rather than once at the end, so the table can pass the limit
        // by at most one string, whose 16-bit count caps it at 65535 characters.
        if (characters > kMaxCharacters) return false;
        strings->push_back(std::move(text));
    }
    return true;
}

// XLUnicodeString (16-bit count) or ShortXLUnicodeString (8-bit count) inside one record.
bool ReadPlainString(std::string_view data, size_t at, bool short_count, std::u16string* out) {
    uint16_t count = 0;
    uint8_t count8 = 0, flags = 0;
    if (short_count) {
        if (!ReadU8(data, at, &count8)) return false;
        count = count8;
        at += 1;
    } else {
        if (!ReadU16(data, at, &count)) return false;
        at += 2;
    }
    if (!ReadU8(data, at, &flags)) return false;
    at += 1;
    const bool high_byte = (flags & 0x01) != 0;
    const size_t bytes = static_cast<size_t>(count) * (high_byte ? 2 : 1);
    // The first test keeps `data.size() - at` from wrapping. The string must fit whole in the
    // record, or nothing is appended.
    if (at > data.size() || data.size() - at < bytes) return false;
    AppendUnits(*out, data, at, count, !high_byte);
    return true;
}

std::u16string NumberText(double value) {
    char text[40];
    // Whole numbers below 1e15 print in full, without an exponent. Others get 15 significant
    // digits, which hides binary rounding: 0.1 + 0.2 prints as 0.3, and 1e15 as 1e+15. Infinities
    // and NaN take the second form too.
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15) {
        std::snprintf(text, sizeof(text), "%.0f", value);
    } else {
        std::snprintf(text, sizeof(text), "%.15g", value);
    }
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

// An RK number: 30 bits of an integer or of a double's high word, perhaps scaled by 100.
double RkValue(uint32_t rk) {
    double value = 0;
    // Bit 1 chooses an integer, bit 0 the division by 100. For 0xC0E7 both are set: shifted right
    // by 2 it is 12345, so the value is 123.45. The shift is made on a signed type to keep
    // negative numbers negative.
    if (rk & 0x02) {
        value = static_cast<double>(static_cast<int32_t>(rk) >> 2);
    } else {
        // The two flag bits are cleared and the rest becomes the top half of a double whose low
        // half is zero: 0x3FF00000 gives 1.0.
        const uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof(value));
    }
    return (rk & 0x01) ? value / 100 : value;
}


// The text of one sheet: cells of a row separated by tabs, rows by line feeds; then, a line
// each, the sheet's header, footer, comments and text boxes.
class SheetText {
public:
    // The name forms the first line, so the first cell needs no separator; `started_` keeps Cell
    // from adding one.
    explicit SheetText(std::u16string name) : text_(std::move(name)) { text_ += u'\n'; }

    void Cell(uint16_t row, std::u16string_view value) {
        // Only a change of row is seen, not its distance or the column: values a and b in row 0
        // and c in row 3 give "a", tab, "b", line feed, "c". Cells must therefore arrive grouped
        // by row.
        if (started_) text_ += row == row_ ? u'\t' : u'\n';
        started_ = true;
        row_ = row;
        text_.append(value);
    }

    // Kept apart from the cells because a header or text box record may come before or between
    // them, while the text puts these lines last.
    void Note(std::u16string_view value) {
        notes_ += u'\n';
        notes_.append(value);
    }

    // Moves the cell text out, so it is to be called once, when the sheet has ended.
    std::u16string Take() { return std::move(text_) + notes_; }

private:
    std::u16string text_;
    std::u16string notes_;
    bool started_ = false;
    uint16_t row_ = 0;
};

class WorkbookReader {
public:
    WorkbookReader(std::string_view workbook, const CodePageDecoder& decode) : stream_(workbook), decode_(decode) {}

    OfficeText Read() {
        size_t at = 0;
        Record record;
        // A workbook stream must open with a BOF record; its first two bytes give the version,
        // which decides how the strings in the records that follow are laid out.
        if (!NextRecord(stream_, &at, &record) || record.type != kBof) {
            return OfficeText::Malformed("the stream is not a workbook");
        }
        uint16_t version = 0;
        if (!ReadU16(record.data, 0, &version) || (version != kBiff8 && version != kBiff5)) {
            return OfficeText::Malformed("the workbook is in neither the Excel 97-2003 (BIFF8) nor the Excel 5/95 (BIFF5) form");
        }
        biff5_ = version == kBiff5;
        bool globals_ended = false;
        while (!globals_ended && NextRecord(stream_, &at, &record)) {
            if (record.type == kEof) {
                globals_ended = true;
            } else if (record.type == kFilePass) {
                // What follows a FILEPASS record is enciphered, so reading on would yield noise.
                // Returning here also drops the sheet names gathered so far.
                return OfficeText::Encrypted();
            } else if (record.type == kCodePage) {
                ReadU16(record.data, 0, &code_page_);
            } else if (record.type == kBoundSheet) {
                Sheet sheet;
                // Bytes 0 to 3 hold the stream offset of the sheet's BOF, and the name starts at
                // byte 6 with an 8-bit count. The two bytes between are not used.
                if (!ReadU32(record.data, 0, &sheet.offset) || !ReadString(record.data, 6, true, &sheet.name)) {
                    return OfficeText::Malformed("a sheet record is damaged");
                }
                // Pages count from 1, hence the size before the push plus one. If two sheet
                // records give the same offset, emplace keeps the page of the first.
                page_of_offset_.emplace(sheet.offset, static_cast<int>(sheets_.size()) + 1);
                sheets_.push_back(std::move(sheet));
            } else if (record.type == kSst) {
                std::vector<std::string_view> segments{record.data};
                size_t next = at;
                Record continued;
                // `next` looks ahead while `at` moves only past records accepted as CONTINUE. The
                // record that ends the run is thus read again by the outer loop and not lost.
                while (NextRecord(stream_, &next, &continued) && continued.type == kContinue) {
                    segments.push_back(continued.data);
                    at = next;
                }
                if (!ReadSharedStrings(std::move(segments), &strings_)) {
                    return OfficeText::Malformed("the shared string table is damaged");
                }
            }
        }
        if (!globals_ended) return OfficeText::Malformed("the workbook's global records are cut short");
        OfficeText result;
        result.status = OfficeText::Status::kRead;
        // `at` now stands just behind the EOF of the globals, where the first sheet substream is
        // expected.
        ReadSheets(at, &result.pages);
        return result;
    }

private:
    struct Sheet {
        uint32_t offset = 0;
        std::u16string name;
    };

    // The page of the sheet whose BOF is at `offset`: its place among the sheet records, or the
    // next page when no sheet record points there.
    int PageOf(size_t offset, int previous) const {
        // The fallback keeps numbers rising: after page 2, a substream that no sheet record points
        // to becomes page 3. With `previous` at 0 the first one becomes page 1.
        const auto found = page_of_offset_.find(offset);
        return found != page_of_offset_.end() ? found->second : previous + 1;
    }

    void ReadSheets(size_t at, std::vector<PageText>* pages) {
        int depth = 0;   // embedded charts nest their own BOF ... EOF
        int page = 0;
        bool pending_formula_string = false;
        uint16_t text_box_left = 0;   // characters of a TXO still to come
        std::u16string text_box;
        std::unique_ptr<SheetText> sheet;
        Record record;
        while (NextRecord(stream_, &at, &record)) {
            if (record.type == kBof) {
                // Only the outermost BOF starts a sheet. A nested one just raises the depth, and
                // its records are passed over further down until its own EOF.
                if (depth++ == 0) {
                    page = PageOf(record.offset, page);
                    const size_t index = static_cast<size_t>(page - 1);
                    // The page may lie beyond the known sheets when PageOf had to count on; such a
                    // sheet gets an empty name.
                    sheet = std::make_unique<SheetText>(index < sheets_.size() ? sheets_[index].name : u"");
                }
                continue;
            }
            if (record.type == kEof) {
                // The depth test comes first so that a stray EOF cannot push the depth below zero,
                // which would upset the pairing of later sheets.
                if (depth > 0 && --depth == 0 && sheet) {
                    if (!text_box.empty()) sheet->Note(text_box);   // a text shorter than its TXO said
                    text_box.clear();
                    text_box_left = 0;
                    std::u16string text = sheet->Take();
                    // A sheet without visible text yields no piece, yet its page number stays
                    // used, so the other sheets keep theirs.
                    if (HasVisibleText(text)) pages->push_back({page, std::move(text)});
                    sheet.reset();
                }
                continue;
            }
            if (depth != 1 || !sheet) continue;
            uint16_t row = 0;
            ReadU16(record.data, 0, &row);
            std::u16string value;
            // A comment's or text box's characters follow its TXO in CONTINUE records, each
            // opening with its own width byte.
            if (record.type == kContinue && text_box_left > 0) {
                uint8_t flags = 0;
                // Bit 0 of the width byte means 16-bit characters. With 5 characters awaited and a
                // wide record of 11 bytes, (11 - 1) / 2 = 5 are taken and the text is complete.
                const size_t width = ReadU8(record.data, 0, &flags) && (flags & 0x01) ? 2 : 1;
                const size_t count =
                    record.data.empty() ? 0 : std::min<size_t>(text_box_left, (record.data.size() - 1) / width);
                AppendUnits(text_box, record.data, 1, count, width == 1);
                // A record that brings no characters ends the wait. Once the count is 0, further
                // CONTINUE records, such as those with the box's formatting, no longer reach this
                // branch.
                text_box_left = count == 0 ? 0 : static_cast<uint16_t>(text_box_left - count);
                if (text_box_left == 0) {
                    sheet->Note(text_box);
                    text_box.clear();
                }
                continue;
            }
            if (!text_box.empty()) sheet->Note(text_box);   // a text shorter than its TXO said
            text_box.clear();
            text_box_left = 0;
            if (record.type == kTxo && !biff5_) {
                // The length of the text stands at byte 10 of the TXO; the characters themselves
                // come with the CONTINUE records that follow.
                ReadU16(record.data, 10, &text_box_left);
                continue;
            }
            if (record.type == kHeader || record.type == kFooter) {
                // BIFF5 counts a header's characters in one byte.
                if (ReadString(record.data, 0, biff5_, &value)) sheet->Note(HeaderFooterText(value));
                continue;
            }
            if (record.type == kNote && biff5_) {
                // row, column, the length of the whole note, and its first characters.
                uint16_t length = 0;
                if (ReadU16(record.data, 4, &length)) {
                    // The stated length can exceed what this record holds, so it is cut to the
                    // bytes present. The successful read at byte 4 ensures at least 6 bytes, so
                    // the subtraction cannot wrap.
                    const std::string_view text = record.data.substr(6, std::min<size_t>(length, record.data.size() - 6));
                    sheet->Note(DecodeBytes(text, code_page_, decode_));
                }
                continue;
            }
            if (record.type == kString && pending_formula_string) {
                // A STRING record carries no cell position: its first two bytes are the character
                // count, which `row` has picked up here. The row remembered from the formula is
                // used instead.
                if (ReadString(record.data, 0, false, &value)) sheet->Cell(formula_row_, value);
            } else {
                CellValue(record, &value, sheet.get());
            }
            pending_formula_string = record.type == kFormula && FormulaHasString(record.data);
            if (pending_formula_string) formula_row_ = row;
        }
        // Substreams may be stored in another order than the sheet records list them, so the
        // pieces are put in page order at the end; equal pages keep their stream order.
        std::stable_sort(pages->begin(), pages->end(),
                         [](const PageText& a, const PageText& b) { return a.page < b.page; });
    }

    static bool FormulaHasString(std::string_view data) {
        uint16_t marker = 0;
        uint8_t kind = 0;
        // A formula's result fills bytes 6 to 13. The value FFFF in its last two marks a result
        // that is not a number, since a double with those top bits would be a NaN; byte 6 then
        // gives the kind, 0 for a string held in a STRING record.
        return ReadU16(data, 12, &marker) && marker == 0xFFFF && ReadU8(data, 6, &kind) && kind == 0;
    }

    // Adds the cell or cells of one record. A record too short for its fields is passed over
    // without failing the sheet, and `value` is merely a buffer for inline strings.
    void CellValue(const Record& record, std::u16string* value, SheetText* sheet) const {
        uint16_t row = 0;
        if (!ReadU16(record.data, 0, &row)) return;
        switch (record.type) {
            case kLabelSst: {
                uint32_t index = 0;
                // The index comes from the file, so it is checked against the table; a cell that
                // points beyond it is left out.
                if (ReadU32(record.data, 6, &index) && index < strings_.size()) sheet->Cell(row, strings_[index]);
                return;
            }
            case kLabel:
            case kRString:
                if (ReadString(record.data, 6, false, value)) sheet->Cell(row, *value);
                return;
            case kNumber: {
                double number = 0;
                if (ReadF64(record.data, 6, &number)) sheet->Cell(row, NumberText(number));
                return;
            }
            case kRk: {
                uint32_t rk = 0;
                if (ReadU32(record.data, 6, &rk)) sheet->Cell(row, NumberText(RkValue(rk)));
                return;
            }
            case kMulRk: {
                // rw, colFirst, (ixfe, RK) per cell, colLast.
                for (size_t at = 4; at + 6 + 2 <= record.data.size(); at += 6) {
                    uint32_t rk = 0;
                    ReadU32(record.data, at + 2, &rk);
                    sheet->Cell(row, NumberText(RkValue(rk)));
                }
                return;
            }
            case kFormula: {
                uint16_t marker = 0;
                uint8_t kind = 0, flag = 0;
                double number = 0;
                if (!ReadU16(record.data, 12, &marker)) return;
                if (marker != 0xFFFF) {
                    // The cached result is an ordinary double here. Among the other results just
                    // the booleans are written at this point, from byte 8; a string waits for its
                    // STRING record, and remaining kinds give no cell.
                    if (ReadF64(record.data, 6, &number)) sheet->Cell(row, NumberText(number));
                } else if (ReadU8(record.data, 6, &kind) && kind == 1 && ReadU8(record.data, 8, &flag)) {
                    sheet->Cell(row, flag ? u"TRUE" : u"FALSE");
                }
                return;
            }
            default:
                return;
        }
    }

    // A string of a record: BIFF8's with its width byte, BIFF5's 8-bit in the workbook's code page.
    bool ReadString(std::string_view data, size_t at, bool short_count, std::u16string* out) const {
        if (!biff5_) return ReadPlainString(data, at, short_count, out);
        uint16_t count = 0;
        uint8_t count8 = 0;
        // The flag selects which count is read, and the position must then move by the same width.
        // Unlike BIFF8 there is no flags byte, so the characters follow the count directly.
        if (short_count ? !ReadU8(data, at, &count8) : !ReadU16(data, at, &count)) return false;
        if (short_count) count = count8;
        at += short_count ? 1 : 2;
        if (at > data.size() || data.size() - at < count) return false;
        *out += DecodeBytes(data.substr(at, count), code_page_, decode_);
        return true;
    }

    std::string_view stream_;
    // Held by reference, as `stream_` is a view: both must outlive the reader.
    const CodePageDecoder& decode_;
    bool biff5_ = false;
    uint16_t code_page_ = 1252;   // CODEPAGE
    std::vector<Sheet> sheets_;
    // Keyed by the stream offset of a sheet's BOF, the same position that Record::offset holds.
    std::unordered_map<size_t, int> page_of_offset_;
    std::vector<std::u16string> strings_;
    uint16_t formula_row_ = 0;
};

}  // namespace

// The reader exists only within this expression, so the view and the reference it holds need not
// last beyond the call.
OfficeText ReadExcelText(std::string_view workbook, const CodePageDecoder& decode) {
    return WorkbookReader(workbook, decode).Read();
}

}  // namespace kavrin
