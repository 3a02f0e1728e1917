// The stream builders for the binary office reader tests: FIB and piece table, BIFF8 records, PowerPoint records.
#include "support/office_binary_streams.h"

#include <algorithm>
#include <map>
#include <utility>

namespace norvex {
namespace office_streams {

namespace {

// Overwrites four bytes in place and leaves the length alone, so offsets already taken stay valid.
// The field must lie wholly inside `out`: near the end `replace` would make the string longer, and
// past the end it throws.
void Put32(std::string& out, size_t at, uint32_t value) { out.replace(at, 4, Le32(value)); }

}  // namespace

// Appends the pieces after a fixed header area, noting where each one lands, then patches the
// header once lengths and offsets are known. The character position `cp` counts characters over
// all pieces, while stream offsets count bytes; the piece table ties the two together.
WordFile BuildWord(const WordLayout& layout) {
    constexpr size_t kFibSize = 900, kTextAt = 1024;
    std::string document(kTextAt, '\0');
    document.replace(0, 2, Le16(0xA5EC));
    document.replace(2, 2, Le16(0x00C1));
    document.replace(0x0A, 2, Le16(static_cast<uint16_t>((layout.table1 ? 0x0200 : 0) | 0x0004 |
                                                         (layout.encrypted ? 0x0100 : 0))));
    // These counts give the sizes of the FIB's variable parts, by which a reader walks to the
    // offset/length pairs: 14 words from byte 34, 22 longs from byte 64, 93 pairs from byte 154.
    // 154 + 93 * 8 = 898, which is where the last count, `kFibSize - 2`, is written.
    document.replace(32, 2, Le16(14));
    document.replace(62, 2, Le16(22));
    document.replace(152, 2, Le16(93));
    document.replace(kFibSize - 2, 2, Le16(0));

    std::string cps = Le32(0), descriptors;
    uint32_t cp = 0;
    std::vector<uint32_t> break_fcs;   // stream offsets of the break-before paragraphs
    for (const WordPiece& piece : layout.pieces) {
        const uint32_t offset = static_cast<uint32_t>(document.size());
        const uint32_t length = static_cast<uint32_t>(piece.compressed ? piece.bytes.size() : piece.bytes.size() / 2);
        for (const uint32_t at : layout.break_before) {
            // Turns a character position into a stream offset, with one or two bytes a character.
            // If a compressed piece of 10 characters sits at 1024 and a UTF-16 piece follows at
            // 1034, position 12 becomes 1034 + (12 - 10) * 2 = 1038. A position beyond the last
            // piece matches none and is dropped. List positions in ascending order, because these
            // offsets become the run boundaries of the property page.
            if (at >= cp && at < cp + length) break_fcs.push_back(offset + (at - cp) * (piece.compressed ? 1 : 2));
        }
        document += piece.bytes;
        cp += static_cast<uint32_t>(piece.compressed ? piece.bytes.size() : piece.bytes.size() / 2);
        cps += Le32(cp);
        // An 8-byte descriptor with the offset in its middle. Compressed text is marked by bit 30
        // and stores twice its byte offset, so a piece at 1024 gives 0x40000800; UTF-16 text
        // stores the offset itself.
        descriptors += Le16(0) + Le32(piece.compressed ? (offset * 2) | 0x40000000u : offset) + Le16(0);
    }
    uint32_t lengths[8];
    for (int i = 0; i < 8; ++i) lengths[i] = layout.story_lengths[i];
    if (lengths[0] == 0) lengths[0] = cp;
    // The eight story lengths start at the fourth long of the FIB, byte 76.
    for (int i = 0; i < 8; ++i) Put32(document, 64 + 4 * (3 + i), lengths[i]);

    const std::string plc = cps + descriptors;
    WordFile file;
    // The 16 filler bytes make the piece table start at a nonzero offset, so a reader that ignores
    // the offset in the FIB fails. The byte 2 introduces the piece table, followed by its length;
    // for one piece that is 8 + 8 = 16 bytes, and the whole block is 21.
    file.table = std::string(16, '\0') + '\x02' + Le32(static_cast<uint32_t>(plc.size())) + plc;
    Put32(document, 154 + 8 * 33, 16);
    Put32(document, 154 + 8 * 33 + 4, static_cast<uint32_t>(file.table.size() - 16));
    if (!break_fcs.empty()) {
        // One page of paragraph properties: a run per break paragraph, all sharing one PAPX
        // (style 0, sprmPFPageBreakBefore 1) at byte 500.
        document.resize((document.size() + 511) / 512 * 512, '\0');
        // Property pages are addressed by number in units of 512 bytes, hence the padding just
        // before: a document of 1034 bytes grows to 1536 and the page is number 3.
        const uint32_t page = static_cast<uint32_t>(document.size() / 512);
        std::string fkp(512, '\0');
        const size_t runs = break_fcs.size();
        // A page with n runs needs n + 1 boundaries, so an end one byte after the last start is
        // added. `runs` is taken before this, as it must not count the extra boundary.
        break_fcs.push_back(break_fcs.back() + 1);
        for (size_t i = 0; i <= runs; ++i) fkp.replace(4 * i, 4, Le32(break_fcs[i]));
        // Each run has a 13-byte entry after the boundaries, whose first byte is the property
        // offset in words: 250 * 2 = 500. At most 29 runs fit before that byte, since 4 * 30 + 13
        // * 29 = 497.
        for (size_t i = 0; i < runs; ++i) fkp[4 * (runs + 1) + 13 * i] = static_cast<char>(250);
        // The explicit length 6 keeps the zero bytes inside the literal. The first byte, 3, stands
        // for 2 * 3 - 1 = 5 bytes of properties: two of style, two of sprm, one operand.
        fkp.replace(500, 6, std::string("\x03\0\0\x07\x24\x01", 6));
        fkp[511] = static_cast<char>(runs);
        document += fkp;
        const uint32_t bte_at = static_cast<uint32_t>(file.table.size());
        // The index of property pages, with two boundaries and one page number, 12 bytes in all.
        // It goes behind the piece table, whose length was recorded before this append.
        file.table += Le32(break_fcs.front()) + Le32(break_fcs.back()) + Le32(page);
        Put32(document, 154 + 8 * 13, bte_at);
        Put32(document, 154 + 8 * 13 + 4, 12);
    }
    file.word_document = document;
    return file;
}

// The length field has 16 bits, so `data` must stay below 65536 bytes. Nothing is split into
// CONTINUE records here; a caller that needs them builds them itself.
std::string BiffRecord(uint16_t type, const std::string& data) {
    return Le16(type) + Le16(static_cast<uint16_t>(data.size())) + data;
}

std::string BiffBof(uint16_t version, uint16_t kind) {
    return BiffRecord(0x0809, Le16(version) + Le16(kind) + std::string(12, '\0'));
}

std::string BiffEof() { return BiffRecord(0x000A, ""); }

std::string BuildWorkbook(const std::string& globals, const std::vector<BiffSheet>& sheets, uint16_t version) {
    // BIFF5 names a sheet without BIFF8's width byte.
    const std::string width = version == 0x0600 ? std::string(1, '\0') : std::string();
    // Called twice: first with zero offsets, just to learn the size of the records, then with the
    // real ones. This works because the size depends on the names and not on the offsets. The name
    // length is a single byte, so names are limited to 255 bytes.
    auto sheet_records = [&](const std::vector<uint32_t>& offsets) {
        std::string out;
        for (size_t i = 0; i < sheets.size(); ++i) {
            out += BiffRecord(0x0085, Le32(offsets[i]) + std::string(2, '\0') +
                                          static_cast<char>(sheets[i].name.size()) + width + sheets[i].name);
        }
        return out;
    };
    std::vector<uint32_t> offsets(sheets.size(), 0);
    const std::string head = BiffBof(version, 0x0005) + globals;
    // Sheet offsets count from the start of the stream. With empty globals and one BIFF8 sheet
    // named "S1", that is 20 for the BOF, 14 for the sheet record and 4 for the EOF, so the sheet
    // begins at 38.
    uint32_t at = static_cast<uint32_t>(head.size() + sheet_records(offsets).size() + BiffEof().size());
    std::string substreams;
    for (size_t i = 0; i < sheets.size(); ++i) {
        offsets[i] = at + static_cast<uint32_t>(substreams.size());
        substreams += BiffBof(version, 0x0010) + sheets[i].cells + BiffEof();
    }
    return head + sheet_records(offsets) + BiffEof() + substreams;
}

// The first word holds the version in its low four bits, 0 for an atom, and the instance in the
// upper twelve: instance 2 gives 0x0020.
std::string PptRecord(uint16_t type, const std::string& data, uint16_t instance) {
    return Le16(static_cast<uint16_t>(instance << 4)) + Le16(type) + Le32(static_cast<uint32_t>(data.size())) + data;
}

// Version 0x0F tells a reader that the body is itself a sequence of records; instance 1 gives
// 0x001F.
std::string PptContainer(uint16_t type, const std::string& children, uint16_t instance) {
    return Le16(static_cast<uint16_t>((instance << 4) | 0x0F)) + Le16(type) +
           Le32(static_cast<uint32_t>(children.size())) + children;
}

std::string PptTextChars(const std::u16string& text) { return PptRecord(0x0FA0, Utf16Le(text)); }

std::string PptTextBytes(const std::string& text) { return PptRecord(0x0FA8, text); }

// Builds the records first and gives them offsets last, since each later structure points back at
// an earlier one: the current user stream at the edit, the edit at the directory, the directory at
// the records. References between records use persist ids, so stream order can change freely.
PptFile BuildPresentation(const PptLayout& layout) {
    // Persist ids: 1 the document, then a slide and (when it has one) a notes slide per slide.
    const uint32_t document_id = 1;
    std::map<uint32_t, uint32_t> offset_of_id;
    std::string slide_list, notes_list, stream;
    std::vector<std::pair<uint32_t, std::string>> records;   // persist id, record
    uint32_t next_id = 2;
    for (size_t i = 0; i < layout.slides.size(); ++i) {
        const PptSlide& slide = layout.slides[i];
        const uint32_t slide_id = next_id++;
        const uint32_t notes_id = slide.notes.empty() ? 0 : next_id++;
        // Slide and notes refer to each other by this second kind of identifier, 0x100 plus the
        // slide index, which is separate from the persist ids. With notes on the first slide
        // alone, the persist ids are 2 and 3 for it and 4 for the next slide. Zero means no notes.
        const uint32_t notes_slide_id = notes_id == 0 ? 0 : 0x100 + static_cast<uint32_t>(i);
        slide_list += PptRecord(0x03F3, Le32(slide_id) + Le32(0) + Le32(0) + Le32(0x100 + static_cast<uint32_t>(i)) +
                                            Le32(0));
        if (layout.text_in_slide_list) slide_list += PptTextChars(slide.text);
        const std::string slide_atom = PptRecord(0x03EF, std::string(12, '\0') + Le32(0) + Le32(notes_slide_id) +
                                                             std::string(4, '\0'));
        records.push_back({slide_id, PptContainer(0x03EE, slide_atom + PptContainer(0xF002, PptTextChars(slide.text)))});
        if (notes_id != 0) {
            notes_list += PptRecord(0x03F3, Le32(notes_id) + Le32(0) + Le32(0) + Le32(notes_slide_id) + Le32(0));
            records.push_back({notes_id, PptContainer(0x03F0, PptContainer(0xF002, PptTextChars(slide.notes)))});
        }
    }
    // Moves the records but not the ids or the slide list, so a reader that takes slides in stream
    // order gets them backwards. The master is added afterwards and stays last either way.
    if (layout.slides_in_reverse_stream_order) {
        std::vector<std::pair<uint32_t, std::string>> reversed(records.rbegin(), records.rend());
        records.swap(reversed);
    }
    std::string masters;
    // One nonempty text is enough for both shapes to be written; the other then carries an empty
    // text atom.
    if (!layout.master_text_box.empty() || !layout.master_placeholder.empty()) {
        const uint32_t master_id = next_id++;
        masters = PptContainer(0x0FF0, PptRecord(0x03F3, Le32(master_id) + std::string(16, '\0')), 1);
        auto text_box = [](uint32_t type, const std::u16string& text) {
            return PptContainer(0xF00D, PptRecord(0x0F9F, Le32(type)) + PptTextChars(text));
        };
        // What sets the placeholder apart from the master's own text box is the placeholder atom
        // in its client data; the text type differs too, 0 against 4.
        const std::string placeholder =
            PptContainer(0xF004, PptContainer(0xF011, PptRecord(0x0BC3, std::string(8, '\0'))) + text_box(0, layout.master_placeholder));
        const std::string own = PptContainer(0xF004, text_box(4, layout.master_text_box));
        records.push_back({master_id, PptContainer(0x03F8, PptContainer(0xF002, PptContainer(0xF003, placeholder + own)))});
    }
    const std::string footer =
        layout.footer.empty() ? std::string() : PptContainer(0x0FD9, PptRecord(0x0FBA, Utf16Le(layout.footer), 2));
    const std::string document = PptContainer(0x03E8, PptRecord(0x03E9, std::string(40, '\0')) + masters +
                                                           PptContainer(0x0FF0, slide_list, 0) +
                                                           PptContainer(0x0FF0, notes_list, 2) + footer);
    offset_of_id[document_id] = 0;
    stream = document;
    for (const auto& [id, record] : records) {
        offset_of_id[id] = static_cast<uint32_t>(stream.size());
        stream += record;
    }
    std::string directory;
    // The low 20 bits are the first persist id and the upper 12 the number of offsets that follow.
    // Each object gets its own run of one, so id 3 is written as 0x00100003.
    for (const auto& [id, offset] : offset_of_id) directory += Le32(id | (1u << 20)) + Le32(offset);
    const uint32_t directory_at = static_cast<uint32_t>(stream.size());
    stream += PptRecord(0x1772, directory);
    const uint32_t edit_at = static_cast<uint32_t>(stream.size());
    // `edit_at` must be taken before the edit is appended, as it is the edit's own offset. Stored
    // as the previous edit it forms a loop that a reader has to detect; 0 ends the chain.
    std::string edit = Le32(0) + Le16(0) + '\0' + '\x03' + Le32(layout.edit_points_to_itself ? edit_at : 0) +
                       Le32(directory_at) + Le32(document_id) + Le32(next_id) + Le16(1) + Le16(0);
    // The extra field lengthens the edit from 28 to 32 bytes. Its id, `next_id`, has no entry in
    // the directory.
    if (layout.encrypted_edit) edit += Le32(next_id);
    stream += PptRecord(0x0FF5, edit);

    PptFile file;
    file.document = stream;
    file.current_user = PptRecord(0x0FF6, Le32(0x14) + Le32(0xE391C05F) + Le32(edit_at) + Le16(0) + Le16(0x03F4) +
                                              '\x03' + '\0' + Le16(0) + Le32(8));
    return file;
}

// Unlike `BuildWord`, everything including the piece table lives in one stream, and piece offsets
// are plain byte offsets without a compression mark. Story lengths beyond the eighth are not
// recorded, though their text is still stored.
std::string BuildWord6(uint16_t lid, const std::vector<std::string>& stories, int pieces) {
    constexpr size_t kTextAt = 0x200;
    std::string text;
    for (const std::string& story : stories) text += story;
    std::string document(kTextAt, '\0');
    document.replace(0, 4, Le16(0xA5EC) + Le16(0x0065));
    document.replace(6, 2, Le16(lid));
    for (size_t i = 0; i < stories.size() && i < 8; ++i) {
        document.replace(0x34 + 4 * i, 4, Le32(static_cast<uint32_t>(stories[i].size())));
    }
    // Without a piece table the header gives the start and end of the text directly.
    if (pieces == 0) {
        document.replace(0x18, 8, Le32(kTextAt) + Le32(static_cast<uint32_t>(kTextAt + text.size())));
        return document + text;
    }
    // The pieces are stored last one first, so only the piece table puts them in order.
    const size_t step = (text.size() + static_cast<size_t>(pieces) - 1) / static_cast<size_t>(pieces);
    std::vector<std::pair<size_t, size_t>> runs;   // cp start, length
    for (size_t start = 0; start < text.size(); start += step) runs.push_back({start, std::min(step, text.size() - start)});
    std::vector<uint32_t> offsets(runs.size());
    std::string stored;
    // For runs of 4, 4 and 2 the last is stored at 0x200, the middle one at 0x202 and the first at
    // 0x206, while `offsets` keeps the logical order for the table.
    for (size_t i = runs.size(); i-- > 0;) {
        offsets[i] = static_cast<uint32_t>(kTextAt + stored.size());
        stored += text.substr(runs[i].first, runs[i].second);
    }
    std::string plc;
    for (const auto& run : runs) plc += Le32(static_cast<uint32_t>(run.first));
    plc += Le32(static_cast<uint32_t>(text.size()));
    for (size_t i = 0; i < runs.size(); ++i) plc += Le16(0) + Le32(offsets[i]) + Le16(0);
    const std::string clx = std::string(1, '\x02') + Le32(static_cast<uint32_t>(plc.size())) + plc;
    document.replace(0x0A, 2, Le16(0x0004));   // fComplex
    document.replace(0x160, 8, Le32(static_cast<uint32_t>(kTextAt + stored.size())) + Le32(static_cast<uint32_t>(clx.size())));
    return document + stored + clx;
}

// Compresses each 4096-byte chunk independently, so copy tokens never reach into an earlier chunk.
// Empty input gives the signature byte alone.
std::string VbaCompress(const std::string& bytes) {
    std::string out(1, '\x01');
    for (size_t chunk_start = 0; chunk_start < bytes.size(); chunk_start += 4096) {
        const std::string chunk = bytes.substr(chunk_start, 4096);
        std::string body;
        size_t pos = 0;
        while (pos < chunk.size()) {
            // Reserves a flag byte ahead of up to eight tokens; its bits are set as copy tokens
            // are found, and a clear bit means a literal byte.
            const size_t flag_at = body.size();
            body += '\0';
            for (int bit = 0; bit < 8 && pos < chunk.size(); ++bit) {
                // The split of a 16-bit copy token depends on the position in the chunk: the
                // offset gets the fewest bits, at least 4, that can reach back to the chunk's
                // start, and the length gets the rest. At position 20 that is 5 bits, with lengths
                // up to 2047 + 3 = 2050. A decompressor derives the same split, so the two must
                // agree.
                unsigned bit_count = 4;
                while ((size_t{1} << bit_count) < pos) ++bit_count;
                const size_t max_length = (0xFFFFu >> bit_count) + 3;
                const size_t max_offset = std::min<size_t>(pos, size_t{1} << (16 - bit_count));
                size_t best_length = 0, best_offset = 0;
                for (size_t offset = 1; offset <= max_offset; ++offset) {
                    size_t length = 0;
                    while (length < max_length && pos + length < chunk.size() && chunk[pos + length] == chunk[pos + length - offset]) ++length;
                    if (length > best_length) {
                        best_length = length;
                        best_offset = offset;
                    }
                }
                // A token takes two bytes and stores length minus 3, so shorter matches stay
                // literals. For "abcabcabc", three literals are followed by offset 3, length 6,
                // stored as (2 << 12) | 3 = 0x2003. The match may overlap the bytes it produces.
                if (best_length >= 3) {
                    body += Le16(static_cast<uint16_t>(((best_offset - 1) << (16 - bit_count)) | (best_length - 3)));
                    body[flag_at] = static_cast<char>(body[flag_at] | (1 << bit));
                    pos += best_length;
                } else {
                    body += chunk[pos++];
                }
            }
        }
        // The header's low 12 bits hold the chunk size, header included, minus 3. The body of
        // "abcabcabc" has 6 bytes, giving 0xB005.
        out += Le16(static_cast<uint16_t>(0xB000 | ((body.size() + 2 - 3) & 0x0FFF))) + body;
    }
    return out;
}

// Pass the same `pcode` here and to `VbaModuleStream`: its size is recorded as the offset where
// each module's compressed source starts. The modules' `source` is not read here.
std::string VbaDir(uint16_t code_page, const std::vector<VbaModule>& modules, const std::string& pcode) {
    auto record = [](uint16_t id, const std::string& data) { return Le16(id) + Le32(static_cast<uint32_t>(data.size())) + data; };
    std::string dir = record(0x0001, Le32(1)) + record(0x0003, Le16(code_page)) +
                      Le16(0x0009) + Le32(4) + Le32(0x12345678) + Le16(6);   // PROJECTVERSION: six bytes after a size of 4
    dir += record(0x000F, Le16(static_cast<uint16_t>(modules.size()))) + record(0x0013, Le16(0xFFFF));
    for (const VbaModule& module : modules) {
        std::string unicode;
        // Widens by adding a zero byte to each character, which is right for ASCII names.
        for (const char c : module.name) unicode += std::string(1, c) + '\0';
        dir += record(0x0019, module.name) + record(0x0047, unicode) + record(0x001A, module.name) + record(0x0032, unicode) +
               record(0x0031, Le32(static_cast<uint32_t>(pcode.size()))) + record(0x0021, "") + record(0x002B, "");
    }
    return VbaCompress(dir + record(0x0010, ""));
}

std::string VbaModuleStream(const std::string& pcode, const std::string& source) { return pcode + VbaCompress(source); }

// The strings end in a zero byte, built as `std::string(1, '\0')` because appending the literal
// "\0" would add nothing. The temp path's length counts that zero: label "a.txt" gives 8 + 5 + 1 =
// 14. The leading total leaves out its own four bytes.
std::string Ole10Native(const std::string& label, const std::string& data) {
    const std::string temp_path = "C:\\Temp\\" + label + std::string(1, '\0');
    std::string body = Le16(2) + label + std::string(1, '\0') + "C:\\Users\\a\\" + label + std::string(1, '\0') +
                       Le16(0) + Le16(3) + Le32(static_cast<uint32_t>(temp_path.size())) + temp_path +
                       Le32(static_cast<uint32_t>(data.size())) + data + Le16(0);
    return Le32(static_cast<uint32_t>(body.size())) + body;
}

}  // namespace office_streams
}  // namespace norvex
