// The PowerPoint reader: current user, edit chain and persist directories, slide list, and the text atoms below each slide.
#include "powerpoint_binary.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kavrin {

namespace {

enum RecordType : uint16_t {
    kDocument = 0x03E8,
    kSlide = 0x03EE,
    kSlideAtom = 0x03EF,
    kNotes = 0x03F0,
    kSlidePersistAtom = 0x03F3,
    kMainMaster = 0x03F8,
    kTextHeaderAtom = 0x0F9F,
    kPlaceholderAtom = 0x0BC3,   // OEPlaceholderAtom: the shape is a placeholder
    kShapeContainer = 0xF004,
    kClientData = 0xF011,
    kHeadersFooters = 0x0FD9,
    kProgTags = 0x1388,
    kTextCharsAtom = 0x0FA0,
    kTextBytesAtom = 0x0FA8,
    kCString = 0x0FBA,
    kSlideListWithText = 0x0FF0,
    kUserEditAtom = 0x0FF5,
    kCurrentUserAtom = 0x0FF6,
    kPersistDirectoryAtom = 0x1772,
    kCryptSession10 = 0x2F14,
};

constexpr uint16_t kSlideListInstance = 0;
constexpr uint16_t kMasterListInstance = 1;
// The text type of a text box (TextHeaderAtom) that is neither title nor body.
constexpr uint32_t kOtherText = 4;
constexpr uint16_t kNotesListInstance = 2;
// The value of the current user atom's token that makes Read report an encrypted presentation.
constexpr uint32_t kEncryptedToken = 0xF3D1C4DF;
// Bounds the walk back through the edits, beside the check for repeated offsets.
constexpr size_t kMaxEdits = 4096;
// Counted over all persist directories together, so many overlapping directories cannot make the
// reader work without end.
constexpr size_t kMaxPersistEntries = 4u * 1024 * 1024;
// Containers nested deeper than this are not entered, which bounds the recursion of CollectText.
constexpr int kMaxDepth = 32;
// At most this many characters are taken from one presentation (64 MiB of UTF-16).
constexpr size_t kMaxCharacters = 32u * 1024 * 1024;

// A record header takes 8 bytes: version and instance, type, then the data length. The offsets
// kept here count from the start of the stream and not from the enclosing record.
struct Header {
    uint16_t version_instance = 0;
    uint16_t type = 0;
    size_t data = 0;     // offset of the record's data
    size_t length = 0;   // bytes of data

    // The low four bits are the version and the upper twelve the instance: 0x002F is a container
    // (0xF) of instance 2, which is how a notes list begins.
    bool IsContainer() const { return (version_instance & 0x0F) == 0x0F; }
    uint16_t Instance() const { return static_cast<uint16_t>(version_instance >> 4); }
    size_t End() const { return data + length; }
};

// The record header at `at`, whose data must end at or before `end`.
bool ReadHeader(std::string_view stream, size_t at, size_t end, Header* header) {
    uint32_t length = 0;
    // at > end is tested before end - at is formed, as the unsigned difference would wrap to a
    // huge value.
    if (end > stream.size() || at > end || end - at < 8) return false;
    ReadU16(stream, at, &header->version_instance);
    ReadU16(stream, at + 2, &header->type);
    ReadU32(stream, at + 4, &length);
    // The length is compared with the room left and not added to the offset, so a huge length
    // cannot overflow. With at 100 and end 120, at most 12 bytes of data are accepted.
    if (length > end - at - 8) return false;
    header->data = at + 8;
    header->length = length;
    return true;
}

struct SlideEntry {
    uint32_t persist_ref = 0;
    std::u16string outline_text;   // the slide list's text atoms for this slide
};

class PresentationReader {
public:
    explicit PresentationReader(const PowerPointStreams& streams) : streams_(streams) {}

