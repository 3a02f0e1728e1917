// The archive library's entry points: each opens one archive with libarchive and hands its members to the caller.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "archive_access.h"
#include "base/utf8.h"
#include "companion/unvelo_abi.h"
#include "format_readers.h"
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

enum class Mode { kTest, kList, kExtract };

struct ArchiveDeleter {
    void operator()(archive* reader) const { archive_read_free(reader); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveDeleter>;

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
    Extraction(const UnveloRequest& request, Mode mode, const nxchar* only_member)
        : request_(request),
          mode_(mode),
          only_member_(only_member),
          archive_bound_(request.byte_limit != 0 ? request.byte_limit : kDefaultArchiveBound) {}

    // 1 when every header and every taken member was read; 0 for a wrong format, damage,
    // encryption, the archive bound or a stop.
    int Run() {
        ArchivePtr reader(archive_read_new());
        if (!reader) return 0;
        const FormatKind kind = EnableFormat(reader.get(), request_.format_id);
        if (kind == FormatKind::kNone) return 0;
        if (OpenArchiveFile(reader.get(), request_.archive_path) != ARCHIVE_OK) return 0;
        return ReadEntries(reader.get(), kind, nxstring()) ? 1 : 0;
    }

private:
    bool Stopped() const { return request_.stop_flag != nullptr && request_.stop_flag->load() != 0; }

    bool ReadEntries(archive* reader, FormatKind kind, const nxstring& prefix) {
        for (bool first = true;; first = false) {
            if (Stopped()) return false;
            archive_entry* entry = nullptr;
            const int status = archive_read_next_header(reader, &entry);
            if (status == ARCHIVE_EOF) return !first || kind != FormatKind::kCompressedStream;
            if (status < ARCHIVE_WARN) return false;
            // A compression id reads nothing that is not compressed with its filter.
            if (first && kind == FormatKind::kCompressedStream && archive_filter_code(reader, 0) == ARCHIVE_FILTER_NONE) {
                return false;
            }
            if (archive_entry_is_encrypted(entry)) return false;
            if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry) != nullptr ||
                archive_entry_symlink(entry) != nullptr) {
                continue;   // folders, devices and links are never written
            }
            const bool raw = archive_format(reader) == ARCHIVE_FORMAT_RAW;
            const nxstring name = raw ? StreamMemberName(request_.archive_path) : EntryName(entry);
            if (name.empty()) continue;
            if (kind == FormatKind::kDebian && IsDebianTar(name)) {
                if (!ReadDebianTar(reader, prefix + name + NX('/'))) return false;
                continue;
            }
            if (!Member(reader, entry, prefix + name)) return false;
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
    bool Member(archive* reader, archive_entry* entry, const nxstring& member_path) {
        const nxstring native = NativeSeparators(member_path);
        if (only_member_ != nullptr && native != only_member_) return true;
        if (!FilterTakes(request_.member_filter, native)) return true;
        const uint64_t declared = archive_entry_size_is_set(entry) ? static_cast<uint64_t>(archive_entry_size(entry)) : 0;
        if (declared > kMemberBound) return true;
        ++index_;
        if (mode_ == Mode::kTest) return true;
        UnveloMember record;
        CopyUnits(native, record.member_path, kMemberPathRoom);
        uint64_t size = declared;
        if (mode_ == Mode::kExtract) {
            const nxstring disk = DiskPath(member_path);
            if (disk.empty()) return true;
            const WriteResult written = Write(reader, disk, size);
            if (written == WriteResult::kSkipped) return true;
            if (written == WriteResult::kFailed) return false;
            CopyUnits(disk, record.disk_path, kDiskPathRoom);
        }
        record.size_low = static_cast<uint32_t>(size);
        record.size_high = static_cast<uint32_t>(size >> 32);
        if (request_.callback == nullptr) return true;
        const int answer = request_.callback(request_.context, 0, 0, &record);
        if (answer == norvex::kUnveloSkip && mode_ == Mode::kExtract) norvex::platform::DeleteFile(record.disk_path);
        return true;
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

    enum class WriteResult { kWritten, kSkipped, kFailed };

    // Writes the member's data to a new file; a member past its bound is removed and skipped,
    // damage, the archive bound or a stop fail the request. Blocks come in increasing offsets;
    // the holes between them (sparse members) are written as zeros.
    WriteResult Write(archive* reader, const nxstring& disk, uint64_t& size) {
        norvex::platform::OutputFile file;
        if (file.Create(disk) != 0) return WriteResult::kSkipped;
        WriteResult result = WriteResult::kWritten;
        size = 0;
        for (;;) {
            const void* block = nullptr;
            size_t length = 0;
            int64_t offset = 0;
            const int status = archive_read_data_block(reader, &block, &length, &offset);
            if (status == ARCHIVE_EOF) break;
            if (status < ARCHIVE_WARN || Stopped() || offset < 0 || static_cast<uint64_t>(offset) < size) {
                result = WriteResult::kFailed;
                break;
            }
            const uint64_t end = static_cast<uint64_t>(offset) + length;
            if (end > kMemberBound) {
                result = WriteResult::kSkipped;
                break;
            }
            if (written_ + length > archive_bound_) {
                result = WriteResult::kFailed;
                break;
            }
            if (!WriteZeros(file, static_cast<uint64_t>(offset) - size) || file.Write(block, length) != 0) {
                result = WriteResult::kFailed;
                break;
            }
            written_ += length;
            size = end;
        }
        if (file.Close() != 0) result = WriteResult::kFailed;
        if (result != WriteResult::kWritten) norvex::platform::DeleteFile(disk);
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
    const nxchar* const only_member_;
    const uint64_t archive_bound_;
    uint64_t written_ = 0;
    uint64_t index_ = 0;
};

bool Valid(const UnveloRequest* request, Mode mode) {
    if (request == nullptr || request->record_size != sizeof(UnveloRequest) || request->archive_path == nullptr) {
        return false;
    }
    return mode != Mode::kExtract || request->output_folder != nullptr;
}

int Read(UnveloRequest* request, Mode mode, const nxchar* only_member) {
    if (!Valid(request, mode)) return 0;
    const NameScope names;
    return Extraction(*request, mode, only_member).Run();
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

// Writes only the member whose path inside the archive is `member_path`.
UNVELO_EXPORT int NORVEX_CALL E7zExtractFile(norvex::UnveloRequest* request, const norvex::nxchar* member_path) {
    if (member_path == nullptr) return 0;
    return unvelo::Read(request, unvelo::Mode::kExtract, member_path);
}
