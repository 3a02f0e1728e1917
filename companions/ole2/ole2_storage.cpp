// The compound file reader on libolecf: entries found by path without regard to ASCII case, streams read whole.
#include "ole2_storage.h"
#include "sector_chains.h"

#include <libbfio.h>
#include <libolecf.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace ole2 {

namespace {

// Opens a compound file from disk or memory and answers questions about the entries inside it.
// Both sources become a ByteSource, which Handles::Open checks in two passes, header counts and
// then sector chains, before libolecf parses anything through the libbfio callbacks. After that,
// listing, reading and existence tests go through Resolve, which walks a path down from the root
// storage and hands back an Item that frees itself. The callbacks share one read position inside
// the ByteSource, which has to outlive the library handles built on it. Failures travel as a false
// or null result, with an Error filled when the caller passed one.
constexpr size_t kHeaderSize = 512;

// The text of a libolecf error (freed here), or `fallback` when the library gave none.
std::string TakeMessage(libolecf_error_t* library_error, const char* fallback) {
    // The pointer arrives by value, so the caller's own copy is stale after this call and must not
    // be used again. With a library text the result reads like "no root storage: " followed by
    // that text.
    std::string message = fallback;
    if (library_error != nullptr) {
        char text[512];
        if (libolecf_error_sprint(library_error, text, sizeof(text)) > 0) {
            message += ": ";
            message += text;
        }
        libolecf_error_free(&library_error);
    }
    return message;
}

// Returns false in every case, so a caller can report and leave in one statement. A null `error`
// is allowed and only drops the details, which Exists and IsEncryptedPackage rely on.
bool Fail(Error* error, ErrorCode code, std::string message) {
    if (error != nullptr) {
        error->code = code;
        error->message = std::move(message);
    }
    return false;
}

// An item of the open file, freed when it goes out of scope.
class Item {
public:
    Item() = default;
    explicit Item(libolecf_item_t* item) : item_(item) {}
    ~Item() { Reset(); }
    // The source is nulled so that exactly one Item frees the library's handle.
    Item(Item&& other) noexcept : item_(other.item_) { other.item_ = nullptr; }
    Item& operator=(Item&& other) noexcept {
        // Without this test, moving an item onto itself would free the handle and then lose it.
        if (this != &other) {
            Reset();
            item_ = other.item_;
            other.item_ = nullptr;
        }
        return *this;
    }
    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;

    libolecf_item_t* get() const { return item_; }
    // Frees what is held before exposing the pointer, so the library gets a null slot to fill and
    // an Item can be reused without a leak.
    libolecf_item_t** out() {
        Reset();
        return &item_;
    }

    // The root counts as a storage, which lets an empty path be listed and lets Resolve descend
    // from it. A type the library cannot give becomes kOther, which matches neither a storage nor
    // a stream.
    EntryType Type() const {
        uint8_t type = 0;
        if (libolecf_item_get_type(item_, &type, nullptr) != 1) return EntryType::kOther;
        if (type == LIBOLECF_ITEM_TYPE_STORAGE || type == LIBOLECF_ITEM_TYPE_ROOT_STORAGE) return EntryType::kStorage;
        if (type == LIBOLECF_ITEM_TYPE_STREAM) return EntryType::kStream;
        return EntryType::kOther;
    }

    // libolecf gives the size in 32 bits; it is widened here, and 0 stands in when the call fails.
    uint64_t Size() const {
        uint32_t size = 0;
        return libolecf_item_get_size(item_, &size, nullptr) == 1 ? size : 0;
    }

    // The item's name in UTF-8 (char) or UTF-16 (char16_t); empty when the library cannot give it.
    template <typename Char>
    std::basic_string<Char> Name() const;

private:
    void Reset() {
        if (item_ != nullptr) libolecf_item_free(&item_, nullptr);
        item_ = nullptr;
    }