    // Goes from the current user atom to the newest edit, from there to the document record and
    // its slide list. A break in that path before the list is reached leads to the scan of
    // top-level records.
    OfficeText Read() {
        uint32_t current_edit = 0;
        bool have_current_edit = false;
        Header user;
        if (ReadHeader(streams_.current_user, 0, streams_.current_user.size(), &user) &&
            user.type == kCurrentUserAtom) {
            uint32_t token = 0;
            if (ReadU32(streams_.current_user, user.data + 4, &token) && token == kEncryptedToken) {
                return OfficeText::Encrypted();
            }
            have_current_edit = ReadU32(streams_.current_user, user.data + 8, &current_edit);
        }
        uint32_t document_ref = 0;
        if (have_current_edit && ReadEditChain(current_edit, &document_ref)) {
            // encrypted_ is set by ReadEditChain, so it can only be tested after the walk, and
            // must be before the slide records are read.
            if (encrypted_) return OfficeText::Encrypted();
            std::vector<SlideEntry> slides;
            if (ReadSlideList(document_ref, &slides)) return SlidesText(slides);
        }
        return ScanTopLevel();
    }

private:
    // Walks the edits from the newest back; the newest offset of every persist id wins. A
    // repeated edit offset ends the walk (a cycle); false when the newest edit is unreadable.
    bool ReadEditChain(uint32_t offset, uint32_t* document_ref) {
        // Directories are remembered apart from edits, because two different edits may name the
        // same directory and reading it again would add nothing.
        std::unordered_set<uint32_t> seen_edits, seen_directories;
        for (size_t edits = 0; edits < kMaxEdits && seen_edits.insert(offset).second; ++edits) {
            Header edit;
            const std::string_view stream = streams_.document;
            if (!ReadHeader(stream, offset, stream.size(), &edit) || edit.type != kUserEditAtom || edit.length < 28) {
                // When an older edit is unreadable the walk stops but succeeds: the ids gathered
                // from the newer edits stay usable.
                return edits > 0;
            }
            uint32_t last_edit = 0, directory = 0;
            ReadU32(stream, edit.data + 8, &last_edit);
            ReadU32(stream, edit.data + 12, &directory);
            // Only the newest edit decides which record is the document and whether the
            // presentation is encrypted; the values in older edits are ignored.
            if (edits == 0) {
                ReadU32(stream, edit.data + 16, document_ref);
                encrypted_ = edit.length >= 32;   // encryptSessionPersistIdRef is present
            }
            if (seen_directories.insert(directory).second) ReadPersistDirectory(directory);
            // An offset of 0 marks the oldest edit.
            if (last_edit == 0) break;
            offset = last_edit;
        }
        return true;
    }

    void ReadPersistDirectory(uint32_t offset) {
        Header directory;
        const std::string_view stream = streams_.document;
        if (!ReadHeader(stream, offset, stream.size(), &directory) || directory.type != kPersistDirectoryAtom) return;
        size_t at = directory.data;
        uint32_t entry = 0;
        while (at + 4 <= directory.End() && ReadU32(stream, at, &entry)) {
            // An entry packs the first id into the low 20 bits and a count into the upper 12.
            // 0x00300005 means that the next three offsets belong to the ids 5, 6 and 7.
            const uint32_t first_id = entry & 0xFFFFF;
            const uint32_t count = entry >> 20;
            at += 4;
            for (uint32_t k = 0; k < count && at + 4 <= directory.End(); ++k, at += 4) {
                if (++persist_entries_ > kMaxPersistEntries) return;
                uint32_t record_offset = 0;
                ReadU32(stream, at, &record_offset);
                // emplace leaves an id that is already present alone. As the directories are read
                // from the newest edit back, this is what makes the newest offset win.
                persist_.emplace(first_id + k, record_offset);
            }
        }
    }

    // The header of the record a persist id names, if it is of `type`.
    bool Persisted(uint32_t id, uint16_t type, Header* header) const {
        // The header may have been filled in even when the result is false, so callers use it only
        // after true.
        const auto found = persist_.find(id);
        const std::string_view stream = streams_.document;
        return found != persist_.end() && ReadHeader(stream, found->second, stream.size(), header) &&
               header->type == type && header->IsContainer();
    }

