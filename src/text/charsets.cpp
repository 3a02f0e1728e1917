// MIME charset names mapped to the code pages the platform decodes, and the decoding itself.
#include "text/charsets.h"

#include <cstdint>
#include <cstring>

#include "base/wide_decode.h"
#include "platform/platform.h"

namespace norvex {

namespace {

// Finds a code page number for a charset name and turns bytes in a code page into UTF-16 text.
// CodePageOfCharset lowers the name, looks it up in the alias table and then tries the numbered
// ISO and Windows families. Its result can go straight into DecodeText, which fails on the 0 that
// stands for an unknown name. Nothing is kept between calls except the constant table.
constexpr unsigned kGb18030CodePage = 54936;

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    }
    return lower;
}

// The number after `prefix` when `name` is `prefix` and a decimal number, else -1.
int NumberAfter(const std::string& name, const char* prefix) {
    const size_t length = std::strlen(prefix);
    // At most four digits may follow the prefix, so the number stays below 10000 and cannot
    // overflow. A bare prefix such as "cp" is refused too.
    if (name.size() <= length || name.size() > length + 4 || name.compare(0, length, prefix) != 0) return -1;
    int number = 0;
    for (size_t i = length; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return -1;
        number = number * 10 + (name[i] - '0');
    }
    return number;
}

// ISO-8859-<part> as its Windows code page; 0 for the parts Windows has none for.
unsigned IsoCodePage(int part) {
    if (part >= 1 && part <= 9) return 28590 + static_cast<unsigned>(part);
    if (part == 13) return 28603;
    if (part == 15) return 28605;
    return 0;
}

}  // namespace

unsigned CodePageOfCharset(std::string_view charset) {
    const std::string name = Lower(charset);
    struct Alias {
        const char* name;
        unsigned code_page;
    };
    static const Alias kAliases[] = {
        {"utf-8", 65001},        {"utf8", 65001},          {"us-ascii", 20127},
        {"ascii", 20127},        {"gb2312", 936},          {"gbk", 936},
        {"cp936", 936},          {"x-gbk", 936},           {"euc-cn", 936},
        {"windows-936", 936},    {"gb18030", kGb18030CodePage}, {"big5", 950},
        {"cp950", 950},          {"x-x-big5", 950},        {"latin1", 28591},
        {"koi8-r", 20866},       {"koi8-u", 21866},        {"shift_jis", 932},
        {"sjis", 932},           {"cp932", 932},           {"euc-kr", 949},
        {"ks_c_5601-1987", 949}, {"cp949", 949},           {"utf-16le", kUtf16LeCodePage},
    };
    for (const Alias& alias : kAliases) {
        if (name == alias.name) return alias.code_page;
    }
    for (const char* prefix : {"iso-8859-", "iso8859-", "iso_8859-"}) {
        const int part = NumberAfter(name, prefix);
        // Once a prefix and number match, the search ends here even without a code page:
        // "iso-8859-10" gives part 10 and returns 0.
        if (part >= 0) return IsoCodePage(part);
    }
    for (const char* prefix : {"windows-", "cp"}) {
        const int number = NumberAfter(name, prefix);
        // "windows-1251" gives 1251, while "cp437" lies outside the range and ends as 0.
        if (number >= 1250 && number <= 1258) return static_cast<unsigned>(number);
    }
    return 0;
}

bool DecodeText(unsigned code_page, std::string_view bytes, nxstring& out) {
    out.clear();
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    if (code_page == kUtf16LeCodePage) {
        out.resize(bytes.size() / 2);
        for (size_t i = 0; i < out.size(); ++i) {
            // The low byte comes first: 2D 4E becomes 0x4E2D. Surrogate halves are copied as they
            // stand.
            out[i] = static_cast<nxchar>(data[2 * i] | (data[2 * i + 1] << 8));
        }
        return true;
    }
    if (code_page == kUtf8OrAnsi) {
        // This has to run before the ANSI test below, because it may turn the choice into
        // kAnsiCodePage.
        code_page = base::ClassifyBytes(data, bytes.size()) == base::ByteText::kOther ? kAnsiCodePage : 65001;
    }
    if (code_page == kAnsiCodePage) {
        out.resize(bytes.size());
        size_t units = 0;
        // The buffer holds one unit per input byte and is cut afterwards to the units really
        // written.
        const bool ok = platform::DecodeToWide(platform::CodePage::Ansi, data, bytes.size(), &out[0], units);
        out.resize(ok ? units : 0);
        return ok;
    }
    if (code_page == 0) return false;
    if (platform::DecodeCodePage(code_page, data, bytes.size(), out)) return true;
    // A platform without GB18030 (Wine) still reads its one- and two-byte forms, which are GBK's.
    return code_page == kGb18030CodePage && platform::DecodeCodePage(936, data, bytes.size(), out);
}

}  // namespace norvex