    libolecf_item_t* item_ = nullptr;
};

// Asks for the size first, then fills a buffer of that size and cuts it at the first NUL. A name
// of 8 letters reported as 9 bytes with its terminator comes back with length 8; left uncut, it
// would fail the length comparison in SameName.
template <>
std::string Item::Name<char>() const {
    size_t size = 0;
    if (libolecf_item_get_utf8_name_size(item_, &size, nullptr) != 1 || size == 0) return {};
    std::string name(size, '\0');
    if (libolecf_item_get_utf8_name(item_, reinterpret_cast<uint8_t*>(&name[0]), size, nullptr) != 1) return {};
    name.resize(std::strlen(name.c_str()));
    return name;
}

// Same two calls as the UTF-8 form, counted in 16-bit units. When the buffer holds no NUL the
// whole of it is the name.
template <>
std::u16string Item::Name<char16_t>() const {
    size_t size = 0;
    if (libolecf_item_get_utf16_name_size(item_, &size, nullptr) != 1 || size == 0) return {};
    std::u16string name(size, u'\0');
    if (libolecf_item_get_utf16_name(item_, reinterpret_cast<uint16_t*>(&name[0]), size, nullptr) != 1) return {};
    name.resize(name.find(u'\0') == std::u16string::npos ? name.size() : name.find(u'\0'));
    return name;
}

// Only a to z change, so letters outside ASCII must match exactly: "é" and "É" stay different
// names.
template <typename Char>
Char FoldAscii(Char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<Char>(c - 'a' + 'A') : c;
}

// Comparing lengths first is valid because folding never changes the number of units, and it keeps
// b[i] in range.
template <typename Char>
bool SameName(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    }
    return true;
}