    bool ReadSlideList(uint32_t document_ref, std::vector<SlideEntry>* slides) {
        Header document;
        if (!Persisted(document_ref, kDocument, &document)) return false;
        const std::string_view stream = streams_.document;
        Header child;
        for (size_t at = document.data; ReadHeader(stream, at, document.End(), &child); at = child.End()) {
            if (child.type == kHeadersFooters && child.IsContainer()) {
                CollectText(child, 0, &shown_on_every_slide_);   // the footer, header and date texts
                continue;
            }
            if (child.type != kSlideListWithText || !child.IsContainer()) continue;
            if (child.Instance() == kMasterListInstance) {
                Header item;
                for (size_t i = child.data; ReadHeader(stream, i, child.End(), &item); i = item.End()) {
                    uint32_t persist_ref = 0;
                    if (item.type == kSlidePersistAtom && ReadU32(stream, item.data, &persist_ref)) master_refs_.push_back(persist_ref);
                }
                continue;
            }
            const bool slide_list = child.Instance() == kSlideListInstance;
            if (!slide_list && child.Instance() != kNotesListInstance) continue;
            Header item;
            for (size_t i = child.data; ReadHeader(stream, i, child.End(), &item); i = item.End()) {
                uint32_t persist_ref = 0, slide_id = 0;
                if (item.type == kSlidePersistAtom && ReadU32(stream, item.data, &persist_ref)) {
                    if (slide_list) {
                        slides->push_back({persist_ref, {}});
                    } else if (ReadU32(stream, item.data + 12, &slide_id)) {
                        notes_of_id_.emplace(slide_id, persist_ref);
                    }
                } else if (slide_list && !slides->empty()) {
                    AppendAtomText(item, &slides->back().outline_text);
                }
            }
        }
        return true;
    }

    OfficeText SlidesText(const std::vector<SlideEntry>& slides) {
        OfficeText result;
        result.status = OfficeText::Status::kRead;
        // A record reached twice (through two ids or two list entries) is read once, so a hostile
        // list costs no more than the stream.
        std::unordered_set<size_t> read_records;
        for (size_t s = 0; s < slides.size(); ++s) {
            const int page = static_cast<int>(s) + 1;
            std::u16string text = slides[s].outline_text;
            Header slide;
            uint32_t notes_ref = 0;
            if (Persisted(slides[s].persist_ref, kSlide, &slide) && read_records.insert(slide.data).second) {
                CollectText(slide, 0, &text);
                const auto notes = notes_of_id_.find(NotesId(slide));
                if (notes != notes_of_id_.end()) notes_ref = notes->second;
            }
            AddPiece(&result, page, std::move(text));
            Header notes;
            if (notes_ref != 0 && Persisted(notes_ref, kNotes, &notes) && read_records.insert(notes.data).second) {
                std::u16string notes_text;
                CollectText(notes, 0, &notes_text);
                AddPiece(&result, page, std::move(notes_text));
            }
        }
        // The masters' own text boxes and the footers stand on every slide: one piece of page 1.
        std::u16string masters = std::move(shown_on_every_slide_);
        for (const uint32_t ref : master_refs_) {
            Header master;
            if (Persisted(ref, kMainMaster, &master) && read_records.insert(master.data).second) {
                CollectText(master, 0, &masters, true);
            }
        }
        AddPiece(&result, 1, std::move(masters));
        return result;
    }

    // The notes slide id (notesIdRef) of a slide's SlideAtom, or 0 for none.
    uint32_t NotesId(const Header& slide) const {
        // Looks at the direct children only and takes the first slide atom long enough to be read
        // at offset 16.
        const std::string_view stream = streams_.document;
        Header child;
        for (size_t at = slide.data; ReadHeader(stream, at, slide.End(), &child); at = child.End()) {
            uint32_t notes_id = 0;
            if (child.type == kSlideAtom && ReadU32(stream, child.data + 16, &notes_id)) return notes_id;
        }
        return 0;
    }

