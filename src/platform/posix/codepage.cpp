// POSIX code-page conversions: decoding by our own decoders (tables taken from iconv), UTF-8 encoding by our own encoder, ANSI encoding through iconv.
#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "base/wide_decode.h"
#include "platform/platform.h"

namespace norvex {

namespace platform {
namespace {

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// The byte order is named outright so that iconv writes no byte-order mark. Its output bytes can
// then be copied straight into native 16-bit units.
constexpr const char* kWideCharset = "UTF-16LE";
#else
constexpr const char* kWideCharset = "UTF-16BE";
#endif

// Pages outside the two special cases get a name built from the number, so 1252 becomes "CP1252".
// Whether iconv knows that name only shows when iconv_open is called with it.
std::string AnsiCharset() {
    switch (AnsiCodePage()) {
        case 936: return "GBK";
        case 65001: return "UTF-8";
        default: return "CP" + std::to_string(AnsiCodePage());
    }
}

std::string CharsetOf(CodePage page) { return page == CodePage::Utf8 ? "UTF-8" : AnsiCharset(); }

// How many input bytes a rejected character spans and what stands in its place.
struct Replacement {
    size_t skip;
    std::string text;  // in the output charset
};

using ReplacementRule = Replacement (*)(const unsigned char* in, size_t available);

// Gives up a single byte, so decoding resumes at the very next one. The question mark is returned
// as the two raw bytes of a native UTF-16 unit, which means this rule only suits conversions whose
// target is kWideCharset.
Replacement ReplaceAnsiInput(const unsigned char*, size_t) {
    const char16_t question = u'?';
    return {1, std::string(reinterpret_cast<const char*>(&question), sizeof question)};
}

// Wide input: a surrogate pair counts as one character; a lone surrogate is one unit.
size_t WideCharacterBytes(const unsigned char* in, size_t available) {
    // Needs at least two readable bytes at `in`. The units are copied out with memcpy because a
    // byte pointer promises no alignment. For D83D DE00 the result is 4, while D83D followed by
    // 0041 gives 2, so the 0041 is still converted.
    char16_t first, second;
    std::memcpy(&first, in, sizeof first);
    if (first >= 0xD800 && first <= 0xDBFF && available >= 4) {
        std::memcpy(&second, in + 2, sizeof second);
        if (second >= 0xDC00 && second <= 0xDFFF) return 4;
    }
    return 2;
}

Replacement ReplaceWideForAnsi(const unsigned char* in, size_t available) {
    return {WideCharacterBytes(in, available), "?"};
}

// The iconv descriptors a thread has opened, kept for its next conversions
// (opening one costs far more than converting a keyword), each back in its
// initial state between conversions.
class OpenConverters {
public:
    OpenConverters() = default;
    OpenConverters(const OpenConverters&) = delete;
    OpenConverters& operator=(const OpenConverters&) = delete;
    ~OpenConverters() {
        for (const Entry& entry : entries_) iconv_close(entry.cd);
    }