// The path split at '/', empty components dropped.
template <typename Char>
std::vector<std::basic_string_view<Char>> Components(std::basic_string_view<Char> path) {
    // The parts are views into `path`, so its characters must outlive them. For "/a//b/" the ends
    // found are 0, 2, 3, 5 and 6, and only "a" and "b" are longer than nothing. An empty path
    // gives no parts, which Resolve takes as the root.
    std::vector<std::basic_string_view<Char>> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(static_cast<Char>('/'), start);
        if (end == std::basic_string_view<Char>::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

template <typename Char>
std::string Printable(std::basic_string_view<Char> path);

template <>
std::string Printable<char>(std::string_view path) {
    return std::string(path);
}

// Used for error messages only. Each unit outside printable ASCII becomes one '?', so a character
// stored as a surrogate pair shows as two.
template <>
std::string Printable<char16_t>(std::u16string_view path) {
    std::string out;
    for (const char16_t unit : path) out += (unit >= 0x20 && unit < 0x7F) ? static_cast<char>(unit) : '?';
    return out;
}

// A file or bytes in memory seen as a file through libbfio. The file is read through a stream
// opened by a name of the file system's own character type (UTF-16 on Windows, where the
// libraries' own file layer would narrow it). Every read is clamped to the bytes that are there
// (the library's own memory range copies whole requests past the end of short input).
class ByteSource {
public:
    // The bytes are copied, so the caller's buffer may go away once the source is built.
    explicit ByteSource(std::string_view bytes) : bytes_(bytes), size_(bytes.size()), readable_(true) {}
    explicit ByteSource(const std::filesystem::path& file) : file_(file, std::ios::binary), in_file_(true) {
        // The size is taken once, by seeking to the end, and each later clamp relies on it.
        readable_ = file_ && file_.seekg(0, std::ios::end);
        if (readable_) size_ = static_cast<uint64_t>(std::streamoff(file_.tellg()));
    }

    // False when the file cannot be opened or sized.
    bool readable() const { return readable_; }
    uint64_t size() const { return size_; }

    // Up to `count` bytes at `offset` into `buffer`: the number read, -1 on a read error.
    ssize_t ReadAt(uint64_t offset, uint8_t* buffer, size_t count) {
        // With 1000 bytes, a request for 512 at offset 900 is cut to 100. At or past the end it
        // becomes 0, and testing `offset < size_` first keeps the subtraction from wrapping.
        const size_t available = offset < size_ ? static_cast<size_t>(std::min<uint64_t>(count, size_ - offset)) : 0;
        if (available == 0) return 0;
        if (!in_file_) {
            std::memcpy(buffer, bytes_.data() + offset, available);
            return static_cast<ssize_t>(available);
        }
        // An earlier failed read leaves the stream's error flags set, and they would make every
        // later seek fail too.
        file_.clear();
        if (!file_.seekg(static_cast<std::streamoff>(offset)) ||
            !file_.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(available))) {
            return -1;
        }
        return static_cast<ssize_t>(available);
    }

    // The callbacks of a libbfio handle whose io_handle is a ByteSource.
    static int Open(intptr_t* handle, int, libbfio_error_t**) {
        // The stream was already opened by the constructor, so opening and closing through libbfio
        // only flip a flag; opening also rewinds the position.
        From(handle)->open_ = true;
        From(handle)->offset_ = 0;
        return 1;
    }
    static int Close(intptr_t* handle, libbfio_error_t**) {
        // Success is 0 here but 1 in Open, as libbfio's callbacks expect.
        From(handle)->open_ = false;
        return 0;
    }
    static ssize_t Read(intptr_t* handle, uint8_t* buffer, size_t size, libbfio_error_t**) {
        ByteSource& source = *From(handle);
        if (!source.open_) return -1;
        const ssize_t got = source.ReadAt(source.offset_, buffer, size);
        // The position moves by what was really read, so a short read continues at the right byte;
        // an end of data or an error leaves it alone.
        if (got > 0) source.offset_ += static_cast<uint64_t>(got);
        return got;
    }
    // The source is read-only, so a write is refused.
    static ssize_t Write(intptr_t*, const uint8_t*, size_t, libbfio_error_t**) { return -1; }
    static off64_t Seek(intptr_t* handle, off64_t offset, int whence, libbfio_error_t**) {
        ByteSource& source = *From(handle);
        off64_t base = 0;
        if (whence == SEEK_CUR) base = static_cast<off64_t>(source.offset_);
        else if (whence == SEEK_END) base = static_cast<off64_t>(source.size_);
        else if (whence != SEEK_SET) return -1;
        // Refuses a target before the start: from base 100, -100 lands on 0 and -101 fails. A
        // target past the end is accepted, and reads there return 0 bytes.
        if (offset < -base) return -1;
        source.offset_ = static_cast<uint64_t>(base + offset);
        return static_cast<off64_t>(source.offset_);
    }
    static int Exists(intptr_t*, libbfio_error_t**) { return 1; }
    static int IsOpen(intptr_t* handle, libbfio_error_t**) { return From(handle)->open_ ? 1 : 0; }
    static int GetSize(intptr_t* handle, size64_t* size, libbfio_error_t**) {
        *size = From(handle)->size_;
        return 1;
    }

private:
    // The io_handle is the ByteSource's own address cast to intptr_t*, as Handles::Open passes it,
    // and never points to an integer.
    static ByteSource* From(intptr_t* handle) { return reinterpret_cast<ByteSource*>(handle); }

    std::string bytes_;
    std::ifstream file_;
    uint64_t size_ = 0;
    uint64_t offset_ = 0;
    bool in_file_ = false;
    bool readable_ = false;
    bool open_ = false;
};

// The header's table sizes checked against the bytes there are: libolecf sizes its tables from
// these counts before it reads them, so a few hundred hostile bytes could make it allocate
// gigabytes. A real file holds every sector its header counts.
bool HeaderFitsSize(std::string_view header, uint64_t file_size, Error* error) {
    // Compound file numbers are little-endian, so the bytes 34 12 (hex) give 0x1234. The casts to
    // uint8_t keep bytes from 0x80 up from being sign-extended. Neither lambda checks bounds, so
    // both may be called only after the length test below.
    auto u16 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(header[at]) | (static_cast<uint8_t>(header[at + 1]) << 8));
    };
    auto u32 = [&](size_t at) { return u16(at) | (u16(at + 2) << 16); };
    if (header.size() < kHeaderSize || !HasCompoundFileSignature(header)) {
        return Fail(error, ErrorCode::kOpenFailed, "not a compound file (no signature)");
    }
    // The sizes are stored as powers of two: 9 means 512-byte sectors, 12 means 4096, and 6 means
    // 64-byte mini sectors. Refusing other values also keeps the shift of `file_size` within
    // range.
    const uint32_t sector_shift = u16(30), mini_shift = u16(32);
    if ((sector_shift != 9 && sector_shift != 12) || mini_shift != 6) {
        return Fail(error, ErrorCode::kOpenFailed, "the compound file header names impossible sector sizes");
    }
    // A file of 10240 bytes with shift 9 gives 20 sectors, so counts adding up to 21 are refused.
    // The first count is widened to 64 bits so that the sum of four 32-bit values cannot wrap
    // round to a small number.
    const uint64_t sectors = file_size >> sector_shift;
    // Directory sectors (counted in version 4 only), FAT, mini FAT and DIFAT sectors.
    const uint64_t counted = static_cast<uint64_t>(u32(40)) + u32(44) + u32(64) + u32(72);
    if (counted > sectors) {
        return Fail(error, ErrorCode::kOpenFailed, "the compound file header counts more sectors than the file holds");
    }
    return true;
}

}  // namespace

