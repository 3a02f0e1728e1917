// A compound file (OLE2 structured storage) opened read-only: storages listed, streams read under a size cap.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ole2 {

// Why a call failed. No exception leaves this library; every call reports through an Error.
enum class ErrorCode {
    kNone = 0,
    kOpenFailed,     // not a compound file, truncated, or unreadable
    kNotFound,       // no entry of that path
    kWrongType,      // a stream where a storage was asked for, or the other way round
    kTooLarge,       // the stream is larger than the caller's cap; nothing was read
    kReadFailed,     // the library could not read the stream's sectors
};

struct Error {
    ErrorCode code = ErrorCode::kNone;
    std::string message;   // for people: what failed and, where the library says, why
};

enum class EntryType { kStorage, kStream, kOther };

// One child of a storage. Names are given both ways: UTF-16 as stored, and UTF-8.
struct Entry {
    std::string name;
    std::u16string utf16_name;
    EntryType type = EntryType::kOther;
    uint64_t size = 0;   // bytes of a stream; 0 for a storage
};

// A path names an entry below the root: storage names joined by '/', e.g.
// "__attach_version1.0_#00000000/__substg1.0_3701000D". "" is the root storage itself.
// Names compare as the format compares them: without regard to the case of ASCII letters.
// UTF-16 paths join UTF-16 names with u'/' the same way (names cannot contain '/').
class CompoundFile {
public:
    // Opens the file at a native path (UTF-8 on Windows); nullptr (and `error` filled) when it is not a readable
    // compound file.
    static std::unique_ptr<CompoundFile> Open(const std::string& path, Error* error);
    // Opens a compound file held in memory; the object keeps its own copy of the bytes.
    static std::unique_ptr<CompoundFile> OpenMemory(std::string_view bytes, Error* error);

    ~CompoundFile();
    CompoundFile(const CompoundFile&) = delete;
    CompoundFile& operator=(const CompoundFile&) = delete;

    // The children of the storage at `storage_path`, in the order the file lists them.
    bool Children(std::string_view storage_path, std::vector<Entry>* children, Error* error) const;
    bool Children(std::u16string_view storage_path, std::vector<Entry>* children, Error* error) const;

    // The whole stream at `stream_path` into `bytes`. A stream larger than `max_bytes` is not
    // read (kTooLarge), so a hostile size costs nothing.
    bool ReadStream(std::string_view stream_path, size_t max_bytes, std::string* bytes, Error* error) const;
    bool ReadStream(std::u16string_view stream_path, size_t max_bytes, std::string* bytes, Error* error) const;

    bool StreamExists(std::string_view path) const;
    bool StorageExists(std::string_view path) const;

private:
    struct Handles;
    explicit CompoundFile(std::unique_ptr<Handles> handles);

    std::unique_ptr<Handles> handles_;
};

// True when the file at `path` is a compound file with an "EncryptedPackage" stream at its
// root: the form in which a password-protected OOXML document (docx, xlsx, pptx) is stored.
bool IsEncryptedPackage(const std::string& path);

// True when `bytes` begin with the compound file signature.
bool HasCompoundFileSignature(std::string_view bytes);

}  // namespace ole2
