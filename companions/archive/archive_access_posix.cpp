// The archive library's platform seam on POSIX: UTF-8 paths, names in a UTF-8 locale of the thread.
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "archive_access.h"
#include "base/utf8.h"
#include "member_names.h"

namespace unvelo {

using norvex::nxstring;

namespace {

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

locale_t Utf8Locale() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    return locale;
}

la_ssize_t ReadFile(archive*, void* data, const void** block) {
    thread_local std::vector<char> buffer(64 * 1024);
    const int descriptor = *static_cast<int*>(data);
    for (;;) {
        const ssize_t got = read(descriptor, buffer.data(), buffer.size());
        if (got >= 0 || errno != EINTR) {
            *block = buffer.data();
            return got;
        }
    }
}

la_int64_t SkipFile(archive*, void* data, la_int64_t request) {
    return lseek(*static_cast<int*>(data), request, SEEK_CUR) < 0 ? 0 : request;
}

la_int64_t SeekFile(archive*, void* data, la_int64_t offset, int whence) {
    const off_t at = lseek(*static_cast<int*>(data), offset, whence);
    return at < 0 ? ARCHIVE_FATAL : at;
}

}  // namespace

ArchiveFile::~ArchiveFile() {
    if (descriptor_ >= 0) close(descriptor_);
}

int ArchiveFile::Open(archive* reader, const nxstring& path) {
    descriptor_ = open(Utf8(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor_ < 0) return ARCHIVE_FATAL;
    struct stat status {};
    if (fstat(descriptor_, &status) == 0 && S_ISREG(status.st_mode) && status.st_size == 0) return ARCHIVE_EOF;
    archive_read_set_callback_data(reader, &descriptor_);
    archive_read_set_read_callback(reader, &ReadFile);
    archive_read_set_skip_callback(reader, &SkipFile);
    archive_read_set_seek_callback(reader, &SeekFile);
    return archive_read_open1(reader);
}

std::string NarrowPath(const nxstring& path) { return Utf8(path); }

nxstring EntryName(archive_entry* entry) {
    const char* bytes = archive_entry_pathname(entry);
    return DecodeMemberName(bytes != nullptr ? bytes : "");
}

// Names come out of libarchive in the thread's locale; a UTF-8 one keeps non-ASCII names intact.
NameScope::NameScope() : previous_(Utf8Locale() != nullptr ? uselocale(Utf8Locale()) : nullptr) {}

NameScope::~NameScope() {
    if (previous_ != nullptr) uselocale(static_cast<locale_t>(previous_));
}

}  // namespace unvelo
