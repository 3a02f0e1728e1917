// libFuzzer target: the UTF-8 and ANSI (GBK) byte decoders and the UTF-8 encoder against iconv, and the byte-class check against the UTF-8 decoding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/wide_decode.h"
#include "platform/platform.h"
#include "support/iconv_reference.h"

using namespace norvex;

namespace {

std::u16string Decode(platform::CodePage page, const uint8_t* data, size_t size) {
    std::u16string out(size, u'\0');
    size_t units = 0;
    if (!platform::DecodeToWide(page, data, size, &out[0], units) || units > size) std::abort();
    out.resize(units);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::u16string utf8 = Decode(platform::CodePage::Utf8, data, size);
    if (utf8 != norvex_test::IconvDecode("UTF-8", data, size)) std::abort();
    if (Decode(platform::CodePage::Ansi, data, size) != norvex_test::IconvDecode("GBK", data, size)) std::abort();
    // Well-formed UTF-8 decodes without replacement beyond the U+FFFD characters it holds.
    const base::ByteText kind = base::ClassifyBytes(data, size);
    size_t written_fffd = 0;
    for (size_t i = 0; i + 2 < size; ++i) {
        if (data[i] == 0xEF && data[i + 1] == 0xBF && data[i + 2] == 0xBD) ++written_fffd;
    }
    size_t fffd = 0;
    bool ascii = true;
    for (const char16_t unit : utf8) {
        fffd += unit == 0xFFFD;
        ascii = ascii && unit < 0x80;
    }
    if ((kind != base::ByteText::kOther) != (fffd == written_fffd)) std::abort();
    if ((kind == base::ByteText::kAscii) != (ascii && utf8.size() == size)) std::abort();
    if (base::IsAscii(data, size) != (kind == base::ByteText::kAscii)) std::abort();
    // The bytes as UTF-16 units, up to the first zero unit, encoded as UTF-8.
    std::u16string units(size / 2, u'\0');
    std::memcpy(&units[0], data, units.size() * 2);
    units.resize(units.find(u'\0') == std::u16string::npos ? units.size() : units.find(u'\0'));
    std::string encoded;
    if (!platform::WideToMultiByte(platform::CodePage::Utf8, units.c_str(), encoded) ||
        encoded != norvex_test::IconvEncodeUtf8(units)) {
        std::abort();
    }
    return 0;
}