// Owns the three layers of an open file. libolecf reads through the libbfio handle, which reads
// from the ByteSource, so they are released in that order: the destructor body frees the first
// two, and `source` goes afterwards as a member.
struct CompoundFile::Handles {
    libolecf_file_t* file = nullptr;
    libbfio_handle_t* source_handle = nullptr;
    std::unique_ptr<ByteSource> source;   // the bytes behind source_handle

    ~Handles() {
        if (file != nullptr) {
            libolecf_file_close(file, nullptr);
            libolecf_file_free(&file, nullptr);
        }
        if (source_handle != nullptr) libbfio_handle_free(&source_handle, nullptr);
    }

    // Checks the header and the sector chains of `source`, then opens libolecf on it; false with
    // `error` filled (its message after `name`, what the source is called).
    bool Open(std::unique_ptr<ByteSource> bytes, const std::string& name, Error* error) {
        // Stored before any check, because the `read` lambda and the libbfio handle both use the
        // member and the handle keeps its address.
        source = std::move(bytes);
        std::string header(kHeaderSize, '\0');
        const ssize_t got = source->ReadAt(0, reinterpret_cast<uint8_t*>(&header[0]), header.size());
        // A short file leaves a short header, and a read error an empty one; HeaderFitsSize
        // refuses both by length.
        header.resize(got > 0 ? static_cast<size_t>(got) : 0);
        // For the chain check a partial read counts as a failure, so it never sees a buffer padded
        // with zeros as if it were file data.
        const ReadAt read = [&](uint64_t offset, size_t count, std::string* out) {
            out->resize(count);
            return source->ReadAt(offset, reinterpret_cast<uint8_t*>(&(*out)[0]), count) == static_cast<ssize_t>(count);
        };
        std::string why;
        if (!HeaderFitsSize(header, source->size(), error)) {
            // HeaderFitsSize does not know what the source is called, so the name is put in front
            // here.
            if (error != nullptr) error->message = name + ": " + error->message;
            return false;
        }
        // Must come before libolecf opens the file, so that a file with bad chains never reaches
        // the library.
        if (!SectorChainsAreSound(header, source->size(), read, &why)) {
            return Fail(error, ErrorCode::kOpenFailed, name + ": " + why);
        }
        libbfio_error_t* io_error = nullptr;
        // The handle is told not to manage the ByteSource, which `source` owns; that is why the
        // free and clone callbacks are null.
        if (libbfio_handle_initialize(&source_handle, reinterpret_cast<intptr_t*>(source.get()), nullptr, nullptr,
                                      ByteSource::Open, ByteSource::Close, ByteSource::Read, ByteSource::Write,
                                      ByteSource::Seek, ByteSource::Exists, ByteSource::IsOpen, ByteSource::GetSize,
                                      LIBBFIO_FLAG_IO_HANDLE_NON_MANAGED | LIBBFIO_FLAG_IO_HANDLE_CLONE_BY_REFERENCE,
                                      &io_error) != 1) {
            if (io_error != nullptr) libbfio_error_free(&io_error);
            return Fail(error, ErrorCode::kOpenFailed, name + ": cannot set up the reader");
        }
        libolecf_error_t* library_error = nullptr;
        if (libolecf_file_initialize(&file, &library_error) != 1) {
            return Fail(error, ErrorCode::kOpenFailed, TakeMessage(library_error, "cannot set up the reader"));
        }
        if (libolecf_file_open_file_io_handle(file, source_handle, LIBOLECF_OPEN_READ, &library_error) != 1) {
            // Freeing resets `file` to null, so the destructor does not close a file that never
            // opened.
            libolecf_file_free(&file, nullptr);
            return Fail(error, ErrorCode::kOpenFailed,
                        TakeMessage(library_error, (name + " is not a readable compound file").c_str()));
        }
        return true;
    }

