// The archive library's entry points: each opens one archive with libarchive and hands its members to the caller.
#include <archive.h>
#include <archive_entry.h>
#include <chm_lib.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "protocol/archive_abi.h"
#include "format_readers.h"
#include "member_names.h"

#define UNVELO_EXPORT extern "C" __attribute__((visibility("default")))

namespace unvelo {

using norvex::nxchar;
using norvex::nxstring;
using norvex::UnveloMember;
using norvex::UnveloRequest;

namespace {

constexpr uint64_t kMemberBound = 500ull << 20;        // a bigger member is skipped
constexpr uint64_t kDefaultArchiveBound = 4ull << 30;  // bytes written per archive
constexpr size_t kMemberPathRoom = sizeof(UnveloMember::member_path) / sizeof(nxchar);
constexpr size_t kDiskPathRoom = sizeof(UnveloMember::disk_path) / sizeof(nxchar);
constexpr size_t kMemoryPadding = 512;   // zero bytes behind a member handed over in memory

enum class Mode { kTest, kList, kExtract };

// The engine's form of a POSIX path: UTF-8, where a byte that is not UTF-8 stands as U+DC80..U+DCFF.
std::string Utf8(const nxstring& text) {
    return norvex::base::Utf16ToUtf8(
        text.size(), [&](size_t i) { return static_cast<char32_t>(text[i]); },
        [](std::string& out, char32_t unit) {
            if (unit >= 0xDC80 && unit <= 0xDCFF) {
                out += static_cast<char>(unit - 0xDC00);
            } else {
                norvex::base::AppendUtf8(out, norvex::base::kReplacementCharacter);
            }
        });
}

// Names come out of libarchive in the thread's locale; a UTF-8 one, for this thread only, keeps
// non-ASCII names intact without touching the host's locale.
class Utf8LocaleScope {
public:
    Utf8LocaleScope() : previous_(Utf8Locale() != nullptr ? uselocale(Utf8Locale()) : nullptr) {}
    ~Utf8LocaleScope() {
        if (previous_ != nullptr) uselocale(previous_);
    }
    Utf8LocaleScope(const Utf8LocaleScope&) = delete;
    Utf8LocaleScope& operator=(const Utf8LocaleScope&) = delete;

private:
    static locale_t Utf8Locale() {
        static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
        return locale;
    }
    locale_t previous_;
};

struct ArchiveDeleter {
    void operator()(archive* reader) const { archive_read_free(reader); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveDeleter>;

struct HelpFileCloser {
    void operator()(chmFile* file) const { chm_close(file); }
};
using HelpFilePtr = std::unique_ptr<chmFile, HelpFileCloser>;

// A member's data, block by block: 1 with a block at its offset, 0 at the end, -1 on damage.
using BlockSource = std::function<int(const void** block, size_t* length, int64_t* offset)>;

BlockSource LibarchiveBlocks(archive* reader) {
    return [reader](const void** block, size_t* length, int64_t* offset) {
        const int status = archive_read_data_block(reader, block, length, offset);
        if (status == ARCHIVE_EOF) return 0;
        return status < ARCHIVE_WARN ? -1 : 1;
    };
}

// The regular files of a help file (not its internal "/#" and "/$" objects).
int CollectHelpFile(chmFile*, chmUnitInfo* unit, void* context) {
    static_cast<std::vector<chmUnitInfo>*>(context)->push_back(*unit);
    return CHM_ENUMERATOR_CONTINUE;
}

// The last component of a path without its last extension: the name of a single compressed file.
nxstring StreamMemberName(const nxstring& archive_path) {
    const size_t slash = archive_path.find_last_of(u"/\\");
    nxstring name = slash == nxstring::npos ? archive_path : archive_path.substr(slash + 1);
    const size_t dot = name.rfind(u'.');
    if (dot != nxstring::npos && dot > 0) name.resize(dot);
    return name;
}

void CopyUnits(const nxstring& text, nxchar* room, size_t room_units) {
    size_t count = std::min(text.size(), room_units - 1);
    // A cut never splits a surrogate pair.
    if (count > 0 && count < text.size() && norvex::base::IsHighSurrogate(text[count - 1])) --count;
    std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(count), room);
    room[count] = 0;
}

// The archive file, read through a buffer each thread keeps from archive to archive: many small
// archives in a row then cost no allocation of their read buffer (and no heap growth and trim).
class ArchiveFile {
public:
    ArchiveFile() = default;
    ~ArchiveFile() {
        if (descriptor_ >= 0) close(descriptor_);
    }
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    bool Open(const std::string& path) {
        descriptor_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        return descriptor_ >= 0;
    }

