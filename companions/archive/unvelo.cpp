// The archive library's entry points: each opens one archive with libarchive and hands its members to the caller.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "archive_access.h"
#include "base/utf8.h"
#include "protocol/archive_abi.h"
#include "format_readers.h"
#include "help_file.h"
#include "member_names.h"
#include "platform/output_file.h"
#include "platform/platform.h"

// The engine looks the entry points up by their plain names and calls them NORVEX_CALL
// (__stdcall on 32-bit Windows, where the link drops the @bytes suffix).
#if defined(_WIN32)
#define UNVELO_EXPORT extern "C" __declspec(dllexport)
#else
#define UNVELO_EXPORT extern "C" __attribute__((visibility("default")))
#endif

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

struct ArchiveDeleter {
    void operator()(archive* reader) const { archive_read_free(reader); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveDeleter>;

BlockSource LibarchiveBlocks(archive* reader) {
    return [reader](const void** block, size_t* length, int64_t* offset) {
        const int status = archive_read_data_block(reader, block, length, offset);
        if (status == ARCHIVE_EOF) return 0;
        return status < ARCHIVE_WARN ? -1 : 1;
    };
}

// The last component of a path without its last extension: the name of a single compressed file.
nxstring StreamMemberName(const nxstring& archive_path) {
    const size_t slash = archive_path.find_last_of(NX("/\\"));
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
        if (kind == FormatKind::kHelp) {
            // chmlib reads help files from disk only.
            return !in_memory && ReadHelpFile() ? norvex::kUnveloRead : 0;
        }
        if (in_memory) {
            if (calls_->archive_size == 0) return norvex::kUnveloRead;
            if (archive_read_open_memory(reader.get(), calls_->archive_bytes, calls_->archive_size) != ARCHIVE_OK) {
                return 0;
            }
        } else {
            const int opened = file.Open(reader.get(), request_.archive_path);
            if (opened == ARCHIVE_EOF) return norvex::kUnveloRead;
            if (opened != ARCHIVE_OK) return 0;
        }
        if (!ReadEntries(reader.get(), kind, nxstring())) return 0;
        return encrypted_members_ ? norvex::kUnveloReadSomeEncrypted : norvex::kUnveloRead;
    }

private:
    // A compiled HTML help file; false when it does not open as one.
    bool ReadHelpFile() {
        return unvelo::ReadHelpFile(request_.archive_path, [this](const nxstring& name, uint64_t size, const BlockSource& blocks) {
            return !Stopped() && Member(name, size, blocks);
        });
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
            const nxstring name = raw ? StreamMemberName(request_.archive_name != nullptr ? request_.archive_name
                                                                                 : request_.archive_path)
                                      : EntryName(entry);
            if (name.empty()) continue;
            if (kind == FormatKind::kDebian && IsDebianTar(name)) {
                if (!ReadDebianTar(reader, prefix + name + NX('/'))) return false;
                continue;
            }
            const uint64_t declared = archive_entry_size_is_set(entry) ? static_cast<uint64_t>(archive_entry_size(entry)) : 0;
            if (!Member(prefix + name, declared, LibarchiveBlocks(reader))) return false;
        }
    }

    static bool IsDebianTar(const nxstring& name) {
        return name.rfind(NX("data.tar"), 0) == 0 || name.rfind(NX("control.tar"), 0) == 0;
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
        if (answer == norvex::kUnveloSkip && record.disk_path[0] != 0) norvex::platform::DeleteFile(record.disk_path);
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
        if (ext.find_first_of(NX("/\\")) != nxstring::npos) ext.clear();
        const std::string number = std::to_string(index_);
        nxstring path = folder + NX("member") + nxstring(number.begin(), number.end()) + ext;
        return path.size() < kDiskPathRoom && !Exists(path) ? path : nxstring();
    }

    static bool MakeFolder(const nxstring& path) {
        const int error = norvex::platform::CreateFolder(path);
        if (error == 0) return true;
        const norvex::platform::FileStatus status = norvex::platform::GetFileStatus(path);
        return error == norvex::platform::kErrorAlreadyExists && status.is_directory && !status.is_symlink;
    }

    static bool Exists(const nxstring& path) { return norvex::platform::GetFileStatus(path).exists; }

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

    // Writes the member's data (its first bytes already read into `prefix`) to a new file; one that
    // is skipped or fails is removed. Blocks come in increasing offsets; the holes between them
    // (sparse members) are written as zeros.
    ReadResult Write(const BlockSource& blocks, const nxstring& disk, const std::vector<uint8_t>& prefix, uint64_t& size) {
        norvex::platform::OutputFile file;
        if (file.Create(disk) != 0) return ReadResult::kSkipped;
        size = prefix.size();
        ReadResult result = prefix.empty() || file.Write(prefix.data(), prefix.size()) == 0 ? ReadResult::kDone
                                                                                            : ReadResult::kFailed;
        if (result == ReadResult::kDone) {
            result = ReadBlocks(blocks, [&](const void* block, size_t length, int64_t offset) {
                const uint64_t at = static_cast<uint64_t>(offset);
                if (at < size || !WriteZeros(file, at - size) || file.Write(block, length) != 0) return BlockStep::kFailed;
                size = at + length;
                return BlockStep::kGoOn;
            });
        }
        if (file.Close() != 0) result = ReadResult::kFailed;
        if (result != ReadResult::kDone) norvex::platform::DeleteFile(disk);
        return result;
    }

    static bool WriteZeros(norvex::platform::OutputFile& file, uint64_t count) {
        static const char zeros[64 * 1024] = {};
        while (count > 0) {
            const size_t length = static_cast<size_t>(std::min<uint64_t>(count, sizeof(zeros)));
            if (file.Write(zeros, length) != 0) return false;
            count -= length;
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
    const NameScope names;
    return Extraction(*request, mode, only_member, calls).Run();
}

bool ValidCalls(const norvex::UnveloStreamCalls* calls) {
    return calls != nullptr && calls->record_size == sizeof(norvex::UnveloStreamCalls) && calls->offer != nullptr &&
           calls->member_bytes != nullptr;
}

}  // namespace

}  // namespace unvelo

// 1 when the archive opens as the request's format and all its headers read.
UNVELO_EXPORT int NORVEX_CALL E7zArchive(norvex::UnveloRequest* request) {
    return unvelo::Read(request, unvelo::Mode::kTest, nullptr);
}

// Writes the members the filter takes and tells the callback about each.
UNVELO_EXPORT int NORVEX_CALL E7zExtract(norvex::UnveloRequest* request) {
    return unvelo::Read(request, unvelo::Mode::kExtract, nullptr);
}

// Tells the callback about the members the filter takes, writing nothing (empty disk paths).
UNVELO_EXPORT int NORVEX_CALL E7zList(norvex::UnveloRequest* request) {
    return unvelo::Read(request, unvelo::Mode::kList, nullptr);
}

// Offers each member the filter takes before it is read, and writes or hands over in memory
// what the offer asks for (UnveloStreamCalls).
UNVELO_EXPORT int NORVEX_CALL E7zStream(norvex::UnveloRequest* request, const norvex::UnveloStreamCalls* calls) {
    if (!unvelo::ValidCalls(calls)) return 0;
    return unvelo::Read(request, unvelo::Mode::kExtract, nullptr, calls);
}

// Writes only the member whose path inside the archive is `member_path`.
UNVELO_EXPORT int NORVEX_CALL E7zExtractFile(norvex::UnveloRequest* request, const norvex::nxchar* member_path) {
    if (member_path == nullptr) return 0;
    return unvelo::Read(request, unvelo::Mode::kExtract, member_path);
}