    // When the edit chain cannot be followed: every top-level slide in stream order, notes with
    // the slide before them.
    OfficeText ScanTopLevel() {
        const std::string_view stream = streams_.document;
        OfficeText result;
        result.status = OfficeText::Status::kRead;
        int page = 0;
        bool found = false;
        Header record;
        for (size_t at = 0; ReadHeader(stream, at, stream.size(), &record); at = record.End()) {
            // Without a usable edit this record is the sign of encryption, and text gathered
            // before it is discarded.
            if (record.type == kCryptSession10) return OfficeText::Encrypted();
            if (!record.IsContainer() || (record.type != kSlide && record.type != kNotes)) continue;
            // Set for a slide without text as well, so a presentation of empty slides is read with
            // no pages and not reported as malformed.
            found = true;
            if (record.type == kSlide) ++page;
            std::u16string text;
            CollectText(record, 0, &text);
            // Notes that come before the first slide, while page is still 0, go to page 1.
            AddPiece(&result, std::max(page, 1), std::move(text));
        }
        if (!found) return OfficeText::Malformed("no slides in the PowerPoint Document stream");
        return result;
    }

    // True when a shape's client data marks it as a placeholder.
    bool IsPlaceholder(const Header& shape) const {
        const std::string_view stream = streams_.document;
        Header child, atom;
        for (size_t at = shape.data; ReadHeader(stream, at, shape.End(), &child); at = child.End()) {
            if (child.type != kClientData) continue;
            for (size_t i = child.data; ReadHeader(stream, i, child.End(), &atom); i = atom.End()) {
                if (atom.type == kPlaceholderAtom) return true;
            }
        }
        return false;
    }

    // Every text atom below a container, one line each; program tags hold no document text.
    // `own_text_only` (for masters) leaves out placeholders, whose text is only the prompt of
    // their style or a field's mark, and title and body text.
    void CollectText(const Header& container, int depth, std::u16string* out, bool own_text_only = false) {
        if (depth >= kMaxDepth) return;
        const std::string_view stream = streams_.document;
        Header child;
        uint32_t text_type = kOtherText;
        for (size_t at = container.data; ReadHeader(stream, at, container.End(), &child); at = child.End()) {
            if (child.IsContainer()) {
                if (own_text_only && child.type == kShapeContainer && IsPlaceholder(child)) continue;
                if (child.type != kProgTags) CollectText(child, depth + 1, out, own_text_only);
            } else if (child.type == kTextHeaderAtom) {
                if (!ReadU32(stream, child.data, &text_type)) text_type = kOtherText;
            } else if (!own_text_only || text_type == kOtherText) {
                AppendAtomText(child, out);
            }
        }
    }

    void AppendAtomText(const Header& atom, std::u16string* out) {
        const bool bytes = atom.type == kTextBytesAtom;
        if (atom.type != kTextCharsAtom && atom.type != kCString && !bytes) return;
        // A character atom holds two bytes for each unit, so 7 bytes give 3 units and the odd byte
        // is dropped. A byte atom holds one for each.
        const size_t count = bytes ? atom.length : atom.length / 2;
        // characters_ never exceeds the limit, so the subtraction cannot wrap. An atom that would
        // pass the limit is left out whole, and a shorter one after it may still fit.
        if (count > kMaxCharacters - characters_) return;
        characters_ += count;
        AppendUnits(*out, streams_.document, atom.data, count, bytes);
        *out += u'\n';
    }

    static void AddPiece(OfficeText* result, int page, std::u16string text) {
        for (char16_t& unit : text) {
            if (unit == u'\r' || unit == 0x0B) unit = u'\n';   // paragraph and line breaks
        }
        // Pieces without visible text are dropped, but the others keep their page numbers, so gaps
        // in the numbering are normal.
        if (HasVisibleText(text)) result->pages.push_back({page, std::move(text)});
    }

    const PowerPointStreams& streams_;
    std::unordered_map<uint32_t, uint32_t> persist_;
    std::unordered_map<uint32_t, uint32_t> notes_of_id_;   // notes slide id -> persist id
    std::vector<uint32_t> master_refs_;
    std::u16string shown_on_every_slide_;   // the document's headers and footers
    size_t persist_entries_ = 0;
    // Units taken so far from the whole presentation, outline texts and notes included;
    // kMaxCharacters is measured against it.
    size_t characters_ = 0;
    bool encrypted_ = false;
};

}  // namespace

OfficeText ReadPowerPointText(const PowerPointStreams& streams) { return PresentationReader(streams).Read(); }

}  // namespace kavrin