    // The descriptor from `from` to `to`, or (iconv_t)-1 when iconv has none.
    iconv_t Get(const std::string& from, const std::string& to) {
        for (const Entry& entry : entries_) {
            if (entry.from == from && entry.to == to) return entry.cd;
        }
        const iconv_t cd = iconv_open(to.c_str(), from.c_str());
        if (cd != reinterpret_cast<iconv_t>(-1)) entries_.push_back(Entry{from, to, cd});
        return cd;
    }

private:
    struct Entry {
        std::string from, to;
        iconv_t cd;
    };
    std::vector<Entry> entries_;
};

// Converts `length` bytes; characters iconv rejects go through `rule`.
// False when the conversion cannot be set up at all.
bool Convert(const std::string& from, const std::string& to, const char* input, size_t length,
             ReplacementRule rule, std::string& out) {
    out.clear();
    thread_local OpenConverters converters;
    iconv_t cd = converters.Get(from, to);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;

    char* in = const_cast<char*>(input);
    size_t in_left = length;
    std::string buffer(length * 4 + 16, '\0');
    bool ok = true;
    while (in_left > 0) {
        char* out_pointer = &buffer[0];
        size_t out_left = buffer.size();
        const size_t result = iconv(cd, &in, &in_left, &out_pointer, &out_left);
        out.append(buffer.data(), buffer.size() - out_left);
        if (result != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) continue;
        if (errno != EILSEQ && errno != EINVAL) {
            ok = false;
            break;
        }
        const Replacement replacement = rule(reinterpret_cast<const unsigned char*>(in), in_left);
        const size_t skip = replacement.skip < in_left ? replacement.skip : in_left;
        out += replacement.text;
        in += skip;
        in_left -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial shift state
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // ready for the next conversion
    if (!ok) out.clear();
    return ok;
}

// One or two ANSI bytes through iconv: the unit they decode to, kNone when
// iconv rejects them, kIncomplete when they begin a longer character.
constexpr char32_t kIncomplete = 0x110000;
// Like kIncomplete, this lies above U+10FFFF, the last code point, so neither can be mistaken for
// a decoded unit.
constexpr char32_t kUnusable = 0x110001;   // anything a table cannot hold

char32_t DecodeWithIconv(iconv_t cd, const unsigned char* bytes, size_t length) {
    char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes));
    size_t in_left = length;
    char16_t units[4];
    char* out = reinterpret_cast<char*>(units);
    size_t out_left = sizeof units;
    const size_t result = iconv(cd, &in, &in_left, &out, &out_left);
    // Saved first, since the reset call on the next line may overwrite errno.
    const int error = errno;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (result == static_cast<size_t>(-1)) {
        if (error == EILSEQ) return base::TableDecoder::kNone;
        // Only an untouched input marks a lead byte. If iconv consumed something before running
        // short, the bytes were not one character.
        return error == EINVAL && in_left == length ? kIncomplete : kUnusable;
    }
    // Accepts exactly one unit: of the 8 bytes in `units`, 6 must be left. A surrogate pair leaves
    // 4 and is therefore unusable.
    return in_left == 0 && out_left == sizeof units - sizeof(char16_t) ? units[0] : kUnusable;
}

// The ANSI code page as a table, read out of iconv once; null when the code
// page has characters a one- and two-byte table cannot hold.
std::unique_ptr<base::TableDecoder> ReadAnsiTable() {
    iconv_t cd = iconv_open(kWideCharset, AnsiCharset().c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
    auto table = std::make_unique<base::TableDecoder>(u'?');
    bool usable = true;
    for (unsigned lead = 0; lead < 256 && usable; ++lead) {
        unsigned char pair[2] = {static_cast<unsigned char>(lead), 0};
        const char32_t single = DecodeWithIconv(cd, pair, 1);
        // A byte that iconv rejects is simply left unset in the table, whereas an unusable one
        // ends the scan through the loop condition.
        if (single == kUnusable || single == base::TableDecoder::kNone) {
            usable = single != kUnusable;
            continue;
        }
        if (single != kIncomplete) {
            table->SetSingle(pair[0], static_cast<char16_t>(single));
            continue;
        }
        // The byte alone was incomplete, so each possible second byte is tried with it.
        for (unsigned trail = 0; trail < 256 && usable; ++trail) {
            pair[1] = static_cast<unsigned char>(trail);
            const char32_t unit = DecodeWithIconv(cd, pair, 2);
            // Still incomplete after two bytes means a character of three or more, which rules out
            // the table as a whole.
            if (unit == kUnusable || unit == kIncomplete) usable = false;
            if (unit < kIncomplete && unit != base::TableDecoder::kNone) {
                table->SetPair(pair[0], pair[1], static_cast<char16_t>(unit));
            }
        }
    }
    iconv_close(cd);
    return usable ? std::move(table) : nullptr;
}

const base::TableDecoder* AnsiTable() {
    // Initialised once, even with several threads calling. A null result is kept too, so a failed
    // read is not tried again.
    static const std::unique_ptr<base::TableDecoder> table = ReadAnsiTable();
    return table.get();
}

}  // namespace

unsigned AnsiCodePage() { return NORVEX_ANSI_CODEPAGE; }

// `out` must have room for `length` units, as no capacity is passed to the decoders. On failure
// `units` stays 0.
bool DecodeToWide(CodePage page, const uint8_t* bytes, size_t length, nxchar* out, size_t& units) {
    units = 0;
    if (page == CodePage::Utf8 || AnsiCodePage() == 65001) {
        units = base::DecodeUtf8(bytes, length, out);
        return true;
    }
    if (const base::TableDecoder* table = AnsiTable()) {
        units = table->Decode(bytes, length, out);
        return true;
    }
    // Reached only when the code page did not fit a table. The result is built aside and its size
    // checked before anything is copied to `out`.
    std::string wide;
    if (!Convert(AnsiCharset(), kWideCharset, reinterpret_cast<const char*>(bytes), length, ReplaceAnsiInput,
                 wide) ||
        wide.size() > length * sizeof(nxchar)) {
        return false;
    }
    units = wide.size() / sizeof(nxchar);
    std::memcpy(out, wide.data(), wide.size());
    return true;
}

bool MultiByteToWide(CodePage page, const char* text, nxstring& out) {
    out.clear();
    if (text == nullptr) return false;
    const size_t length = std::strlen(text);
    // One unit per input byte is enough: a four-byte UTF-8 character, for example, becomes two
    // units. The string is cut to the real count afterwards.
    out.resize(length);
    size_t units = 0;
    const bool ok = DecodeToWide(page, reinterpret_cast<const uint8_t*>(text), length, &out[0], units);
    out.resize(ok ? units : 0);
    return ok;
}

bool WideToMultiByte(CodePage page, const nxchar* text, std::string& out) {
    out.clear();
    if (text == nullptr) return false;
    size_t units = 0;
    while (text[units] != 0) ++units;
    const std::string charset = CharsetOf(page);
    // Comparing the charset instead of `page` also sends an ANSI code page of 65001 to our own
    // encoder.
    if (charset == "UTF-8") {
        // Our own encoder: an unpaired surrogate becomes U+FFFD, as iconv's rejection did.
        out = base::Utf16ToUtf8(units, [text](size_t i) { return static_cast<char32_t>(text[i]); });
        return true;
    }
    return Convert(kWideCharset, charset, reinterpret_cast<const char*>(text), units * sizeof(nxchar),
                   ReplaceWideForAnsi, out);
}

namespace {

// iconv's name of a Windows code page; empty when we know none.
std::string IconvCharset(unsigned code_page) {
    switch (code_page) {
        case 936: return "GBK";
        case 54936: return "GB18030";
        case 950: return "CP950";
        case 932: return "CP932";
        case 949: return "CP949";
        case 10000: return "MACINTOSH";
        case 20127: return "ASCII";
        case 20866: return "KOI8-R";
        case 21866: return "KOI8-U";
        case 50220: case 50221: case 50222: return "ISO-2022-JP";
        case 51932: return "EUC-JP";
        case 51949: return "EUC-KR";
        case 28603: return "ISO-8859-13";
        case 28605: return "ISO-8859-15";
        default: break;
    }
    // 28591 gives ISO-8859-1 and 28599 gives ISO-8859-9. Parts 13 and 15 lie outside this range
    // and are listed above.
    if (code_page >= 28591 && code_page <= 28599) return "ISO-8859-" + std::to_string(code_page - 28590);
    if (code_page >= 1250 && code_page <= 1258) return "CP" + std::to_string(code_page);
    return std::string();
}

}  // namespace

bool DecodeCodePage(unsigned code_page, const uint8_t* bytes, size_t length, nxstring& out) {
    out.clear();
    // These two pages share the decoders of DecodeToWide, including the cached ANSI table. Other
    // pages open an iconv conversion on each call.
    if (code_page == 65001 || code_page == AnsiCodePage()) {
        out.resize(length);
        size_t units = 0;
        const bool ok = DecodeToWide(code_page == 65001 ? CodePage::Utf8 : CodePage::Ansi, bytes, length,
                                     &out[0], units);
        out.resize(ok ? units : 0);
        return ok;
    }
    const std::string charset = IconvCharset(code_page);
    std::string wide;
    if (charset.empty() ||
        !Convert(charset, kWideCharset, reinterpret_cast<const char*>(bytes), length, ReplaceAnsiInput, wide)) {
        return false;
    }
    // Sized from the converted bytes, so this path does not depend on one unit per input byte.
    out.resize(wide.size() / sizeof(nxchar));
    if (!out.empty()) std::memcpy(&out[0], wide.data(), out.size() * sizeof(nxchar));
    return true;
}

}  // namespace platform

}  // namespace norvex