    static la_ssize_t Read(archive*, void* data, const void** block) {
        auto& file = *static_cast<ArchiveFile*>(data);
        std::vector<char>& buffer = Buffer();
        for (;;) {
            const ssize_t got = read(file.descriptor_, buffer.data(), buffer.size());
            if (got >= 0 || errno != EINTR) {
                *block = buffer.data();
                return got;
            }
        }
    }
    static la_int64_t Skip(archive*, void* data, la_int64_t request) {
        auto& file = *static_cast<ArchiveFile*>(data);
        return lseek(file.descriptor_, request, SEEK_CUR) < 0 ? 0 : request;
    }
    static la_int64_t Seek(archive*, void* data, la_int64_t offset, int whence) {
        auto& file = *static_cast<ArchiveFile*>(data);
        const off_t at = lseek(file.descriptor_, offset, whence);
        return at < 0 ? ARCHIVE_FATAL : at;
    }

private:
    static std::vector<char>& Buffer() {
        thread_local std::vector<char> buffer(64 * 1024);
        return buffer;
    }
    int descriptor_ = -1;
};

// Reads the members of one archive and writes those the request takes.
class Extraction {
public:
    Extraction(const UnveloRequest& request, Mode mode, const nxchar* only_member, const norvex::UnveloStreamCalls* calls)
        : request_(request),
          mode_(mode),
          calls_(calls),
          only_member_(only_member),
          archive_bound_(request.byte_limit != 0 ? request.byte_limit : kDefaultArchiveBound) {}

    // kUnveloRead when every header and every taken member was read, kUnveloReadSomeEncrypted
    // when encrypted members were passed over; 0 for a wrong format, damage, encryption of the
    // headers, the archive bound or a stop. An empty file holds nothing and is read.
    int Run() {
        ArchiveFile file;   // outlives the reader, which reads through it
        ArchivePtr reader(archive_read_new());
        if (!reader) return 0;
        const FormatKind kind = EnableFormat(reader.get(), request_.format_id);
        if (kind == FormatKind::kNone) return 0;
        const bool in_memory = calls_ != nullptr && calls_->archive_bytes != nullptr;
        const std::string path = Utf8(request_.archive_path);
        if (kind == FormatKind::kHelp) {
            // chmlib reads help files from disk only.
            return !in_memory && ReadHelpFile(path) ? norvex::kUnveloRead : 0;
        }
        if (in_memory) {
            if (calls_->archive_size == 0) return norvex::kUnveloRead;
            if (archive_read_open_memory(reader.get(), calls_->archive_bytes, calls_->archive_size) != ARCHIVE_OK) {
                return 0;
            }
        } else {
            struct stat status {};
            if (stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size == 0) return norvex::kUnveloRead;
            if (!file.Open(path)) return 0;
            archive_read_set_callback_data(reader.get(), &file);
            archive_read_set_read_callback(reader.get(), &ArchiveFile::Read);
            archive_read_set_skip_callback(reader.get(), &ArchiveFile::Skip);
            archive_read_set_seek_callback(reader.get(), &ArchiveFile::Seek);
            if (archive_read_open1(reader.get()) != ARCHIVE_OK) return 0;
        }
        if (!ReadEntries(reader.get(), kind, nxstring())) return 0;
        return encrypted_members_ ? norvex::kUnveloReadSomeEncrypted : norvex::kUnveloRead;
    }

private:
    // A compiled HTML help file through chmlib; false when it does not open as one.
    bool ReadHelpFile(const std::string& path) {
        const HelpFilePtr file(chm_open(path.c_str()));
        if (!file) return false;
        std::vector<chmUnitInfo> units;
        chm_enumerate(file.get(), CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES, CollectHelpFile, &units);
        for (chmUnitInfo& unit : units) {
            if (Stopped()) return false;
            unit.path[CHM_MAX_PATHLEN] = '\0';
            const nxstring name = DecodeMemberName(unit.path);
            if (name.empty()) continue;
            uint64_t next = 0;
            std::vector<unsigned char> buffer(64 * 1024);
            const BlockSource blocks = [&](const void** block, size_t* length, int64_t* offset) {
                if (next >= unit.length) return 0;
                const LONGINT64 read = chm_retrieve_object(file.get(), &unit, buffer.data(), next,
                                                           std::min<LONGINT64>(buffer.size(), unit.length - next));
                if (read <= 0) return -1;
                *block = buffer.data();
                *length = static_cast<size_t>(read);
                *offset = static_cast<int64_t>(next);
                next += static_cast<uint64_t>(read);
                return 1;
            };
            if (!Member(name, unit.length, blocks)) return false;
        }
        return true;
    }