    // The item at `path`, or false with `error` filled.
    template <typename Char>
    bool Resolve(std::basic_string_view<Char> path, Item* found, Error* error) const {
        // Starts at the root and goes down one level per component. `found` is written only on
        // success and may be of any type, so callers check the type themselves.
        Item current;
        libolecf_error_t* library_error = nullptr;
        if (libolecf_file_get_root_item(file, current.out(), &library_error) != 1) {
            return Fail(error, ErrorCode::kReadFailed, TakeMessage(library_error, "no root storage"));
        }
        for (const auto component : Components(path)) {
            // Tested before each descent: for "A/B" where "A" is a stream, the second round stops
            // here with kNotFound.
            if (current.Type() != EntryType::kStorage) {
                return Fail(error, ErrorCode::kNotFound, "no entry " + Printable(path));
            }
            int count = 0;
            // A storage that cannot be counted is treated as empty, so the lookup ends in
            // kNotFound rather than kReadFailed.
            if (libolecf_item_get_number_of_sub_items(current.get(), &count, nullptr) != 1) count = 0;
            Item match;
            // The first match wins. A child that cannot be read is skipped, so one damaged entry
            // does not hide its siblings.
            for (int i = 0; i < count && match.get() == nullptr; ++i) {
                Item child;
                if (libolecf_item_get_sub_item(current.get(), i, child.out(), nullptr) != 1) continue;
                if (SameName<Char>(child.Name<Char>(), component)) match = std::move(child);
            }
            if (match.get() == nullptr) return Fail(error, ErrorCode::kNotFound, "no entry " + Printable(path));
            // Moving the match in also frees the parent item.
            current = std::move(match);
        }
        *found = std::move(current);
        return true;
    }

    // Lists direct children only, in the library's order. Unlike Resolve, it gives up on the first
    // unreadable child and clears the list, so a caller never takes a partial listing for a full
    // one.
    template <typename Char>
    bool Children(std::basic_string_view<Char> path, std::vector<Entry>* children, Error* error) const {
        children->clear();
        Item storage;
        if (!Resolve(path, &storage, error)) return false;
        if (storage.Type() != EntryType::kStorage) {
            return Fail(error, ErrorCode::kWrongType, Printable(path) + " is not a storage");
        }
        int count = 0;
        libolecf_error_t* library_error = nullptr;
        if (libolecf_item_get_number_of_sub_items(storage.get(), &count, &library_error) != 1) {
            return Fail(error, ErrorCode::kReadFailed, TakeMessage(library_error, "cannot list the storage"));
        }
        for (int i = 0; i < count; ++i) {
            Item child;
            if (libolecf_item_get_sub_item(storage.get(), i, child.out(), &library_error) != 1) {
                children->clear();
                return Fail(error, ErrorCode::kReadFailed, TakeMessage(library_error, "cannot read a storage entry"));
            }
            Entry entry;
            entry.name = child.Name<char>();
            entry.utf16_name = child.Name<char16_t>();
            entry.type = child.Type();
            // Sizes are reported for streams only; other entries get 0.
            entry.size = entry.type == EntryType::kStream ? child.Size() : 0;
            children->push_back(std::move(entry));
        }
        return true;
    }

    // Either the whole stream ends up in `bytes` or, on failure, `bytes` is empty.
    template <typename Char>
    bool ReadStream(std::basic_string_view<Char> path, size_t max_bytes, std::string* bytes, Error* error) const {
        bytes->clear();
        Item stream;
        if (!Resolve(path, &stream, error)) return false;
        if (stream.Type() != EntryType::kStream) {
            return Fail(error, ErrorCode::kWrongType, Printable(path) + " is not a stream");
        }
        const uint64_t size = stream.Size();
        // Checked before the buffer is allocated, so `max_bytes` bounds the memory used. A stream
        // of exactly `max_bytes` is accepted.
        if (size > max_bytes) {
            return Fail(error, ErrorCode::kTooLarge,
                        Printable(path) + " holds " + std::to_string(size) + " bytes, more than " +
                            std::to_string(max_bytes));
        }
        bytes->resize(static_cast<size_t>(size));
        size_t done = 0;
        libolecf_error_t* library_error = nullptr;
        // The seek returns the new offset, so success here is 0 and not 1. An empty stream needs
        // neither a seek nor a read.
        if (size > 0 && libolecf_stream_seek_offset(stream.get(), 0, SEEK_SET, &library_error) != 0) {
            bytes->clear();
            return Fail(error, ErrorCode::kReadFailed, TakeMessage(library_error, "cannot seek in the stream"));
        }
        // One call may deliver less than asked: 10000 bytes might arrive as 4096, 4096 and 1808,
        // with `done` marking where the next part goes.
        while (done < bytes->size()) {
            const ssize_t got = libolecf_stream_read_buffer(
                stream.get(), reinterpret_cast<uint8_t*>(&(*bytes)[done]), bytes->size() - done, &library_error);
            // No bytes before the buffer is full means the stream ends short of its stated size,
            // which counts as a failure just like -1.
            if (got <= 0) {
                bytes->clear();
                return Fail(error, ErrorCode::kReadFailed,
                            TakeMessage(library_error, ("cannot read " + Printable(path)).c_str()));
            }
            done += static_cast<size_t>(got);
        }
        return true;
    }

