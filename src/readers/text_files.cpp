// The whole-file handlers: text, HTML and XML files decoded to UTF-16 in the text modes asked for.
#include <limits>
#include <new>

#include "match/match_mode.h"
#include "platform/platform.h"
#include "readers/text_readers.h"
#include "text/convert.h"

namespace norvex {

namespace {

constexpr uint32_t kTextUtf8 = MATCH_UTF8;    // text mode bit: decode as UTF-8
constexpr uint32_t kTextAnsi = MATCH_ANSI;    // decode in the ANSI code page
constexpr uint32_t kTextUtf16 = MATCH_UTF16;  // the bytes are UTF-16 already

// Largest file the whole-file handlers hold: the size is a 32-bit value and the
// buffer adds up to 4607 bytes of zero padding.
constexpr uint64_t kLargestWholeFile = std::numeric_limits<uint32_t>::max() - 8192u;

const char* AsText(const WholeFile& file) { return reinterpret_cast<const char*>(file.data()); }

// Matches the file's own bytes as UTF-16.
int MatchRawUtf16(TextSink& sink, const WholeFile& file) {
    if (file.size == 0) return 0;
    return sink.Match(file.data(), file.size, MATCH_UTF16) != 0 ? 1 : 0;
}

}  // namespace

bool ReadWholeFile(const nxstring& path, WholeFile& file) {
    file.buffer.clear();
    file.size = 0;
    platform::InputFile input;
    if (input.Open(path) != 0) return false;
    const int64_t size = input.Size();
    if (size < 0 || static_cast<uint64_t>(size) > kLargestWholeFile) return false;
    const size_t capacity = (static_cast<size_t>(size) + 4607u) / 4096u * 4096u;
    try {
        file.buffer.assign(capacity, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    int64_t total = 0;
    while (total < size) {
        const int64_t n = input.Read(file.buffer.data() + total, static_cast<size_t>(size - total));
        if (n <= 0) break;
        total += n;
    }
    if (total != size) {
        file.buffer.clear();
        file.buffer.shrink_to_fit();
        return false;
    }
    file.size = static_cast<uint32_t>(size);
    return true;
}

int ScanFileDataTXT(TextSink& sink, const nxstring& path, uint32_t text_mode) {
    WholeFile file;
    if (!ReadWholeFile(path, file) || file.size == 0) return 0;
    if ((text_mode & kTextUtf8) != 0 && MatchWideString(sink, Utf8ToWide(AsText(file)).c_str())) return 1;
    if ((text_mode & kTextAnsi) != 0 && MatchWideString(sink, AnsiToWide(AsText(file)).c_str())) return 1;
    if ((text_mode & kTextUtf16) != 0 && MatchRawUtf16(sink, file)) return 1;
    return 0;
}

int ScanFileDataHTM(TextSink& sink, const nxstring& path, uint32_t text_mode) {
    WholeFile file;
    if (!ReadWholeFile(path, file) || file.size == 0) return 0;
    const bool any = (text_mode & 0xFF) == 0;
    if ((any || (text_mode & kTextUtf8) != 0) && MatchWideString(sink, Utf8ToWide(AsText(file)).c_str())) {
        return 1;
    }
    if ((any || (text_mode & kTextUtf16) != 0) && MatchRawUtf16(sink, file)) return 1;
    if (any || (text_mode & kTextAnsi) != 0) return MatchWideString(sink, AnsiToWide(AsText(file)).c_str());
    return 0;
}

int ScanFileDataXML(TextSink& sink, const nxstring& path) {
    WholeFile file;
    if (ReadWholeFile(path, file) && file.size != 0 &&
        MatchWideString(sink, Utf8ToWide(AsText(file)).c_str())) {
        return 1;
    }
    return MatchRawUtf16(sink, file);
}

}  // namespace norvex