    enum class ReadResult { kDone, kSkipped, kFailed };
    enum class BlockStep { kGoOn, kEnough, kFailed };

    bool Stopped() const { return request_.stop_flag != nullptr && request_.stop_flag->load() != 0; }

    bool ReadEntries(archive* reader, FormatKind kind, const nxstring& prefix) {
        for (bool first = true;; first = false) {
            if (Stopped()) return false;
            archive_entry* entry = nullptr;
            const int status = archive_read_next_header(reader, &entry);
            // A compression id reads an empty stream only when it really was compressed.
            if (status == ARCHIVE_EOF) {
                return !first || kind != FormatKind::kCompressedStream || archive_filter_code(reader, 0) != ARCHIVE_FILTER_NONE;
            }
            if (status < ARCHIVE_WARN) return false;
            // A compression id reads nothing that is not compressed with its filter.
            if (first && kind == FormatKind::kCompressedStream && archive_filter_code(reader, 0) == ARCHIVE_FILTER_NONE) {
                return false;
            }
            if (archive_entry_is_encrypted(entry)) {
                encrypted_members_ = true;   // passed over; the members after it are still read
                continue;
            }
            if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry) != nullptr ||
                archive_entry_symlink(entry) != nullptr) {
                continue;   // folders, devices and links are never written
            }
            const bool raw = archive_format(reader) == ARCHIVE_FORMAT_RAW;
            const char* bytes = archive_entry_pathname(entry);
            const nxstring name = raw ? StreamMemberName(request_.archive_name != nullptr ? request_.archive_name
                                                                                 : request_.archive_path)
                                      : DecodeMemberName(bytes != nullptr ? bytes : "");
            if (name.empty()) continue;
            if (kind == FormatKind::kDebian && IsDebianTar(name)) {
                if (!ReadDebianTar(reader, prefix + name + u'/')) return false;
                continue;
            }
            const uint64_t declared = archive_entry_size_is_set(entry) ? static_cast<uint64_t>(archive_entry_size(entry)) : 0;
            if (!Member(prefix + name, declared, LibarchiveBlocks(reader))) return false;
        }
    }

    static bool IsDebianTar(const nxstring& name) {
        return name.rfind(u"data.tar", 0) == 0 || name.rfind(u"control.tar", 0) == 0;
    }