    // False covers a missing entry, one of another type and a failed lookup alike, since no error
    // is passed on.
    bool Exists(std::string_view path, EntryType type) const {
        Item item;
        return Resolve(path, &item, nullptr) && item.Type() == type;
    }
};

CompoundFile::CompoundFile(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}

CompoundFile::~CompoundFile() = default;

std::unique_ptr<CompoundFile> CompoundFile::Open(const std::string& path, Error* error) {
    // The path is UTF-8 and is converted to the file system's own character type.
    auto source = std::make_unique<ByteSource>(std::filesystem::u8path(path));
    if (!source->readable()) {
        Fail(error, ErrorCode::kOpenFailed, path + " cannot be opened");
        return nullptr;
    }
    auto handles = std::make_unique<Handles>();
    if (!handles->Open(std::move(source), path, error)) return nullptr;
    return std::unique_ptr<CompoundFile>(new CompoundFile(std::move(handles)));
}

std::unique_ptr<CompoundFile> CompoundFile::OpenMemory(std::string_view bytes, Error* error) {
    auto handles = std::make_unique<Handles>();
    // "the bytes" takes the place of a file name in error messages.
    if (!handles->Open(std::make_unique<ByteSource>(bytes), "the bytes", error)) return nullptr;
    return std::unique_ptr<CompoundFile>(new CompoundFile(std::move(handles)));
}

bool CompoundFile::Children(std::string_view storage_path, std::vector<Entry>* children, Error* error) const {
    return handles_->Children(storage_path, children, error);
}

// Names are compared in UTF-16 here, so an entry's `utf16_name` can be used in a path without
// conversion.
bool CompoundFile::Children(std::u16string_view storage_path, std::vector<Entry>* children, Error* error) const {
    return handles_->Children(storage_path, children, error);
}

bool CompoundFile::ReadStream(std::string_view stream_path, size_t max_bytes, std::string* bytes, Error* error) const {
    return handles_->ReadStream(stream_path, max_bytes, bytes, error);
}

bool CompoundFile::ReadStream(std::u16string_view stream_path, size_t max_bytes, std::string* bytes,
                              Error* error) const {
    return handles_->ReadStream(stream_path, max_bytes, bytes, error);
}

bool CompoundFile::StreamExists(std::string_view path) const { return handles_->Exists(path, EntryType::kStream); }

// An empty path names the root, which counts as a storage.
bool CompoundFile::StorageExists(std::string_view path) const { return handles_->Exists(path, EntryType::kStorage); }

// The length is tested first, so input under 8 bytes, even empty, is answered without reading past
// its end.
bool HasCompoundFileSignature(std::string_view bytes) {
    static const char kSignature[8] = {'\xD0', '\xCF', '\x11', '\xE0', '\xA1', '\xB1', '\x1A', '\xE1'};
    return bytes.size() >= sizeof(kSignature) && std::memcmp(bytes.data(), kSignature, sizeof(kSignature)) == 0;
}

// Looks for the stream directly under the root. A file that cannot be opened as a compound file
// also gives false, so false alone does not mean the file is readable.
bool IsEncryptedPackage(const std::string& path) {
    const std::unique_ptr<CompoundFile> file = CompoundFile::Open(path, nullptr);
    return file != nullptr && file->StreamExists("EncryptedPackage");
}

}  // namespace ole2
