// The archive library's platform seam on POSIX: UTF-8 paths, names in a UTF-8 locale of the thread.
#include <locale.h>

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

}  // namespace

int OpenArchiveFile(archive* reader, const nxstring& path) {
    return archive_read_open_filename(reader, Utf8(path).c_str(), 64 * 1024);
}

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