    // A tar inside the ar archive, read straight from the outer reader.
    bool ReadDebianTar(archive* outer, const nxstring& prefix) {
        ArchivePtr inner(archive_read_new());
        if (!inner) return false;
        archive_read_support_filter_all(inner.get());
        archive_read_support_format_tar(inner.get());
        auto read = [](archive*, void* data, const void** block) -> la_ssize_t {
            size_t size = 0;
            int64_t offset = 0;
            const int status = archive_read_data_block(static_cast<archive*>(data), block, &size, &offset);
            if (status == ARCHIVE_EOF) return 0;
            return status < ARCHIVE_OK ? -1 : static_cast<la_ssize_t>(size);
        };
        if (archive_read_open(inner.get(), outer, nullptr, read, nullptr) != ARCHIVE_OK) return false;
        return ReadEntries(inner.get(), FormatKind::kContainer, prefix);
    }

    // Handles one regular member; false ends the whole request with failure.
    bool Member(const nxstring& member_path, uint64_t declared, const BlockSource& blocks) {
        const nxstring native = NativeSeparators(member_path);
        if (only_member_ != nullptr && native != only_member_) return true;
        if (!FilterTakes(request_.member_filter, native)) return true;
        if (declared > kMemberBound) return true;
        ++index_;
        if (mode_ == Mode::kTest) return true;
        UnveloMember record;
        CopyUnits(native, record.member_path, kMemberPathRoom);
        SetSize(record, declared);
        if (mode_ == Mode::kList) return Report(record);
        if (calls_ == nullptr) return Extract(blocks, record, member_path, {});
        return Offer(blocks, record, member_path);
    }

    static void SetSize(UnveloMember& record, uint64_t size) {
        record.size_low = static_cast<uint32_t>(size);
        record.size_high = static_cast<uint32_t>(size >> 32);
    }

    // Tells the request's callback about a member; one it skips is removed again.
    bool Report(UnveloMember& record) {
        if (request_.callback == nullptr) return true;
        const int answer = request_.callback(request_.context, 0, 0, &record);
        if (answer == norvex::kUnveloSkip && record.disk_path[0] != 0) unlink(Utf8(record.disk_path).c_str());
        return true;
    }

    // Writes the member (after the `prefix` of it read already) and reports it.
    bool Extract(const BlockSource& blocks, UnveloMember& record, const nxstring& member_path,
                 const std::vector<uint8_t>& prefix) {
        const nxstring disk = DiskPath(member_path);
        if (disk.empty()) return true;
        uint64_t size = 0;
        const ReadResult written = Write(blocks, disk, prefix, size);
        if (written == ReadResult::kSkipped) return true;
        if (written == ReadResult::kFailed) return false;
        CopyUnits(disk, record.disk_path, kDiskPathRoom);
        SetSize(record, size);
        return Report(record);
    }

    // A streamed request: the offer decides whether the member is skipped, written or handed over in memory.
    bool Offer(const BlockSource& blocks, UnveloMember& record, const nxstring& member_path) {
        int answer = calls_->offer(request_.context, &record);
        std::vector<uint8_t>& bytes = member_bytes_;
        bytes.clear();
        if (answer == norvex::kUnveloInMemory) {
            const ReadResult read = ReadToMemory(blocks, bytes);
            if (read == ReadResult::kFailed) return false;
            if (read == ReadResult::kSkipped) return true;
            if (bytes.size() <= calls_->memory_bound) {
                const size_t size = bytes.size();
                SetSize(record, size);
                bytes.resize(size + kMemoryPadding, 0);
                return calls_->member_bytes(request_.context, &record, bytes.data(), size) != 0;
            }
            SetSize(record, bytes.size());
            answer = calls_->offer(request_.context, &record);
        }
        if (answer != norvex::kUnveloTake) return true;
        return Extract(blocks, record, member_path, bytes);
    }

