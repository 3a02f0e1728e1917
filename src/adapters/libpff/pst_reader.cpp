// PstStore and PstItem on libpff: record-set entries for the properties, folder and message calls for the tree.
#include "adapters/libpff/pst_reader.h"

#include <libpff.h>
#include <stdio.h>

#include <cwchar>

#include <vector>

#include "platform/platform.h"
#include "text/convert.h"

namespace norvex {

namespace pst {

namespace {

// Wraps libpff's C calls in folder, message and attachment objects whose failures arrive as
// PstError. PstStore opens the file and hands out the root item, and from there each item opens
// its children by index. An item owns its libpff handle, stored as an integer, and frees it on
// destruction. Property reads go through a short-lived Entry, which looks the tag up in the item's
// first record set and frees what it fetched.
constexpr uint32_t kValueTypeAnsiString = 0x001E;
constexpr uint32_t kValueTypeUnicodeString = 0x001F;
constexpr size_t kDataPiece = 1 << 20;

// The reader's text for `error`, which it frees.
std::string TakeMessage(libpff_error_t* error) {
    // A call that failed without filling in an error object still needs some text for the
    // exception.
    if (error == nullptr) return "libpff failed";
    char text[512] = {};
    if (libpff_error_sprint(error, text, sizeof(text)) <= 0) snprintf(text, sizeof(text), "libpff failed");
    // This clears the local copy of the pointer; the caller's copy still points at freed memory,
    // so it must not be used after Fail.
    libpff_error_free(&error);
    return text;
}

[[noreturn]] void Fail(libpff_error_t* error) { throw PstError(PstError::Kind::kOther, TakeMessage(error)); }

[[noreturn]] void Missing(uint32_t tag) {
    char text[64];
    // Pads the tag to four digits, so 0x37 reads "property 0x0037 not found".
    snprintf(text, sizeof(text), "property 0x%04X not found", static_cast<unsigned>(tag));
    throw PstError(PstError::Kind::kMissingProperty, text);
}

libpff_item_t* Item(intptr_t handle) { return reinterpret_cast<libpff_item_t*>(handle); }

// The entry `tag` of the item's first record set, or null when the item has none such.
class Entry {
public:
    Entry(intptr_t item, uint32_t tag) {
        libpff_error_t* error = nullptr;
        int sets = 0;
        if (libpff_item_get_number_of_record_sets(Item(item), &sets, &error) != 1) Fail(error);
        // An item without record sets counts as one without the property: entry_ stays null and no
        // error is raised.
        if (sets == 0) return;
        if (libpff_item_get_record_set_by_index(Item(item), 0, &set_, &error) != 1) Fail(error);
        uint32_t value_type = 0;
        // The flag makes libpff ignore value_type, so a tag is found in its Unicode or its ANSI
        // form alike. A result of 0 leaves entry_ null, which callers read as absent.
        const int found = libpff_record_set_get_entry_by_type(set_, tag, value_type, &entry_,
                                                              LIBPFF_ENTRY_VALUE_FLAG_MATCH_ANY_VALUE_TYPE, &error);
        // A constructor that throws gets no destructor call, so the record set is released by hand
        // before Fail.
        if (found == -1) {
            Release();
            Fail(error);
        }
    }
    ~Entry() { Release(); }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    libpff_record_entry_t* get() const { return entry_; }

private:
    void Release() {
        if (entry_ != nullptr) libpff_record_entry_free(&entry_, nullptr);
        if (set_ != nullptr) libpff_record_set_free(&set_, nullptr);
    }
    libpff_record_set_t* set_ = nullptr;
    libpff_record_entry_t* entry_ = nullptr;
};

// Opens a child through one of libpff's index calls.
using ChildCall = int (*)(libpff_item_t*, int, libpff_item_t**, libpff_error_t**);
using CountCall = int (*)(libpff_item_t*, int*, libpff_error_t**);

// The new handle belongs to the caller; SubFolder, Message and Attachment wrap it in a PstItem at
// once, which then frees it.
intptr_t Child(intptr_t item, int index, ChildCall call) {
    libpff_error_t* error = nullptr;
    libpff_item_t* child = nullptr;
    if (call(Item(item), index, &child, &error) != 1) Fail(error);
    return reinterpret_cast<intptr_t>(child);
}

int Count(intptr_t item, CountCall call) {
    libpff_error_t* error = nullptr;
    int count = 0;
    if (call(Item(item), &count, &error) != 1) Fail(error);
    return count;
}

}  // namespace

nxstring ChooseAttachmentName(const std::function<nxstring(uint32_t)>& property) {
    nxstring name;
    for (const uint32_t tag : {kTagAttachLongFilename, kTagAttachFilename, kTagDisplayName}) {
        name = property(tag);
        if (!name.empty()) break;
    }
    if (name.empty() || name.find(NX('.')) != nxstring::npos) return name;
    nxstring extension = property(kTagAttachExtension);
    if (!extension.empty() && extension[0] != NX('.')) extension.insert(extension.begin(), NX('.'));
    return name + extension;
}

// Zeroing the source makes its destructor return early; otherwise both items would free one
// handle.
PstItem::PstItem(PstItem&& other) noexcept : handle_(other.handle_) { other.handle_ = 0; }

PstItem::~PstItem() {
    if (handle_ == 0) return;
    libpff_item_t* item = Item(handle_);
    libpff_item_free(&item, nullptr);
}

// The temporary Entry lives until the comparison is done, so the pointer is tested before it is
// released.
bool PstItem::HasProperty(uint32_t tag) const { return Entry(handle_, tag).get() != nullptr; }

nxstring PstItem::ReadString(uint32_t tag) const {
    Entry entry(handle_, tag);
    if (entry.get() == nullptr) Missing(tag);
    libpff_error_t* error = nullptr;
    uint32_t value_type = 0;
    if (libpff_record_entry_get_value_type(entry.get(), &value_type, &error) != 1) Fail(error);
    if (value_type != kValueTypeUnicodeString && value_type != kValueTypeAnsiString) {
        throw PstError(PstError::Kind::kOther, "property is not a string");
    }
    size_t units = 0;
    if (libpff_record_entry_get_data_as_utf16_string_size(entry.get(), &units, &error) != 1) Fail(error);
    // The count includes the terminator, so 1 already means an empty string, and the early return
    // keeps text.end() - 1 below valid. "abc" gives 4 units, of which 3 are kept.
    if (units <= 1) return nxstring();
    std::vector<uint16_t> text(units);
    if (libpff_record_entry_get_data_as_utf16_string(entry.get(), text.data(), units, &error) != 1) Fail(error);
    nxstring value(text.begin(), text.end() - 1);   // the size counts the end of string
    // Cuts at the first embedded zero, so that "ab", a zero and "cd" come back as "ab".
    const size_t end = value.find(nxchar(0));
    if (end != nxstring::npos) value.resize(end);
    return value;
}

// Unlike ReadString this has no type test of its own; a value libpff will not give as a 32-bit
// integer ends in kOther.
uint32_t PstItem::ReadInt32(uint32_t tag) const {
    Entry entry(handle_, tag);
    if (entry.get() == nullptr) Missing(tag);
    libpff_error_t* error = nullptr;
    uint32_t value = 0;
    if (libpff_record_entry_get_data_as_32bit_integer(entry.get(), &value, &error) != 1) Fail(error);
    return value;
}

nxstring PstItem::AttachmentName() const {
    nxstring name = ChooseAttachmentName([this](uint32_t tag) { return HasProperty(tag) ? ReadString(tag) : nxstring(); });
    if (name.empty()) Missing(kTagAttachFilename);
    return name;
}

int PstItem::SubFolderCount() const { return Count(handle_, libpff_folder_get_number_of_sub_folders); }
int PstItem::MessageCount() const { return Count(handle_, libpff_folder_get_number_of_sub_messages); }
int PstItem::AttachmentCount() const { return Count(handle_, libpff_message_get_number_of_attachments); }

PstItem PstItem::SubFolder(int index) const { return PstItem(Child(handle_, index, libpff_folder_get_sub_folder)); }
PstItem PstItem::Message(int index) const { return PstItem(Child(handle_, index, libpff_folder_get_sub_message)); }
PstItem PstItem::Attachment(int index) const { return PstItem(Child(handle_, index, libpff_message_get_attachment)); }

uint64_t PstItem::ReadAttachmentData(const std::function<void(const uint8_t*, size_t)>& sink) const {
    libpff_error_t* error = nullptr;
    int type = 0;
    if (libpff_attachment_get_type(Item(handle_), &type, &error) != 1) Fail(error);
    // An attachment of another type raises the same missing-property error as one without data, so
    // callers can handle both cases alike.
    if (type != LIBPFF_ATTACHMENT_TYPE_DATA) Missing(0x3701);
    size64_t size = 0;
    const int known = libpff_attachment_get_data_size(Item(handle_), &size, &error);
    if (known == -1) Fail(error);
    if (known == 0) Missing(0x3701);
    // Starts from the first byte, so a second call on the same item does not carry on where an
    // earlier one stopped.
    if (libpff_attachment_data_seek_offset(Item(handle_), 0, SEEK_SET, &error) == -1) Fail(error);
    // The buffer is as large as the data, up to kDataPiece. Empty data gives an empty buffer, the
    // loop is skipped, the sink is not called and 0 is returned.
    std::vector<uint8_t> piece(static_cast<size_t>(size < kDataPiece ? size : kDataPiece));
    for (uint64_t done = 0; done < size;) {
        // With full reads, 2,621,440 bytes arrive as two pieces of 1,048,576 and one of 524,288. A
        // shorter read is fine, since done advances by what was really read.
        const size_t want = static_cast<size_t>(size - done < piece.size() ? size - done : piece.size());
        const ssize_t got = libpff_attachment_data_read_buffer(Item(handle_), piece.data(), want, &error);
        if (got < 0) Fail(error);
        // Without this throw a read that yields nothing would repeat forever. The sink may already
        // hold earlier pieces by then, so its user must be ready to drop them.
        if (got == 0) throw PstError(PstError::Kind::kOther, "attachment data ends early");
        sink(piece.data(), static_cast<size_t>(got));
        done += static_cast<uint64_t>(got);
    }
    return size;
}

PstStore::PstStore(const nxstring& path) {
    libpff_error_t* error = nullptr;
    libpff_file_t* file = nullptr;
    if (libpff_file_initialize(&file, &error) != 1) Fail(error);
    // A walked store is read as the walk opened it, even when its path was swapped for a link since.
    const nxstring open_path = platform::PinnedOpenPath(path);
#if defined(LIBPFF_HAVE_WIDE_CHARACTER_TYPE) && WCHAR_MAX == 0xFFFF
    // Where wchar_t is a UTF-16 unit the name goes as it is, not through a narrow code page.
    const int opened = libpff_file_open_wide(file, reinterpret_cast<const wchar_t*>(open_path.c_str()), LIBPFF_OPEN_READ, &error);
#else
    const int opened = libpff_file_open(file, WideToUtf8(open_path).c_str(), LIBPFF_OPEN_READ, &error);
#endif
    if (opened != 1) {
        libpff_file_free(&file, nullptr);
        Fail(error);
    }
    file_ = reinterpret_cast<intptr_t>(file);
}

PstStore::~PstStore() {
    libpff_file_t* file = reinterpret_cast<libpff_file_t*>(file_);
    libpff_file_close(file, nullptr);
    libpff_file_free(&file, nullptr);
}

PstItem PstStore::RootFolder() const {
    libpff_error_t* error = nullptr;
    libpff_item_t* root = nullptr;
    const int found = libpff_file_get_root_folder(reinterpret_cast<libpff_file_t*>(file_), &root, &error);
    if (found == -1) Fail(error);
    // Not found is no libpff error, so there is no error object to take a message from.
    if (found == 0) throw PstError(PstError::Kind::kOther, "the store has no root folder");
    return PstItem(reinterpret_cast<intptr_t>(root));
}

}  // namespace pst

}  // namespace norvex
