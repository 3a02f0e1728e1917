// iconv under the Windows code page numbers that mail carries, and UTF-16LE through the base library.
#include "code_page.h"

#include <errno.h>
#include <iconv.h>


#include "base/utf8.h"

namespace tessvar {

namespace {

std::string IconvName(unsigned code_page) {
    switch (code_page) {
        case 65001: return "UTF-8";
        case 936: return "GBK";
        case 54936: return "GB18030";
        case 950: return "BIG5";
        case 20127: return "ASCII";
        case 20866: return "KOI8-R";
        case 21866: return "KOI8-U";
        case 50220: case 50221: case 50222: return "ISO-2022-JP";
        case 51932: return "EUC-JP";
        case 51949: return "EUC-KR";
    }
    if (code_page >= 28591 && code_page <= 28606) return "ISO-8859-" + std::to_string(code_page - 28590);
    return "CP" + std::to_string(code_page);
}

}  // namespace

std::string CodePageToUtf8(std::string_view bytes, unsigned code_page) {
    iconv_t converter = iconv_open("UTF-8", IconvName(code_page).c_str());
    if (converter == reinterpret_cast<iconv_t>(-1)) converter = iconv_open("UTF-8", "CP1252");
    if (converter == reinterpret_cast<iconv_t>(-1)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() * 2);
    char* in = const_cast<char*>(bytes.data());
    size_t in_left = bytes.size();
    char block[4096];
    while (in_left > 0) {
        char* put = block;
        size_t put_left = sizeof(block);
        const size_t done = iconv(converter, &in, &in_left, &put, &put_left);
        out.append(block, static_cast<size_t>(put - block));
        if (done == static_cast<size_t>(-1) && errno != E2BIG) {
            out.push_back('?');   // an undecodable or cut sequence: one byte is given up
            ++in;
            --in_left;
            iconv(converter, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(converter);
    return out;
}

std::string Utf16LeToUtf8(std::string_view bytes) {
    size_t count = bytes.size() / 2;
    auto unit_at = [&](size_t i) {
        return static_cast<char32_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    };
    for (size_t i = 0; i < count; ++i) {
        if (unit_at(i) == 0) {
            count = i;
            break;
        }
    }
    return norvex::base::Utf16ToUtf8(count, unit_at);
}

}  // namespace tessvar