    // Reads the member's data into `bytes` up to one byte past the memory bound.
    ReadResult ReadToMemory(const BlockSource& blocks, std::vector<uint8_t>& bytes) {
        return ReadBlocks(blocks, [&](const void* block, size_t length, int64_t offset) {
            const uint64_t end = static_cast<uint64_t>(offset) + length;
            if (end > bytes.size()) bytes.resize(static_cast<size_t>(end), 0);
            std::copy_n(static_cast<const uint8_t*>(block), length, bytes.begin() + offset);
            return bytes.size() > calls_->memory_bound ? BlockStep::kEnough : BlockStep::kGoOn;
        });
    }

    static nxstring NativeSeparators(nxstring path) {
        while (!path.empty() && (path.front() == u'/' || path.front() == u'\\')) path.erase(path.begin());
        for (nxchar& c : path) {
            if (c == u'\\') c = norvex::kPathSeparator;
        }
        return path;
    }

    // Where the member goes: its plain components below the output folder, or a numbered name
    // in the output folder itself when those cannot be made or do not fit; empty when neither fits.
    nxstring DiskPath(const nxstring& member_path) const {
        const nxstring folder = request_.output_folder;
        if (folder.empty()) return nxstring();   // a streamed request names no folder yet
        const std::vector<nxstring> components = PlainComponents(member_path);
        if (!components.empty()) {
            nxstring path = folder;
            bool parents = true;
            for (size_t i = 0; i + 1 < components.size() && parents; ++i) {
                // The engine's clean-up leaves folders whose names begin with '.'.
                if (components[i][0] == u'.') path += u'_';
                path += components[i];
                parents = MakeFolder(path);
                path += norvex::kPathSeparator;
            }
            path += components.back();
            if (parents && path.size() < kDiskPathRoom && !Exists(path)) return path;
        }
        const size_t dot = member_path.rfind(u'.');
        nxstring ext = dot == nxstring::npos ? nxstring() : member_path.substr(dot);
        if (ext.find_first_of(u"/\\") != nxstring::npos) ext.clear();
        const std::string number = std::to_string(index_);
        nxstring path = folder + u"member" + nxstring(number.begin(), number.end()) + ext;
        return path.size() < kDiskPathRoom && !Exists(path) ? path : nxstring();
    }

    static bool MakeFolder(const nxstring& path) {
        const std::string native = Utf8(path);
        if (mkdir(native.c_str(), 0700) == 0) return true;
        struct stat status {};
        return errno == EEXIST && lstat(native.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
    }

    static bool Exists(const nxstring& path) {
        struct stat status {};
        return lstat(Utf8(path).c_str(), &status) == 0;
    }

    // Hands the member's data blocks to `take` until the data ends or `take` has enough; a member
    // past its bound is skipped, damage, the archive bound or a stop fail the request.
    template <typename Take>
    ReadResult ReadBlocks(const BlockSource& blocks, Take take) {
        for (;;) {
            const void* block = nullptr;
            size_t length = 0;
            int64_t offset = 0;
            const int status = blocks(&block, &length, &offset);
            if (status == 0) return ReadResult::kDone;
            if (status < 0 || Stopped() || offset < 0) return ReadResult::kFailed;
            if (static_cast<uint64_t>(offset) + length > kMemberBound) return ReadResult::kSkipped;
            if (written_ + length > archive_bound_) return ReadResult::kFailed;
            written_ += length;
            const BlockStep step = take(block, length, offset);
            if (step == BlockStep::kFailed) return ReadResult::kFailed;
            if (step == BlockStep::kEnough) return ReadResult::kDone;
        }
    }

    // Writes the member's data (its first bytes already read into `prefix`) to a new file.
    ReadResult Write(const BlockSource& blocks, const nxstring& disk, const std::vector<uint8_t>& prefix, uint64_t& size) {
        const std::string native = Utf8(disk);
        const int file = open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file < 0) return ReadResult::kSkipped;
        size = prefix.size();
        ReadResult result = WriteAt(file, prefix.data(), prefix.size(), 0) ? ReadResult::kDone : ReadResult::kFailed;
        if (result == ReadResult::kDone) {
            result = ReadBlocks(blocks, [&](const void* block, size_t length, int64_t offset) {
                if (!WriteAt(file, block, length, offset)) return BlockStep::kFailed;
                size = std::max<uint64_t>(size, static_cast<uint64_t>(offset) + length);
                return BlockStep::kGoOn;
            });
        }
        if (result == ReadResult::kDone && ftruncate(file, static_cast<off_t>(size)) != 0) result = ReadResult::kFailed;
        close(file);
        if (result != ReadResult::kDone) unlink(native.c_str());
        return result;
    }

    static bool WriteAt(int file, const void* block, size_t length, int64_t offset) {
        const char* data = static_cast<const char*>(block);
        while (length > 0) {
            const ssize_t done = pwrite(file, data, length, static_cast<off_t>(offset));
            if (done <= 0) return false;
            data += done;
            length -= static_cast<size_t>(done);
            offset += done;
        }
        return true;
    }

    const UnveloRequest& request_;
    const Mode mode_;
    const norvex::UnveloStreamCalls* const calls_;   // null: every taken member is written
    const nxchar* const only_member_;
    const uint64_t archive_bound_;
    uint64_t written_ = 0;
    uint64_t index_ = 0;
    std::vector<uint8_t> member_bytes_;   // the member read into memory, kept from member to member
    bool encrypted_members_ = false;
};

bool Valid(const UnveloRequest* request, Mode mode) {
    if (request == nullptr || request->record_size != sizeof(UnveloRequest) || request->archive_path == nullptr) {
        return false;
    }
    return mode != Mode::kExtract || request->output_folder != nullptr;
}

int Read(UnveloRequest* request, Mode mode, const nxchar* only_member,
         const norvex::UnveloStreamCalls* calls = nullptr) {
    if (!Valid(request, mode)) return 0;
    const Utf8LocaleScope locale;
    return Extraction(*request, mode, only_member, calls).Run();
}

bool ValidCalls(const norvex::UnveloStreamCalls* calls) {
    return calls != nullptr && calls->record_size == sizeof(norvex::UnveloStreamCalls) && calls->offer != nullptr &&
           calls->member_bytes != nullptr;
}

}  // namespace

}  // namespace unvelo

// 1 when the archive opens as the request's format and all its headers read.
UNVELO_EXPORT int E7zArchive(norvex::UnveloRequest* request) {
    return unvelo::Read(request, unvelo::Mode::kTest, nullptr);
}

// Writes the members the filter takes and tells the callback about each.
UNVELO_EXPORT int E7zExtract(norvex::UnveloRequest* request) {
    return unvelo::Read(request, unvelo::Mode::kExtract, nullptr);
}

// Tells the callback about the members the filter takes, writing nothing (empty disk paths).
UNVELO_EXPORT int E7zList(norvex::UnveloRequest* request) {
    return unvelo::Read(request, unvelo::Mode::kList, nullptr);
}

// Offers each member the filter takes before it is read, and writes or hands over in memory
// what the offer asks for (UnveloStreamCalls).
UNVELO_EXPORT int E7zStream(norvex::UnveloRequest* request, const norvex::UnveloStreamCalls* calls) {
    if (!unvelo::ValidCalls(calls)) return 0;
    return unvelo::Read(request, unvelo::Mode::kExtract, nullptr, calls);
}

// Writes only the member whose path inside the archive is `member_path`.
UNVELO_EXPORT int E7zExtractFile(norvex::UnveloRequest* request, const norvex::nxchar* member_path) {
    if (member_path == nullptr) return 0;
    return unvelo::Read(request, unvelo::Mode::kExtract, member_path);
}
